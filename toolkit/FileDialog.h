// The file dialogs: asking the user for a file to open or a name to save under.
//
// A dialog opens in the folder of the last file opened or saved successfully in this run, else
// in the user's documents folder, else in the home folder, whichever exists first. The window
// that used the file tells rememberFolder() once the file was read or written: a save that
// failed does not become the next dialog's folder.
//
// Tests set the answer beforehand with toolkit::testing::answerFileDialogs(): while set, no
// dialog is shown and every question gets that answer (an empty one is a cancelled dialog).
#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace toolkit {

// The chosen file's name, or empty when the user cancelled. `filter` as QFileDialog takes it.
QString openFileName(QWidget* parent, const QString& caption, const QString& filter);
// `suggested` is the name the dialog starts with.
QString saveFileName(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter);

// The folder the next dialog opens in.
QString dialogFolder();
// The file was opened or saved: the next dialog opens in its folder.
void rememberFolder(const QString& file);

namespace testing {
void answerFileDialogs(std::optional<QString> answer);
// Forgets the folder remembered, as at a new start of the program.
void forgetFolder();
} // namespace testing

} // namespace toolkit

// The file dialogs: asking the user for a file to open or a name to save under.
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
// `suggested` is the name the dialog starts with; the folder is the last one used.
QString saveFileName(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter);

namespace testing {
void answerFileDialogs(std::optional<QString> answer);
} // namespace testing

} // namespace toolkit

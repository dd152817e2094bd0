/*
 * Both questions return the preset answer if there is one, else run Qt's dialog in dialogFolder(),
 * which rechecks the folder rememberFolder() stored.
 */
#include "toolkit/FileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace toolkit {
namespace {

std::optional<QString> g_answer;

QString& lastFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString dialogFolder()
{
    // A remembered folder deleted since fails isDir(), so the documents folder is tried next.
    for (const QString& folder : {lastFolder(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)})
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    return QDir::homePath();
}

void rememberFolder(const QString& file)
{
    // A cancelled dialog's empty name keeps the old folder; /a/b.txt stores /a.
    if (!file.isEmpty())
        lastFolder() = QFileInfo(file).absolutePath();
}

QString openFileName(QWidget* parent, const QString& caption, const QString& filter)
{
    if (g_answer)
        return *g_answer;
    return QFileDialog::getOpenFileName(parent, caption, dialogFolder(), filter);
}

QString saveFileName(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter)
{
    if (g_answer)
        return *g_answer;
    // filePath() returns an absolute `suggested` unchanged, so its own folder then wins.
    return QFileDialog::getSaveFileName(parent, caption, QDir(dialogFolder()).filePath(suggested), filter);
}

namespace testing {
void answerFileDialogs(std::optional<QString> answer) { g_answer = std::move(answer); }
void forgetFolder() { lastFolder().clear(); }
} // namespace testing

} // namespace toolkit

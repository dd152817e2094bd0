#include "FileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace toolkit {
namespace {

std::optional<QString> g_answer;

// The folder of the last file chosen in this run, else the user's documents.
QString& lastFolder()
{
    static QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder;
}

QString remember(const QString& chosen)
{
    if (!chosen.isEmpty())
        lastFolder() = QFileInfo(chosen).absolutePath();
    return chosen;
}

} // namespace

QString openFileName(QWidget* parent, const QString& caption, const QString& filter)
{
    if (g_answer)
        return *g_answer;
    return remember(QFileDialog::getOpenFileName(parent, caption, lastFolder(), filter));
}

QString saveFileName(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter)
{
    if (g_answer)
        return *g_answer;
    return remember(QFileDialog::getSaveFileName(parent, caption, lastFolder() + QLatin1Char('/') + suggested, filter));
}

namespace testing {
void answerFileDialogs(std::optional<QString> answer) { g_answer = std::move(answer); }
} // namespace testing

} // namespace toolkit

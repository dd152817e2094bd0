/*
 * Shows modal boxes, or, while a test recorder is active, hands it the message and returns without
 * opening a window. The MessageText overload only fills in placeholders and passes on to the plain
 * one, so the recorder receives the finished text. Questions take the same two paths and answer
 * with an index into the caller's button list.
 */
#include "toolkit/MessageBox.h"

#include "toolkit/Recorder.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace toolkit {

void msgBox(QWidget* parent, const QString& text, int style, const QString& title)
{
    if (testing::Recorder* recorder = testing::activeRecorder()) {
        recorder->messages.append({text, style, title});
        return;
    }
    const QMessageBox::Icon icon = style == kExclamation   ? QMessageBox::Warning
                                   : style == kInformation ? QMessageBox::Information
                                                           : QMessageBox::NoIcon;
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    // The window manager draws the title in its own, often bold and larger, font beside its
    // buttons: a box as narrow as a short message would cut its own title.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    // Multiplying before dividing keeps the integer rounding small: a title 100 pixels wide asks
    // for 100 * 5 / 4 + 120 = 245.
    const int titleRoom = QFontMetrics(titleFont).horizontalAdvance(title) * 5 / 4 + 120;
    // The zero-height spacer spans every column of a new row, so it sets a minimum width; the grid
    // takes ownership of it.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(titleRoom, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0,
                      1, grid->columnCount());
    box.exec();
}

void msgBox(QWidget* parent, const MessageText& message, const QStringList& values)
{
    const QString text = QString::fromUtf8(message.text);
    QString filled;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('%') && i + 1 < text.size() && text[i + 1] >= QLatin1Char('1')
            && text[i + 1] <= QLatin1Char('9')) {
            // "%2" gives index 1. With a single value that is out of range and "%2" stays in the
            // text as written; "%10" is read as "%1" followed by "0".
            const qsizetype at = text[i + 1].unicode() - '1';
            if (at < values.size()) {
                filled += values[at];
                ++i;
                continue;
            }
        }
        filled += text[i];
    }
    msgBox(parent, filled, message.style, QString::fromUtf8(message.title));
}

int ask(QWidget* parent, const QString& text, const QString& title, const QStringList& buttons)
{
    const int last = static_cast<int>(buttons.size()) - 1;
    if (testing::Recorder* recorder = testing::activeRecorder()) {
        recorder->messages.append({text, kQuestion, title});
        // With no answer queued the last button is taken, the same result as dismissing the real
        // box.
        const int answer = recorder->answers.isEmpty() ? last : recorder->answers.takeFirst();
        return std::clamp(answer, 0, last);
    }
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QList<QPushButton*> pressed;
    for (int i = 0; i <= last; ++i)
        pressed.append(box.addButton(buttons[i], i == last ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
    if (!pressed.isEmpty()) {
        box.setDefaultButton(pressed.first());
        box.setEscapeButton(pressed.last());
    }
    box.exec();
    // A clicked button that is not in the list gives -1, which becomes the last index.
    const int answer = static_cast<int>(pressed.indexOf(static_cast<QPushButton*>(box.clickedButton())));
    return answer < 0 ? last : answer;
}

} // namespace toolkit

#include "toolkit/Accessible.h"

#include "toolkit/Controls.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <cmath>
#include <memory>

namespace toolkit {
namespace {

// --- The pieces of a text -------------------------------------------------------------------

enum class Piece { Word, Space, Sign };

Piece pieceOf(QChar c)
{
    if (c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_'))
        return Piece::Word;
    if (c.isSpace())
        return Piece::Space;
    return Piece::Sign;
}

bool isDigit(QChar c) { return c.isDigit(); }

// Where the character that starts at `from` ends: a surrogate pair is one character, a lone
// surrogate one of its own.
int characterEnd(const QString& text, int from)
{
    const bool pair = text[from].isHighSurrogate() && from + 1 < text.size() && text[from + 1].isLowSurrogate();
    return from + (pair ? 2 : 1);
}

// Where the word, space run or sign that starts at `from` ends.
int wordEnd(const QString& text, int from)
{
    const int size = int(text.size());
    const Piece piece = pieceOf(text[from]);
    if (piece == Piece::Sign)
        return characterEnd(text, from);
    int at = from + 1;
    while (at < size) {
        const QChar c = text[at];
        if (pieceOf(c) == piece) {
            ++at;
            continue;
        }
        // 1,050 and 1.5 are one word: a comma or a point between two digits.
        static const QString kInNumber = QStringLiteral(",.，．");
        if (piece == Piece::Word && kInNumber.contains(c) && isDigit(text[at - 1]) && at + 1 < size &&
            isDigit(text[at + 1])) {
            at += 2;
            continue;
        }
        break;
    }
    return at;
}

int sentenceEnd(const QString& text, int from)
{
    const int size = int(text.size());
    static const QString kFullStops = QStringLiteral("。！？");
    static const QString kStops = QStringLiteral(".!?");
    int at = from;
    while (at < size) {
        const QChar c = text[at++];
        if (c == QLatin1Char('\n')) // a paragraph ends its sentence
            break;
        const bool ends = kFullStops.contains(c) || (kStops.contains(c) && (at == size || text[at].isSpace()));
        if (!ends)
            continue;
        while (at < size && (kFullStops.contains(text[at]) || kStops.contains(text[at])))
            ++at;
        while (at < size && text[at].isSpace())
            ++at;
        break;
    }
    return at;
}


// The ends of every piece of the text, in order: the first piece starts at 0. A text whose
// lines are laid out gives their ends in `lines`; else the text is one line.
QList<int> pieceEnds(const QString& text, QAccessible::TextBoundaryType type, const QList<int>& lines = {})
{
    if (type == QAccessible::LineBoundary && !lines.isEmpty())
        return lines;
    QList<int> ends;
    const int size = int(text.size());
    for (int at = 0; at < size;) {
        switch (type) {
        case QAccessible::CharBoundary: at = characterEnd(text, at); break;
        case QAccessible::WordBoundary: at = wordEnd(text, at); break;
        case QAccessible::SentenceBoundary: at = sentenceEnd(text, at); break;
        default: at = size; break; // a line, a paragraph, the whole text
        }
        ends.append(at);
    }
    return ends;
}

} // namespace

namespace {
QString segmentOf(const QString& text, int offset, QAccessible::TextBoundaryType type, int* start, int* end,
                  int direction, const QList<int>& lines)
{
    *start = *end = -1;
    const int size = int(text.size());
    if (offset < 0 || offset > size)
        return QString();
    const QList<int> ends = pieceEnds(text, type, lines);
    // The piece that holds the offset. At the very end there is no character, so a character
    // there is an empty one after the last; any other piece there is the last one.
    int index = 0;
    while (index < ends.size() && ends[index] <= offset)
        ++index;
    if (index == ends.size() && type != QAccessible::CharBoundary)
        --index;
    index += direction;
    if (index < 0 || index >= ends.size()) {
        // Nothing before the first piece or after the last: an empty piece at that end.
        *start = *end = index < 0 ? 0 : size;
        return QString();
    }
    *start = index == 0 ? 0 : ends[index - 1];
    *end = ends[index];
    return text.mid(*start, *end - *start);
}
} // namespace

QString textSegment(const QString& text, int offset, QAccessible::TextBoundaryType type, int* start, int* end,
                    int direction)
{
    return segmentOf(text, offset, type, start, end, direction, {});
}

namespace {

QString wholeRun(int offset, int count, int* start, int* end)
{
    const bool inside = offset >= 0 && offset <= count;
    *start = inside ? 0 : -1;
    *end = inside ? count : -1;
    return QString();
}

// --- What a line edit and a text edit answer alike -------------------------------------------

// The text, its pieces at an offset and its one run of attributes, from the field's whole text
// (and, in a text edit, its lines as laid out); the caret's offset is -2.
class FieldText : public QAccessibleTextInterface {
public:
    QString text(int start, int end) const override
    {
        const QString all = whole();
        start = std::clamp(start, 0, int(all.size()));
        end = end < 0 ? int(all.size()) : std::clamp(end, start, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(whole().size()); }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return segment(offset, type, start, end, -1);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return segment(offset, type, start, end, 1);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return segment(offset, type, start, end, 0);
    }
    // No attributes, and so one run over the whole text: a reader that builds a line from its
    // runs of attributes gets the whole line (empty runs made Orca drop the last character:
    // ¥200 read as ¥20).
    QString attributes(int offset, int* start, int* end) const override
    {
        return wholeRun(offset, characterCount(), start, end);
    }

protected:
    virtual QString whole() const = 0;
    virtual QList<int> lineEnds() const { return {}; } // none: the text is one line

private:
    QString segment(int offset, QAccessible::TextBoundaryType type, int* start, int* end, int direction) const
    {
        if (offset == -2) // the caret's offset
            offset = cursorPosition();
        return segmentOf(whole(), offset, type, start, end, direction,
                         type == QAccessible::LineBoundary ? lineEnds() : QList<int>());
    }
};

// --- A line edit ----------------------------------------------------------------------------

class LineEditAccessible : public QAccessibleWidget,
                           public FieldText,
                           public QAccessibleEditableTextInterface {
public:
    explicit LineEditAccessible(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}
    using FieldText::text;

    QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }
    QString shown() const
    {
        return edit()->echoMode() == QLineEdit::Normal ? edit()->text() : edit()->displayText();
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface && !edit()->isReadOnly())
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return shown();
        if (t == QAccessible::Name && QAccessibleWidget::text(t).isEmpty())
            return edit()->placeholderText();
        return QAccessibleWidget::text(t);
    }
    void setText(QAccessible::Text t, const QString& text) override
    {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, text);
            return;
        }
        if (!edit()->isReadOnly())
            edit()->setText(text);
    }

    // A cell's editor belongs to its cell: a reader that finds the cell above the editor knows the
    // row and column the typing is in, and reads only the next cell, not its row again, when the
    // edit moves on.
    QAccessibleInterface* parent() const override
    {
        if (QAccessibleInterface* cell = editedCell())
            return cell;
        return QAccessibleWidget::parent();
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !edit()->isReadOnly();
        state.readOnly = edit()->isReadOnly();
        state.selectableText = true;
        state.passwordEdit = edit()->echoMode() != QLineEdit::Normal;
        return state;
    }

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        if (index != 0 || !edit()->hasSelectedText())
            return;
        *start = edit()->selectionStart();
        *end = *start + edit()->selectionLength();
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0)
            edit()->deselect();
    }
    void setSelection(int index, int start, int end) override
    {
        if (index != 0)
            return;
        start = std::clamp(start, 0, characterCount());
        end = std::clamp(end, 0, characterCount());
        edit()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
    QRect characterRect(int offset) const override
    {
        // From the caret's place: the line edit draws the text from where the caret at 0 would be.
        const QString all = shown();
        if (offset < 0 || offset >= all.size())
            return QRect();
        const QFontMetrics metrics(edit()->font());
        const int caret = edit()->cursorPosition();
        const QRect caretRect = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int origin = caretRect.center().x() - metrics.horizontalAdvance(all.left(caret));
        const int left = origin + metrics.horizontalAdvance(all.left(offset));
        const QRect local(left, caretRect.top(), metrics.horizontalAdvance(all.mid(offset, 1)), caretRect.height());
        return QRect(edit()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int start, int end) override
    {
        edit()->setCursorPosition(end);
        edit()->setCursorPosition(start);
    }
    // QAccessibleEditableTextInterface: what the reader writes goes in as pasted text would,
    // through the window's change rule.
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override
    {
        if (edit()->isReadOnly())
            return;
        const QString all = edit()->text();
        start = std::clamp(start, 0, int(all.size()));
        end = std::clamp(end, start, int(all.size()));
        edit()->setText(all.left(start) + text + all.mid(end));
        edit()->setCursorPosition(start + int(text.size()));
    }

private:
    QString whole() const override { return shown(); }
    QAccessibleInterface* editedCell() const
    {
        QWidget* viewport = edit()->parentWidget();
        auto* view = viewport ? qobject_cast<QAbstractItemView*>(viewport->parentWidget()) : nullptr;
        if (!view || view->viewport() != viewport)
            return nullptr;
        const QModelIndex at = view->currentIndex();
        if (!at.isValid() || view->indexWidget(at) != edit())
            return nullptr;
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view);
        QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
        return cells ? cells->cellAt(at.row(), at.column()) : nullptr;
    }
};

// --- A text edit: the help's topic ---------------------------------------------------------

// Read-only text with a caret is read as text the reader walks through, not as a label.
class TextEditAccessible : public QAccessibleWidget, public FieldText {
public:
    explicit TextEditAccessible(QTextEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}
    using FieldText::text;

    QTextEdit* edit() const { return static_cast<QTextEdit*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return edit()->toPlainText();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !edit()->isReadOnly();
        state.readOnly = edit()->isReadOnly();
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    void selection(int index, int* start, int* end) const override
    {
        const QTextCursor cursor = edit()->textCursor();
        *start = *end = 0;
        if (index == 0 && cursor.hasSelection()) {
            *start = cursor.selectionStart();
            *end = cursor.selectionEnd();
        }
    }
    int selectionCount() const override { return edit()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index != 0)
            return;
        QTextCursor cursor = edit()->textCursor();
        cursor.clearSelection();
        edit()->setTextCursor(cursor);
    }
    void setSelection(int index, int start, int end) override
    {
        if (index != 0)
            return;
        QTextCursor cursor = edit()->textCursor();
        cursor.setPosition(std::clamp(start, 0, characterCount()));
        cursor.setPosition(std::clamp(end, 0, characterCount()), QTextCursor::KeepAnchor);
        edit()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return edit()->textCursor().position(); }
    void setCursorPosition(int position) override
    {
        QTextCursor cursor = edit()->textCursor();
        cursor.setPosition(std::clamp(position, 0, characterCount()));
        edit()->setTextCursor(cursor);
    }
    QRect characterRect(int offset) const override
    {
        if (offset < 0 || offset >= characterCount())
            return QRect();
        QTextCursor cursor(edit()->document());
        cursor.setPosition(offset);
        const QRect left = edit()->cursorRect(cursor);
        cursor.setPosition(offset + 1);
        const QRect right = edit()->cursorRect(cursor);
        const QRect local(left.topLeft(), QSize(std::max(1, right.left() - left.left()), left.height()));
        return QRect(edit()->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return edit()->cursorForPosition(edit()->viewport()->mapFromGlobal(point)).position();
    }
    void scrollToSubstring(int start, int) override
    {
        QTextCursor cursor(edit()->document());
        cursor.setPosition(std::clamp(start, 0, characterCount()));
        edit()->setTextCursor(cursor);
        edit()->ensureCursorVisible();
    }
private:
    QString whole() const override { return edit()->toPlainText(); }
    // The ends of the lines as laid out on the screen; a paragraph's last line holds its break.
    QList<int> lineEnds() const override
    {
        QList<int> ends;
        const QTextDocument* document = edit()->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            const QTextLayout* layout = block.layout();
            const int lines = layout ? layout->lineCount() : 0;
            for (int i = 0; i + 1 < lines; ++i) {
                const QTextLine line = layout->lineAt(i);
                ends.append(block.position() + line.textStart() + line.textLength());
            }
            const int blockEnd = block.position() + block.length(); // after the break
            ends.append(std::min(blockEnd, characterCount()));
        }
        if (!ends.isEmpty() && ends.last() == 0)
            ends.clear(); // an empty text has no line
        return ends;
    }
};

// --- A slider in units of its own -----------------------------------------------------------

const char kDivisor[] = "kalvena_accessibleDivisor";

class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderAccessible(QAbstractSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    QAbstractSlider* slider() const { return static_cast<QAbstractSlider*>(widget()); }
    double divisor() const { return slider()->property(kDivisor).toInt(); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QString::number(slider()->value() / divisor(), 'f', decimals());
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return slider()->value() / divisor(); }
    void setCurrentValue(const QVariant& value) override
    {
        bool ok = false;
        const double wanted = value.toDouble(&ok);
        if (!ok || !std::isfinite(wanted))
            return;
        const double scaled = std::clamp(std::round(wanted * divisor()), double(slider()->minimum()),
                                         double(slider()->maximum()));
        slider()->setValue(int(scaled));
    }
    QVariant maximumValue() const override { return slider()->maximum() / divisor(); }
    QVariant minimumValue() const override { return slider()->minimum() / divisor(); }
    QVariant minimumStepSize() const override { return slider()->singleStep() / divisor(); }

private:
    int decimals() const { return int(std::lround(std::log10(divisor()))); }
};

// --- A spin box or a date field --------------------------------------------------------------

// Qt reads a spin box's text through an interface of its own over the box's line edit, made
// outside the factory, so its word and sentence questions would reach the looping code again.
// The box is read here through the program's own interface of its line edit, and keeps the role
// and value a spin box has.
class SpinBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface, public QAccessibleValueInterface {
public:
    SpinBoxAccessible(QAbstractSpinBox* box, QLineEdit* edit)
        : QAccessibleWidget(box, QAccessible::SpinBox), m_text(std::make_unique<LineEditAccessible>(edit))
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::ValueInterface && hasValue())
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return static_cast<QAbstractSpinBox*>(widget())->text();
        return QAccessibleWidget::text(t);
    }

    void selection(int index, int* start, int* end) const override { text()->selection(index, start, end); }
    int selectionCount() const override { return text()->selectionCount(); }
    void addSelection(int start, int end) override { text()->addSelection(start, end); }
    void removeSelection(int index) override { text()->removeSelection(index); }
    void setSelection(int index, int start, int end) override { text()->setSelection(index, start, end); }
    int cursorPosition() const override { return text()->cursorPosition(); }
    void setCursorPosition(int position) override { text()->setCursorPosition(position); }
    QString text(int start, int end) const override { return text()->text(start, end); }
    int characterCount() const override { return text()->characterCount(); }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return text()->textBeforeOffset(offset, type, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return text()->textAfterOffset(offset, type, start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return text()->textAtOffset(offset, type, start, end);
    }
    QRect characterRect(int offset) const override { return text()->characterRect(offset); }
    int offsetAtPoint(const QPoint& point) const override { return text()->offsetAtPoint(point); }
    void scrollToSubstring(int start, int end) override { text()->scrollToSubstring(start, end); }
    QString attributes(int offset, int* start, int* end) const override { return text()->attributes(offset, start, end); }

    // A number, or a date as its day number, so that each change of it is a change of value the
    // reader is told of and speaks as the field's text ("2026年12月21日").
    QVariant currentValue() const override
    {
        return spinBox() ? QVariant(spinBox()->value()) : QVariant(double(dateEdit()->date().toJulianDay()));
    }
    void setCurrentValue(const QVariant& value) override
    {
        if (spinBox()) {
            spinBox()->setValue(value.toInt());
            return;
        }
        bool ok = false;
        const double day = value.toDouble(&ok);
        if (ok && std::isfinite(day))
            dateEdit()->setDate(QDate::fromJulianDay(qint64(std::clamp(std::round(day), minimumValue().toDouble(),
                                                                          maximumValue().toDouble()))));
    }
    QVariant maximumValue() const override
    {
        return spinBox() ? QVariant(spinBox()->maximum()) : QVariant(double(dateEdit()->maximumDate().toJulianDay()));
    }
    QVariant minimumValue() const override
    {
        return spinBox() ? QVariant(spinBox()->minimum()) : QVariant(double(dateEdit()->minimumDate().toJulianDay()));
    }
    QVariant minimumStepSize() const override { return spinBox() ? spinBox()->singleStep() : 1; }

private:
    QAccessibleTextInterface* text() const { return m_text.get(); }
    QSpinBox* spinBox() const { return qobject_cast<QSpinBox*>(widget()); }
    QDateEdit* dateEdit() const { return qobject_cast<QDateEdit*>(widget()); }
    bool hasValue() const { return spinBox() || dateEdit(); }
    std::unique_ptr<LineEditAccessible> m_text;
};

// --- A closed list to choose from -----------------------------------------------------------

// Qt on Linux names a combo box by its choice and leaves its label to the label's relation, so a
// box without a label is read by its value alone ("御中") and a reader that takes the label for
// the name drops the value ("種類 combo box"). Here the box is named by its label's words (its
// accessible name) and its choice is its value and its text, which the reader speaks after the
// role; its open list is its child, as in Qt's own.
class ComboAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ComboAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return box()->currentText();
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        if (!box()->accessibleName().isEmpty())
            return box()->accessibleName();
        // Its label's words, without the access key's letter.
        for (const QLabel* label : box()->window()->findChildren<QLabel*>())
            if (label->buddy() == box())
                return withoutAccessKey(label->text());
        return box()->currentText(); // no label at all: the choice, as Qt reads it
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = box()->view()->isVisible();
        s.collapsed = !s.expanded;
        s.editable = box()->isEditable();
        return s;
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == box()->view() ? 0 : -1;
    }
    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action == showMenuAction() || action == pressAction()) {
            if (box()->view()->isVisible())
                box()->hidePopup();
            else
                box()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    // The choice as text, read whole.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return box()->currentText().mid(start, end - start); }
    int characterCount() const override { return int(box()->currentText().size()); }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return textSegment(box()->currentText(), offset, type, start, end, -1);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return textSegment(box()->currentText(), offset, type, start, end, 1);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return textSegment(box()->currentText(), offset, type, start, end);
    }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

// --- An information box ---------------------------------------------------------------------

class InformationAccessible : public QAccessibleWidget {
public:
    explicit InformationAccessible(QMessageBox* box) : QAccessibleWidget(box, QAccessible::Dialog) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return static_cast<QMessageBox*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

// --- A note about a field ------------------------------------------------------------------

const char kAbout[] = "kalvena_accessibleAbout";

class NoteAccessible : public QAccessibleWidget {
public:
    explicit NoteAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name || t == QAccessible::Value)
            return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
    // The field decides what the note says.
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        auto list = QAccessibleWidget::relations(match);
        auto* field = qvariant_cast<QObject*>(widget()->property(kAbout));
        if (field && (match & QAccessible::Controller))
            if (QAccessibleInterface* about = QAccessible::queryAccessibleInterface(field))
                list.append({about, QAccessible::Controller});
        return list;
    }
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    // A spin box's line edit is read through its spin box, as Qt reads it.
    if (auto* edit = qobject_cast<QLineEdit*>(object))
        return edit->objectName() == QLatin1String("qt_spinbox_lineedit") ? nullptr : new LineEditAccessible(edit);
    if (auto* edit = qobject_cast<QTextEdit*>(object))
        return new TextEditAccessible(edit);
    if (auto* box = qobject_cast<QAbstractSpinBox*>(object))
        if (auto* edit = box->findChild<QLineEdit*>(QStringLiteral("qt_spinbox_lineedit"), Qt::FindDirectChildrenOnly))
            return new SpinBoxAccessible(box, edit);
    if (auto* slider = qobject_cast<QAbstractSlider*>(object); slider && slider->property(kDivisor).toInt() > 0)
        return new SliderAccessible(slider);
    if (auto* label = qobject_cast<QLabel*>(object); label && label->property(kAbout).isValid())
        return new NoteAccessible(label);
    if (auto* box = qobject_cast<QMessageBox*>(object); box && box->icon() == QMessageBox::Information)
        return new InformationAccessible(box);
    if (auto* box = qobject_cast<QComboBox*>(object))
        return new ComboAccessible(box);
    return nullptr;
}


// --- What the reader is told, in the order it needs it ---------------------------------------

// A text field selects or moves its caret as it takes the focus, and Qt tells the reader of that
// before it tells of the focus: Orca then takes the field as focused without a word and says
// nothing of it the first time (a focus told earlier does not help: Orca drops it for Qt's own,
// which comes later). So the field's caret and selection are not told until its focus is; the
// reader reads both with the field.
bool takesTextFocus(const QWidget* widget)
{
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->objectName() != QLatin1String("qt_spinbox_lineedit");
    return qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget);
}

// While a field takes the focus, and only then, the program's own handler stands between Qt and
// the bridge: it holds back the field's caret and selection until Qt tells the focus.
QPointer<QWidget> g_gainingFocus; // the text field taking the focus, until Qt has told it
bool g_holding = false;
QAccessible::UpdateHandler g_previousHandler = nullptr;

void heldUpdate(QAccessibleEvent* event);

void stopHolding()
{
    if (!g_holding)
        return;
    g_holding = false;
    g_gainingFocus = nullptr;
    QAccessible::installUpdateHandler(g_previousHandler);
}

void startHolding(QWidget* field)
{
    g_gainingFocus = field;
    if (g_holding)
        return;
    g_holding = true;
    g_previousHandler = QAccessible::installUpdateHandler(heldUpdate);
}

void heldUpdate(QAccessibleEvent* event)
{
    QObject* source = event->object();
    QWidget* gaining = g_gainingFocus;
    const bool fromField = gaining && (source == gaining || (source && source->parent() == gaining &&
                                                             source->objectName() == QLatin1String("qt_spinbox_lineedit")));
    if (fromField && (event->type() == QAccessible::TextCaretMoved || event->type() == QAccessible::TextSelectionChanged))
        return; // told with the focus
    // Qt has applied a table's change to its cells before calling here; passed on, it would be
    // applied twice. None comes while a field takes the focus; should one, the bridge misses it.
    if (event->type() == QAccessible::TableModelChanged)
        return;
    const bool focusTold = !gaining || (source == gaining && event->type() == QAccessible::Focus);
    if (focusTold) {
        stopHolding(); // and on to the bridge, as every event after it
        QAccessible::updateAccessibility(event);
        return;
    }
    if (g_previousHandler) {
        g_previousHandler(event);
        return;
    }
    QAccessible::installUpdateHandler(nullptr); // to the bridge, which Qt calls when no handler is in
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(heldUpdate);
}

void tellFocus(QWidget* widget, int child = -1)
{
    QAccessibleEvent focus(widget, QAccessible::Focus);
    focus.setChild(child);
    QAccessible::updateAccessibility(&focus);
}

const char kTellsColumn[] = "kalvena_tellsColumn";

// A date field that loses the focus forgets the part it said: coming back, it says it again.
class PartsForgotten : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut)
            watched->setProperty("kalvena_speaksParts", int(QDateTimeEdit::NoSection));
        return false;
    }
};

// A table that takes the focus is told as a table only; its current cell, told after it, is what
// the reader reads: the cell (or its row) on opening, by Tab and after a dialog alike.
void tellCurrentCell(QTableView* view, bool entered)
{
    if (!view->hasFocus() || !QAccessible::isActive())
        return;
    const QModelIndex at = view->currentIndex();
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
    if (!at.isValid() || !cells)
        return;
    if (QAccessibleInterface* cell = cells->cellAt(at.row(), at.column()))
        tellFocus(view, table->indexOfChild(cell));
    // Moving from cell to cell the reader says the column it comes to; entering, it does not.
    if (entered && view->property(kTellsColumn).toBool() && view->model())
        if (const QString column = view->model()->headerData(at.column(), Qt::Horizontal).toString(); !column.isEmpty())
            announce(view, column);
}

// A date field's parts are alike to the ear (a bare 1 may be a month or a day): the part the
// field comes to, by Tab, by the arrow keys or as it takes the focus, is said by its name.
const char kSpeaksParts[] = "kalvena_speaksParts";

QString partName(QDateTimeEdit::Section section)
{
    switch (section) {
    case QDateTimeEdit::YearSection:
        return QStringLiteral("年");
    case QDateTimeEdit::MonthSection:
        return QStringLiteral("月");
    case QDateTimeEdit::DaySection:
        return QStringLiteral("日");
    default:
        return {};
    }
}

void speakParts(QDateTimeEdit* date)
{
    if (!date->property(kSpeaksParts).isNull())
        return;
    date->setProperty(kSpeaksParts, int(QDateTimeEdit::NoSection));
    auto* edit = date->findChild<QLineEdit*>(QStringLiteral("qt_spinbox_lineedit"), Qt::FindDirectChildrenOnly);
    if (!edit)
        return;
    const auto tell = [date] {
        // Once the field has settled on its part: the key that moves it selects the part after.
        QTimer::singleShot(0, date, [date] {
            const QDateTimeEdit::Section part = date->currentSection();
            if (!date->hasFocus() || date->property(kSpeaksParts).toInt() == int(part) || !QAccessible::isActive())
                return;
            date->setProperty(kSpeaksParts, int(part));
            if (const QString name = partName(part); !name.isEmpty())
                announce(date, name);
        });
    };
    QObject::connect(edit, &QLineEdit::selectionChanged, date, tell);
    QObject::connect(edit, &QLineEdit::cursorPositionChanged, date, tell);
    date->installEventFilter(new PartsForgotten(date));
    tell();
}

// A closed combo box changes its value with the arrow keys without selecting an item of its
// list, and Qt 6.4 gives the reader no other way to its value: the new value is announced while
// the box has the focus (its open list, which has the focus then, is read item by item).
const char kSpeaksChoice[] = "kalvena_speaksChoice";

void speakChoices(QComboBox* box)
{
    if (box->property(kSpeaksChoice).toBool())
        return;
    box->setProperty(kSpeaksChoice, true);
    QObject::connect(box, &QComboBox::currentIndexChanged, box, [box](int index) {
        if (index >= 0 && box->hasFocus() && !box->view()->isVisible() && QAccessible::isActive())
            announce(box, box->currentText());
    });
}

class EventOrder : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut && watched->isWidgetType())
            m_left = static_cast<QWidget*>(watched);
        if (event->type() != QEvent::FocusIn || !watched->isWidgetType() || !QAccessible::isActive())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (takesTextFocus(widget)) {
            startHolding(widget);
            // Should Qt not tell the focus (a field in a menu), nothing is held after this.
            QTimer::singleShot(0, [] { stopHolding(); });
        } else if (auto* view = qobject_cast<QTableView*>(widget)) {
            // Entered from outside it: not from its own cell's editor, nor back from a menu.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            const bool entered = reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason &&
                                 !(m_left && view->isAncestorOf(m_left));
            QTimer::singleShot(0, view, [view, entered] { tellCurrentCell(view, entered); });
        }
        else if (auto* box = qobject_cast<QComboBox*>(widget))
            speakChoices(box);
        if (auto* date = qobject_cast<QDateTimeEdit*>(widget))
            speakParts(date);
        return false;
    }

private:
    QPointer<QWidget> m_left; // the widget the focus left last
};

} // namespace

void useAccessibleInterfaces()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        if (QCoreApplication* application = QCoreApplication::instance())
            application->installEventFilter(new EventOrder(application));
        return true;
    }();
    Q_UNUSED(installed);
}

void readAsSlider(QAbstractSlider* slider, int divisor)
{
    useAccessibleInterfaces();
    slider->setProperty(kDivisor, divisor);
    // Qt makes a control's interface as soon as the control reports a change, even with no
    // reader listening: one made before is dropped, so the next reader meets the slider.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(slider); made && !dynamic_cast<SliderAccessible*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void tellsAbout(QLabel* note, QWidget* field)
{
    useAccessibleInterfaces();
    note->setProperty(kAbout, QVariant::fromValue<QObject*>(field));
    QObject::connect(field, &QObject::destroyed, note, [note] { note->setProperty(kAbout, QVariant::fromValue<QObject*>(nullptr)); });
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(note); made && !dynamic_cast<NoteAccessible*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void tellsColumnOnEntry(QTableView* view)
{
    useAccessibleInterfaces();
    view->setProperty(kTellsColumn, true);
}

void describe(QWidget* form, std::initializer_list<Description> descriptions)
{
    for (const Description& d : descriptions)
        if (QWidget* control = form->findChild<QWidget*>(QString::fromLatin1(d.object)))
            control->setAccessibleDescription(QString::fromUtf8(d.text));
}

} // namespace toolkit

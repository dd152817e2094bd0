#include "Controls.h"

#include "Form.h"

#include <QAction>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>

namespace toolkit {

TextBox::TextBox(QWidget* parent) : QLineEdit(parent)
{
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

bool TextBox::event(QEvent* event)
{
    // A line edit claims Ctrl+K, Ctrl+E, Ctrl+Z and others for its own editing; the window's
    // menu shortcuts win over those, since the focus is in the price field most of the time.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        for (const QAction* action : window()->findChildren<QAction*>()) {
            if (action->isEnabled() && action->shortcut() == pressed) {
                event->ignore();
                return true;
            }
        }
    }
    if (event->type() == QEvent::ReadOnlyChange || event->type() == QEvent::EnabledChange) {
        const bool handled = QLineEdit::event(event);
        setAttribute(Qt::WA_InputMethodEnabled, false); // a line edit turns it back on
        return handled;
    }
    return QLineEdit::event(event);
}

void TextBox::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    if (!keyPress || typed.isEmpty() || (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    QString kept;
    for (QChar c : typed)
        if (keyPress(c))
            kept += c;
    if (kept == typed) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (!kept.isEmpty())
        insert(kept);
    event->accept();
}

void TextBox::mouseReleaseEvent(QMouseEvent* event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void TextBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    QLineEdit::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

void TextBox::inputMethodEvent(QInputMethodEvent* event) { event->ignore(); }

Label::Label(QWidget* parent, bool autoSize) : QLabel(parent), m_autoSize(autoSize) {}

void Label::setCaption(const QString& caption)
{
    setText(caption);
    if (m_autoSize)
        adjustSize();
}

QString controlName(const char* name, int index)
{
    const QString base = QString::fromLatin1(name);
    return index < 0 ? base : QStringLiteral("%1(%2)").arg(base).arg(index);
}

QString withoutLastCharacter(const QString& text)
{
    const qsizetype size = text.size() > 1 && text.back().isLowSurrogate() ? 2 : 1;
    return text.left(std::max<qsizetype>(0, text.size() - size));
}

void build(Form* form, std::span<const ControlRow> rows)
{
    QWidget* client = form->client();
    QString lastLabel; // a text box is named after the label before it
    for (const ControlRow& row : rows) {
        QWidget* parent = row.frame ? find<QGroupBox>(form, row.frame) : client;
        Q_ASSERT(parent);
        const QString caption = QString::fromUtf8(row.caption);
        QWidget* control = nullptr;
        switch (row.kind) {
        case Kind::Label: {
            auto* label = new Label(parent, row.flags & kAutoSize);
            label->setText(caption);
            control = label;
            break;
        }
        case Kind::TextBox: {
            auto* text = new TextBox(parent);
            text->setText(caption);
            text->setReadOnly(row.flags & kLocked);
            control = text;
            break;
        }
        case Kind::Button: {
            auto* button = new QPushButton(caption, parent);
            button->setAutoDefault(true); // Enter presses a focused button
            if (row.flags & kDefault)
                form->setDefaultButton(button);
            if (row.flags & kCancel)
                form->setCancelButton(button);
            control = button;
            break;
        }
        case Kind::Frame:
            control = new QGroupBox(caption, parent);
            break;
        case Kind::Option: {
            auto* option = new QRadioButton(caption, parent);
            option->setChecked(row.flags & kSelected);
            control = option;
            break;
        }
        case Kind::HScroll:
            control = new QScrollBar(Qt::Horizontal, parent);
            break;
        }
        control->setObjectName(controlName(row.name, row.index));
        QString accessible = row.kind == Kind::TextBox ? lastLabel : caption;
        accessible.remove(QRegularExpression(QStringLiteral("&(?=.)")));
        lastLabel = row.kind == Kind::Label ? caption : QString();
        control->setAccessibleName(accessible.isEmpty() ? control->objectName() : accessible);
        control->setGeometry(toPixels(row.place.left), toPixels(row.place.top), toPixels(row.place.width),
                             toPixels(row.place.height));
        if (row.kind == Kind::Label && (row.flags & kAutoSize))
            control->adjustSize();
        if (row.flags & kDisabled)
            control->setEnabled(false);
    }
}

std::vector<std::pair<int, QPushButton*>> array(const QObject* form, const char* name)
{
    std::vector<std::pair<int, QPushButton*>> buttons;
    const QString prefix = QString::fromLatin1(name) + QLatin1Char('(');
    for (QPushButton* button : form->findChildren<QPushButton*>()) {
        const QString object = button->objectName();
        if (object.startsWith(prefix) && object.endsWith(QLatin1Char(')')))
            buttons.emplace_back(object.mid(prefix.size(), object.size() - prefix.size() - 1).toInt(), button);
    }
    return buttons;
}

} // namespace toolkit

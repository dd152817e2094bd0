/*
 * Creates a form's controls from a table of rows, and gives them their own key handling, painting
 * and readable colours. build() walks the rows in order, so a frame's row must come before the
 * rows placed in it, and a label's row directly before the text box it names. The object names it
 * sets are what array() later searches by. Text colours, borders and selections go through
 * readableShade(), which moves a colour's lightness until it contrasts enough with its background;
 * the controls' paint code and the application-wide style both draw with the result. Captions of
 * fixed-size controls are shrunk to fit by fitCaption().
 */
#include "toolkit/Controls.h"

#include "toolkit/Form.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionMenuItem>
#include <QStyleOptionSlider>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <array>
#include <cmath>

namespace toolkit {

TextBox::TextBox(QWidget* parent) : QLineEdit(parent)
{
    // With input methods off, keys arrive as plain key events, so the keyPress filter sees each
    // typed character.
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

bool TextBox::event(QEvent* event)
{
    // A line edit claims Ctrl+K, Ctrl+E, Ctrl+Z and others for its own editing; the window's
    // menu shortcuts win over those, since the focus is in the price field most of the time.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The key with its modifiers as a one-chord sequence, comparable with an action's
        // shortcut. Only actions below this box's window are searched, and a disabled one leaves
        // the key to the field's own editing.
        const QKeySequence pressed(key->keyCombination());
        for (const QAction* action : window()->findChildren<QAction*>()) {
            if (action->isEnabled() && action->shortcut() == pressed) {
                // An ignored override tells Qt that the field does not want the key, so it goes on
                // to the shortcuts. QLineEdit must not see the event here, as it would accept it.
                event->ignore();
                return true;
            }
        }
    }
    // A new theme brings a new field background, so the shade is worked out again. applyHue()
    // itself sets the palette and so causes this same event; m_applyingHue stops that from
    // recursing without end.
    if (event->type() == QEvent::PaletteChange && m_hue.isValid() && !m_applyingHue)
        applyHue();
    if (event->type() == QEvent::ReadOnlyChange || event->type() == QEvent::EnabledChange) {
        // The base class runs first because it changes the attribute while handling these events;
        // clearing it beforehand would be undone.
        const bool handled = QLineEdit::event(event);
        setAttribute(Qt::WA_InputMethodEnabled, false); // a line edit turns it back on
        return handled;
    }
    return QLineEdit::event(event);
}

void TextBox::keyPressEvent(QKeyEvent* event)
{
    // X11 delivers Delete with the text U+007F: an editing key, not a typed character.
    const QString typed = event->text();
    // Keys without text (arrows, Home), deletions and Ctrl or Meta combinations skip the filter,
    // so moving, erasing and copying work whatever keyPress refuses.
    const bool editing = typed.isEmpty() || typed.contains(QChar(0x7F)) || event->key() == Qt::Key_Delete ||
                         (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    if (!keyPress || editing) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    QString kept;
    // One key event can carry several characters, and keyPress is asked once about each. With a
    // filter that takes digits only, "1a" leaves "1".
    for (QChar c : typed)
        if (keyPress(c))
            kept += c;
    // Nothing was refused, so the original event takes the line edit's normal path; only a
    // shortened text is inserted by hand.
    if (kept == typed) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (!kept.isEmpty())
        insert(kept);
    // Accepted even when every character was refused, or the key would travel on to the parent
    // widget.
    event->accept();
}

void TextBox::setTextHue(const QColor& hue)
{
    // The hue is kept as asked for, not as shaded, so that a later palette change can start from
    // it again.
    m_hue = hue;
    applyHue();
}

void TextBox::applyHue()
{
    // Shades m_hue separately for the active and inactive groups, each against its own field
    // background. Starting from the stored hue keeps the colour from drifting over repeated theme
    // changes. The disabled group keeps the palette's own text colour.
    m_applyingHue = true;
    QPalette shaded = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive})
        shaded.setColor(group, QPalette::Text, readableShade(m_hue, shaded.color(group, QPalette::Base)));
    setPalette(shaded);
    m_applyingHue = false;
}

void TextBox::mouseReleaseEvent(QMouseEvent* event)
{
    QLineEdit::mouseReleaseEvent(event);
    // A press that is dragged out of the box and released there is no click. In a double click
    // both releases pass here, so clicked() is emitted twice and doubleClicked() once, between
    // them.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void TextBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    QLineEdit::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

// Composed text is dropped rather than inserted, since it would get past the keyPress filter.
void TextBox::inputMethodEvent(QInputMethodEvent* event) { event->ignore(); }

Label::Label(QWidget* parent, bool autoSize) : QLabel(parent), m_autoSize(autoSize) {}

// An auto-sized label changes its width to suit the new text and keeps its left edge and height;
// any other keeps its size and has its font shrunk instead.
void Label::setCaption(const QString& caption)
{
    setText(caption);
    if (m_autoSize)
        resize(sizeHint().width(), height());
    else
        fitCaption(this);
}

void Label::paintEvent(QPaintEvent*)
{
    // An empty text has no ink to centre.
    if (text().isEmpty())
        return;
    QPainter painter(this);
    const QFontMetrics metrics(font());
    // The text is centred by the ink of its actual glyphs, not by the font's ascent and descent.
    // ink.top() is negative, as it is measured from the baseline: in an area 20 high starting at
    // 0, ink 12 high with top -10 gives the baseline 0 + 4 + 10 = 14, so the ink fills 4 to 16.
    const QRect ink = metrics.tightBoundingRect(text());
    const QRect area = contentsRect();
    const int baseline = area.top() + (area.height() - ink.height()) / 2 - ink.top();
    const int width = metrics.horizontalAdvance(text());
    int left = area.left();
    // QRect::right() is the last pixel inside, hence the + 1: in an area from 0 and 100 wide, a
    // text of 30 starts at 99 + 1 - 30 = 70.
    if (alignment() & Qt::AlignRight)
        left = area.right() + 1 - width;
    else if (alignment() & Qt::AlignHCenter)
        left = area.left() + (area.width() - width) / 2;
    // The inactive group is never used, so a label does not change colour when its window loses
    // the focus.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawText(QPoint(left, baseline), text());
}

// Strong focus lets both Tab and a click bring the focus here, which the keys below need.
HScrollBar::HScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) { setFocusPolicy(Qt::StrongFocus); }

void HScrollBar::keyPressEvent(QKeyEvent* event)
{
    // A scroll bar's controls are inverted for its keys; here Right, Up and Page Up raise the
    // value, as they raise a slider's.
    if (event->modifiers() == Qt::NoModifier) {
        SliderAction action = SliderNoAction;
        switch (event->key()) {
        case Qt::Key_Right: case Qt::Key_Up: action = SliderSingleStepAdd; break;
        case Qt::Key_Left: case Qt::Key_Down: action = SliderSingleStepSub; break;
        case Qt::Key_PageUp: action = SliderPageStepAdd; break;
        case Qt::Key_PageDown: action = SliderPageStepSub; break;
        default: break;
        }
        if (action != SliderNoAction) {
            // triggerAction() moves by the bar's own single or page step and keeps the value
            // within its range. Keys with a modifier, and keys not listed above, fall through to
            // the base class.
            triggerAction(action);
            event->accept();
            return;
        }
    }
    QScrollBar::keyPressEvent(event);
}

OptionButton::OptionButton(const QString& caption, QWidget* parent) : QRadioButton(caption, parent) {}

void OptionButton::keyPressEvent(QKeyEvent* event)
{
    // Up and Down as the Left and Right of a row: Qt moves by the geometry, towards an option
    // in the key's direction. Past the group's end the key goes on to the window, as there.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        QKeyEvent sideways(event->type(), event->key() == Qt::Key_Up ? Qt::Key_Left : Qt::Key_Right,
                           event->modifiers(), event->nativeScanCode(), event->nativeVirtualKey(),
                           event->nativeModifiers());
        QRadioButton::keyPressEvent(&sideways);
        event->setAccepted(sideways.isAccepted());
        return;
    }
    QRadioButton::keyPressEvent(event);
}

Frame::Frame(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

void Frame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const QString caption = title();
    // Without a caption a sample character is measured instead, so the border of an untitled frame
    // runs at about the height of a titled one's.
    const QRect ink = metrics.tightBoundingRect(caption.isEmpty() ? QStringLiteral("税") : caption);
    // The caption's ink starts a pixel below the top; the border runs through its middle.
    const int baseline = 1 - ink.top();
    // With ink 12 high and its top at -11, the baseline is 12 and the border's line is at 7, half
    // way down the caption.
    const int line = 1 + ink.height() / 2;
    painter.setPen(edgeColor(palette(), isEnabled() ? QPalette::Active : QPalette::Disabled));
    // The half pixels put the one-pixel pen on pixel centres. The rectangle runs from line + 0.5
    // down to height() - 0.5, so the lower border stays inside the widget.
    painter.drawRoundedRect(QRectF(0.5, line + 0.5, width() - 1, height() - line - 1), 2, 2);
    if (caption.isEmpty())
        return;
    const int left = 8;
    const int textWidth = metrics.horizontalAdvance(caption);
    // Order matters: the border is drawn whole, then wiped behind the caption with 2 pixels to
    // spare on each side, and the text goes on top last.
    painter.fillRect(QRect(left - 2, 0, textWidth + 4, line + 2), palette().color(backgroundRole()));
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(QPoint(left, baseline), caption);
}

namespace {

double luminance(const QColor& color)
{
    // Undoes the sRGB curve for each channel; the weighted sum is the relative luminance, 0 for
    // black and 1 for white, on which WCAG's contrast ratio is defined.
    auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// What the control's style leaves for its caption, in pixels.
int captionRoom(QWidget* control)
{
    // QPushButton must be tested before QAbstractButton, which it also is; the second branch then
    // serves option buttons, whose caption has only the room beside the indicator.
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width() - 2;
    }
    if (auto* check = qobject_cast<QAbstractButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(check);
        option.text = check->text();
        return check->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, check).width();
    }
    // Room for the 8 pixels that Frame::paintEvent() leaves before the caption, and as much after
    // it.
    if (qobject_cast<QGroupBox*>(control))
        return control->width() - 16;
    return control->contentsRect().width();
}

QString captionOf(const QWidget* control)
{
    // Stays empty for a control of another kind, such as a text box or a scroll bar; fitCaption()
    // then does no fitting.
    QString caption;
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        caption = button->text();
    else if (const auto* frame = qobject_cast<const QGroupBox*>(control))
        caption = frame->title();
    else if (const auto* label = qobject_cast<const QLabel*>(control))
        caption = label->text();
    // Every "&" before another character on the line goes ("計算(&K)" reads "計算(K)"); a text
    // that is not valid UTF-16 (a lone surrogate) stays as it is. By hand, not by a pattern: the
    // main window strips a dozen captions at every start, and a pattern is compiled for each.
    if (!QStringView(caption).isValidUtf16())
        return caption;
    // An "&" at the very end or just before a line break is kept, as no character follows for it
    // to mark.
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i)
        if (caption[i] != u'&' || i + 1 == caption.size() || caption[i + 1] == u'\n')
            shown += caption[i];
    return shown;
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    // The order of the two colours does not matter. The result runs from 1 for equal luminance to
    // 1.05 / 0.05 = 21 for black on white; the 0.05 also keeps the divisor above zero.
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace {

QColor shadeFor(const QColor& hue, const QColor& background, double wanted)
{
    // A hue that already contrasts enough is returned unchanged, so a theme's own colour is
    // altered only where it has to be.
    if (contrastRatio(hue, background) >= wanted)
        return hue;
    // Darker on a light field, lighter on a dark one, in steps of 1 % of lightness. Each step
    // is rounded to the 8-bit colour the screen gets, and measured so.
    const bool lighten = luminance(background) < 0.18;
    // Hue and saturation are read once from the original; only the lightness changes from step to
    // step, so rounding does not pile up in them.
    const float h = hue.hslHueF(), saturation = hue.hslSaturationF();
    float lightness = hue.lightnessF();
    QColor shade = hue;
    // The loop ends at black or white even if `wanted` is not reached, so the result is then the
    // extreme, not a guaranteed contrast. A background at the 0.18 limit gives white 1.05 / 0.23 =
    // 4.6 and black 0.23 / 0.05 = 4.6, so on either side of it the chosen direction has about the
    // most room.
    while (contrastRatio(shade, background) < wanted && (lighten ? lightness < 1 : lightness > 0)) {
        lightness = std::clamp(lightness + (lighten ? 0.01f : -0.01f), 0.0f, 1.0f);
        shade = QColor(QColor::fromHslF(h, saturation, lightness).rgb());
    }
    return shade;
}

} // namespace

QColor readableShade(const QColor& hue, const QColor& background, double wanted)
{
    // Every text box, frame, option and selected cell drawn asks again for one of a few shades,
    // each dozens of powers to find: the last ones found are kept. Extended colours compare
    // only nearly equal, so they are worked out each time.
    if (hue.spec() == QColor::ExtendedRgb || background.spec() == QColor::ExtendedRgb)
        return shadeFor(hue, background, wanted);
    // `used` keeps the blank entries of a fresh cache from being taken for a real answer.
    struct Found {
        QColor hue, background;
        double wanted = 0;
        QColor shade;
        bool used = false;
    };
    // Each thread has its own eight entries and so needs no lock. All three inputs must match,
    // since the same hue needs another shade on another background or for another contrast.
    thread_local std::array<Found, 8> found;
    thread_local std::size_t next = 0;
    for (const Found& f : found)
        if (f.used && f.wanted == wanted && f.hue == hue && f.background == background)
            return f.shade;
    const QColor shade = shadeFor(hue, background, wanted);
    // Entries are replaced in turn: the ninth new shade overwrites the first one found, however
    // recently that was used.
    found[next] = {hue, background, wanted, shade, true};
    next = (next + 1) % found.size();
    return shade;
}

QColor edgeColor(const QPalette& palette, QPalette::ColorGroup group)
{
    // A border is the palette's Mid colour, moved until it stands off the window's background by
    // kEdgeContrast.
    return readableShade(palette.color(group, QPalette::Mid), palette.color(group, QPalette::Window), kEdgeContrast);
}

namespace {

// The user's or the desktop's style with the state-showing edges the palette's own shades
// leave too faint (a dark theme's borders are a shade off the window), and selections whose
// text reads on them.
class ReadableStyle : public QProxyStyle {
public:
    // Replaces a few edges and indicators with drawings of its own and hands every other element
    // to the base style. Each drawing branch saves and restores the painter, so its pen, brush and
    // antialiasing do not leak into what is drawn next.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        const QPalette& palette = option->palette;
        const QPalette::ColorGroup group = palette.currentColorGroup();
        // The highlight colour marks a control only while it has the focus and is enabled.
        const bool focused = (option->state & State_HasFocus) && (option->state & State_Enabled);
        const QColor edge = focused ? readableShade(palette.color(group, QPalette::Highlight),
                                                    palette.color(group, QPalette::Window), kEdgeContrast)
                                    : edgeColor(palette, group);
        switch (element) {
        // Only the outline is drawn, without a fill, so the field's background stays as it is. The
        // half-pixel inset keeps the pen inside the rectangle.
        case PE_FrameLineEdit: {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setPen(QPen(edge, 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
            painter->restore();
            return;
        }
        case PE_IndicatorRadioButton: {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, true);
            // The ring is a circle as wide as the shorter side, centred in the rectangle. The
            // inset of 0.75 is half the pen's 1.5, so the stroke is not cut off: a side of 16
            // gives a ring of 14.5.
            const qreal side = std::min(option->rect.width(), option->rect.height());
            const QRectF ring = QRectF(QPointF(0, 0), QSizeF(side, side)).adjusted(0.75, 0.75, -0.75, -0.75)
                                    .translated(QRectF(option->rect).center() - QPointF(side / 2, side / 2));
            // After a mouse click the ring keeps its ordinary edge; the highlight colour appears
            // only when the focus is being moved by the keyboard.
            const bool keyboardFocus = (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
            painter->setPen(QPen(keyboardFocus ? edge : edgeColor(palette, group), 1.5));
            painter->setBrush(palette.color(group, QPalette::Base));
            painter->drawEllipse(ring);
            if (option->state & State_On) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(palette.color(group, QPalette::Text));
                // This is the dot's radius, not its diameter: a ring of 14.5 gets a dot of radius
                // 3.2.
                const qreal dot = ring.width() / 4.5;
                painter->drawEllipse(ring.center(), dot, dot);
            }
            painter->restore();
            return;
        }
        case PE_IndicatorCheckBox: {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, true);
            const qreal side = std::min(option->rect.width(), option->rect.height());
            const QRectF box = QRectF(QPointF(0, 0), QSizeF(side, side)).adjusted(0.75, 0.75, -0.75, -0.75)
                                   .translated(QRectF(option->rect).center() - QPointF(side / 2, side / 2));
            const bool keyboardFocus = (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
            painter->setPen(QPen(keyboardFocus ? edge : edgeColor(palette, group), 1.5));
            painter->setBrush(palette.color(group, QPalette::Base));
            painter->drawRoundedRect(box, 2, 2);
            if (option->state & (State_On | State_NoChange)) {
                // The mark thickens with the box but never goes below 1.5: a side of 16 gives 2,
                // and from 12 down it stays at 1.5.
                QPen mark(palette.color(group, QPalette::Text), std::max<qreal>(1.5, side / 8));
                mark.setCapStyle(Qt::RoundCap);
                mark.setJoinStyle(Qt::RoundJoin);
                painter->setPen(mark);
                painter->setBrush(Qt::NoBrush);
                const QRectF inner = box.adjusted(side / 5, side / 5, -side / 5, -side / 5);
                // The undecided state is a dash across the middle; a checked box gets a tick
                // through three points.
                if (option->state & State_NoChange)
                    painter->drawLine(QPointF(inner.left(), inner.center().y()), QPointF(inner.right(), inner.center().y()));
                else
                    painter->drawPolyline(QPolygonF({QPointF(inner.left(), inner.center().y()),
                                                     QPointF(inner.left() + inner.width() * 0.4, inner.bottom()),
                                                     QPointF(inner.right(), inner.top())}));
            }
            painter->restore();
            return;
        }
        case PE_FrameFocusRect:
            // The current cell of a table reached by the keyboard: a line inside it, in the
            // colour of the text it surrounds, never a wash over the selection that pales it.
            if (qobject_cast<const QAbstractItemView*>(widget)) {
                // A cell reached by the mouse gets no line at all, not even the base style's.
                if (!(option->state & State_KeyboardFocusChange))
                    return;
                const bool selected = option->state & State_Selected;
                painter->save();
                // An unselected cell's line is measured against Base, the colour behind the cells,
                // while the edges above are measured against the window.
                painter->setPen(QPen(selected ? palette.color(group, QPalette::HighlightedText)
                                              : readableShade(palette.color(group, QPalette::Highlight),
                                                              palette.color(group, QPalette::Base), kEdgeContrast),
                                     1, Qt::DotLine));
                painter->setBrush(Qt::NoBrush);
                painter->drawRect(QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5));
                painter->restore();
                return;
            }
            // Focus rectangles of widgets other than item views stay the base style's.
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        case PE_Frame:
            // The box of a multi-line field, a list or a table: its edge, as a text box's.
            if (qobject_cast<const QAbstractScrollArea*>(widget)) {
                painter->save();
                painter->setPen(QPen(edge, 1));
                painter->setBrush(Qt::NoBrush);
                painter->drawRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
                painter->restore();
                return;
            }
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        default:
            QProxyStyle::drawPrimitive(element, option, painter, widget);
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        // The base style draws the whole control first; the two cases below paint over it, so this
        // call has to stay ahead of them.
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        // A list to choose from (種類, 御中 or 様): its border as a text box's, over the style's
        // own, a button's faint one.
        if (control == CC_ComboBox) {
            const QPalette& palette = option->palette;
            const QPalette::ColorGroup group = palette.currentColorGroup();
            const bool focused = (option->state & State_HasFocus) && (option->state & State_Enabled);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setPen(QPen(focused ? readableShade(palette.color(group, QPalette::Highlight),
                                                         palette.color(group, QPalette::Window), kEdgeContrast)
                                         : edgeColor(palette, group),
                                 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
            painter->restore();
            return;
        }
        // A slider's handle (the rate's scroll bar): the style's own is a shade off its track.
        // Drawn again over the track as a filled handle whose fill and edge stand off it.
        if (control == CC_ScrollBar && qobject_cast<const HScrollBar*>(widget)) {
            const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
            if (!bar)
                return;
            const QPalette& palette = option->palette;
            const QPalette::ColorGroup group = palette.currentColorGroup();
            // Both rectangles are asked of the style, not computed here, so the drawn handle lies
            // where the style lays it out for the mouse.
            const QRect groove = subControlRect(control, option, SC_ScrollBarGroove, widget);
            const QRect handle = subControlRect(control, option, SC_ScrollBarSlider, widget);
            const QColor track = palette.color(group, QPalette::Base);
            const QColor fill = readableShade(palette.color(group, QPalette::Mid), track, kEdgeContrast);
            const bool focused = (option->state & State_HasFocus) && (option->state & State_Enabled);
            painter->save();
            // Filling the groove wipes out the handle the base style has just drawn; its border
            // and then the new handle follow on top.
            painter->fillRect(groove, track);
            painter->setPen(QPen(edgeColor(palette, group), 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(QRectF(groove).adjusted(0.5, 0.5, -0.5, -0.5));
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setBrush(fill);
            // Focus shows in two ways, a highlight-coloured edge and a width of 2 instead of 1.
            painter->setPen(QPen(focused ? readableShade(palette.color(group, QPalette::Highlight), track, kEdgeContrast)
                                         : readableShade(palette.color(group, QPalette::Text), track, kEdgeContrast),
                                 focused ? 2 : 1));
            painter->drawRoundedRect(QRectF(handle).adjusted(1.5, 1.5, -1.5, -1.5), 2, 2);
            painter->restore();
        }
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override
    {
        // A table's grid stands off its cells as a field's edge stands off the window.
        if (hint == SH_Table_GridLineColor) {
            // The option may be null; the widget's palette is then used, and the application's if
            // there is no widget either.
            const QPalette palette = option ? option->palette : widget ? widget->palette() : QApplication::palette();
            const QPalette::ColorGroup group = palette.currentColorGroup();
            // A style hint is an int, so the colour travels as its packed RGB value. It is
            // measured against Base because the grid runs between cells, not on the window.
            return static_cast<int>(
                readableShade(palette.color(group, QPalette::Mid), palette.color(group, QPalette::Base), kEdgeContrast).rgb());
        }
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element == CE_ItemViewItem) {
            if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option)) {
                // The option is const and belongs to the caller, so a copy carries the changed
                // palette. The same is done for menu items below.
                QStyleOptionViewItem shaded(*item);
                readableSelection(shaded.palette);
                QProxyStyle::drawControl(element, &shaded, painter, widget);
                return;
            }
        }
        if (element == CE_MenuItem) {
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                QStyleOptionMenuItem shaded(*item);
                readableSelection(shaded.palette);
                QProxyStyle::drawControl(element, &shaded, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    // The selection's background moved away from its text until the text reads.
    static void readableSelection(QPalette& palette)
    {
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            const QColor text = palette.color(group, QPalette::HighlightedText);
            // The roles are swapped here: the selection's background is passed as the hue to move
            // and its text as the fixed background. That works because contrast is the same both
            // ways round. Under white text the highlight is darkened, under black text it is
            // lightened.
            palette.setColor(group, QPalette::Highlight,
                             readableShade(palette.color(group, QPalette::Highlight), text, kTextContrast));
        }
    }
};

} // namespace

void useReadableStyle()
{
    // Repeated calls do nothing, so styles are not replaced each time. QApplication takes
    // ownership of the new one.
    if (!dynamic_cast<ReadableStyle*>(QApplication::style()))
        QApplication::setStyle(new ReadableStyle);
}

void fitCaption(QWidget* control)
{
    const QString caption = captionOf(control);
    // Going back to the inherited font first lets a control whose caption has become shorter grow
    // its text again.
    control->setFont(QFont()); // the window's own font, then smaller only where it must be
    if (caption.isEmpty())
        return;
    QFont font = control->font();
    // QFontInfo gives the size in pixels even for a font set in points, where QFont::pixelSize()
    // would be -1.
    int pixels = QFontInfo(font).pixelSize();
    constexpr int kSmallest = 8;
    // The font is set on the control at each step because captionRoom() builds its style option
    // from the control. The loop stops at kSmallest even if the caption is still too wide, and a
    // font already that small is left alone.
    while (QFontMetrics(font).horizontalAdvance(caption) > captionRoom(control) && pixels > kSmallest) {
        font.setPixelSize(--pixels);
        control->setFont(font);
    }
}

QString controlName(const char* name, int index)
{
    const QString base = QString::fromLatin1(name);
    // "Command1" with index 7 becomes "Command1(7)"; a negative index means a control outside any
    // array and leaves the bare name.
    return index < 0 ? base : QStringLiteral("%1(%2)").arg(base).arg(index);
}

QString withoutAccessKey(const QString& caption)
{
    QString name = caption;
    // The bracketed key goes before the plain "&", or "計算(&K)" would end as "計算(K)" instead of
    // "計算". Half-width and full-width brackets both match. The second pattern turns "&File" into
    // "File" and leaves an "&" with nothing after it.
    name.remove(QRegularExpression(QStringLiteral("[(（]&[^)）][)）]")));
    name.remove(QRegularExpression(QStringLiteral("&(?=.)")));
    return name.trimmed();
}

QString withoutLastCharacter(const QString& text)
{
    // A character outside the basic plane takes two UTF-16 units, and both must go, or half a pair
    // would remain. The size test also keeps back() from being called on an empty text, which
    // comes back empty.
    const qsizetype size = text.size() > 1 && text.back().isLowSurrogate() ? 2 : 1;
    return text.left(std::max<qsizetype>(0, text.size() - size));
}

void build(Form* form, std::span<const ControlRow> rows)
{
    QWidget* client = form->client();
    QString lastLabel; // a text box is named after the label before it
    for (const ControlRow& row : rows) {
        // The frame is looked up by name among the controls made so far, so its row has to precede
        // this one.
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
            control = new Frame(caption, parent);
            break;
        case Kind::Option: {
            auto* option = new OptionButton(caption, parent);
            // Checked before the signal is connected, so the first focus policy is set by hand on
            // the next statement; from then on each toggle updates it.
            option->setChecked(row.flags & kSelected);
            // Tab enters a group at its selected option; the arrow keys move within it.
            option->setFocusPolicy(option->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
            QObject::connect(option, &QRadioButton::toggled, option,
                             [option](bool on) { option->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus); });
            control = option;
            break;
        }
        case Kind::HScroll:
            control = new HScrollBar(parent);
            break;
        }
        control->setObjectName(controlName(row.name, row.index));
        // A label is read as its caption, whatever it is at the moment; the others by name.
        if (row.kind == Kind::TextBox)
            control->setAccessibleName(lastLabel);
        else if (row.kind != Kind::Label)
            control->setAccessibleName(captionOf(control));
        // Any row other than a label clears the name, so only a text box directly after a label
        // gets one; a second text box in succession is left unnamed.
        lastLabel = row.kind == Kind::Label ? caption : QString();
        // Positions are relative to the parent, so a control in a frame counts from the frame's
        // corner. The geometry must be set before the caption is fitted, because fitCaption()
        // measures the width the control has.
        control->setGeometry(form->layoutPixels(row.place.left), form->layoutPixels(row.place.top),
                             form->layoutPixels(row.place.width), form->layoutPixels(row.place.height));
        if (row.kind == Kind::Label && (row.flags & kAutoSize))
            control->resize(control->sizeHint().width(), control->height());
        else if (row.kind != Kind::TextBox && row.kind != Kind::HScroll)
            fitCaption(control);
        if (row.flags & kDisabled)
            control->setEnabled(false);
    }
}

std::vector<std::pair<int, QPushButton*>> array(const QObject* form, const char* name)
{
    std::vector<std::pair<int, QPushButton*>> buttons;
    // The bracket belongs to the prefix, so that "Command1" does not also collect "Command10(3)".
    // For "Command1(7)" the prefix is 9 long, and the 11 - 9 - 1 = 1 character between the
    // brackets is the index 7.
    const QString prefix = QString::fromLatin1(name) + QLatin1Char('(');
    for (QPushButton* button : form->findChildren<QPushButton*>()) {
        const QString object = button->objectName();
        if (object.startsWith(prefix) && object.endsWith(QLatin1Char(')')))
            buttons.emplace_back(object.mid(prefix.size(), object.size() - prefix.size() - 1).toInt(), button);
    }
    // The buttons come in the order findChildren() gives them, not sorted by index, so a caller
    // should go by the number in each pair.
    return buttons;
}

} // namespace toolkit

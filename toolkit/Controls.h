// The controls of the windows and the layout tables they are built from.
//
// A window declares its controls as rows of a table, in tab order (Qt's default tab order is
// the order of creation), and build() creates them: each control gets its name as objectName
// ("Text1", "Command1(7)" for index 7 of a control array) and the name a screen reader reads:
// a button's, option's or frame's caption without its access key mark, a text box's label
// before it; a label is read as its current caption.
#pragma once

#include "toolkit/Twips.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace toolkit {

class Form;

// A text box. KeyPress sees each typed character before it goes in and may drop it; editing
// keys (Delete, arrows, Home, End, and every key with Ctrl) are not typed characters and go to
// the line edit as they are. Click and DblClick are signals. Input methods are off: a numeric
// field takes keys, not composed text. Pasted text goes in as it is and is handled by the
// window's change rule.
class TextBox : public QLineEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget* parent);

    // Returns whether the typed character may go in. Runs for control characters too.
    std::function<bool(QChar)> keyPress;

    // The text in the shade of `hue` nearest to it that reads on the field's own background,
    // kept so when the palette changes (a dark theme).
    void setTextHue(const QColor& hue);

signals:
    void clicked();
    void doubleClicked();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void applyHue();
    QColor m_hue;
    bool m_applyingHue = false;
};

// A label whose width follows its caption when it sizes itself automatically; its height stays
// the layout's. The caption's ink is centred in that height, whatever the font's line spacing,
// so a Japanese face with tall ascenders keeps the layout's margins. Screen readers read the
// caption itself.
class Label : public QLabel {
    Q_OBJECT
public:
    Label(QWidget* parent, bool autoSize);
    void setCaption(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_autoSize;
};

// A horizontal scroll bar the keyboard reaches: Tab and a click give it the focus; the arrow
// keys move it by its small step (Right and Up raise it), Page Up and Page Down by its large
// step (Page Up raises it), Home and End to its ends.
class HScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit HScrollBar(QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A frame of option buttons: a thin border with the caption set into its top line, so that a
// child a line below the frame's top edge sits inside it under every style and font.
class Frame : public QGroupBox {
    Q_OBJECT
public:
    Frame(const QString& caption, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// An option button of a group. The arrow keys move to the group's next option and select it:
// Right and Down to the next, Left and Up to the previous, wherever the options stand (a group
// laid out in a row has no option above or below, so Qt's own Up and Down did nothing).
class OptionButton : public QRadioButton {
    Q_OBJECT
public:
    OptionButton(const QString& caption, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The shade of `hue` (same hue and saturation, lightness moved as little as needed, in whole
// 8-bit channels as it is drawn) whose contrast ratio against `background` is at least
// `wanted`: text reads at 4.5:1, kept here with a margin.
inline constexpr double kTextContrast = 4.8;
inline constexpr double kEdgeContrast = 3.3; // the edges that show a control's state: 3:1
QColor readableShade(const QColor& hue, const QColor& background, double wanted = kTextContrast);
double contrastRatio(const QColor& a, const QColor& b);

// The colour of the edges that show a control and its state (a text box's border, a frame's
// line, an option's ring) against the window's background, in `group`.
QColor edgeColor(const QPalette& palette, QPalette::ColorGroup group = QPalette::Active);

// The application's style: the user's or the desktop's, with the edges that find a control and
// show its state drawn in edgeColor() (text boxes, multi-line fields, lists and tables, options,
// check boxes), a table's grid and a slider's handle (HScrollBar) as far off their background,
// and selections shaded so their text reads, in every palette.
void useReadableStyle();

// Makes the control's caption fit its fixed size: where the font would clip it, the font is
// made smaller, a pixel at a time.
void fitCaption(QWidget* control);

enum class Kind { Label, TextBox, Button, Frame, Option, HScroll };

enum Flag : unsigned {
    kNone = 0,
    kDefault = 1,   // the window's default button: Enter presses it
    kCancel = 2,    // the window's cancel button: Esc presses it
    kLocked = 4,    // a read-only text box, still selectable
    kSelected = 8,  // the option selected in the layout
    kAutoSize = 16, // a label sized to its caption
    kDisabled = 32,
};

struct ControlRow {
    const char* name;
    int index; // in a control array, else -1
    Kind kind;
    TwipsRect place; // relative to the frame named by `frame`, else to the client area
    const char* caption = "";
    unsigned flags = kNone;
    const char* frame = nullptr;
};

QString controlName(const char* name, int index = -1);

// A label's caption as the name of the field it labels: without its access key, "(&T)" or "&".
QString withoutAccessKey(const QString& caption);

// The text without its last character (a surrogate pair counts as one).
QString withoutLastCharacter(const QString& text);

// Creates the rows' controls on the form's client area.
void build(Form* form, std::span<const ControlRow> rows);

template <class T>
T* find(const QObject* form, const char* name, int index = -1)
{
    return form->findChild<T*>(controlName(name, index));
}

// The buttons of a control array, with their indexes.
std::vector<std::pair<int, QPushButton*>> array(const QObject* form, const char* name);

} // namespace toolkit

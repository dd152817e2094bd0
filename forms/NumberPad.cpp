/*
 * Builds the keypad's controls from one layout table and turns clicks on them into signals. The
 * constructor creates and connects the controls and keeps pointers to the label and digit buttons,
 * which setPrompt() and command1Click() rely on. A digit click passes on the button's caption and
 * announces it, while the calculate button is wired straight to its signal. The pad stores no
 * number of its own; load() only sets its position.
 */
#include "forms/NumberPad.h"

#include "forms/Program.h"
#include "toolkit/Accessible.h"
#include "toolkit/Announce.h"
#include "toolkit/Controls.h"

#include <QShortcut>

using namespace toolkit;

namespace {

// Rows in tab order: 7, calculate, 3 2 1 6 5 4 8 0, backspace, AC, 9.
constexpr ControlRow kLayout[] = {
    // name       idx kind          left  top  width height caption
    {"Label1",    -1, Kind::Label,  {360,    0, 1335, 255}},
    {"Command1",   0, Kind::Button, {240,  360,  375, 375}, "7"},
    {"Command4",  -1, Kind::Button, {360, 1800, 1335, 375}, "計算(&K)", kDefault},
    {"Command1",   2, Kind::Button, {960, 1080,  375, 375}, "3"},
    {"Command1",   3, Kind::Button, {600, 1080,  375, 375}, "2"},
    {"Command1",   4, Kind::Button, {240, 1080,  375, 375}, "1"},
    {"Command1",   5, Kind::Button, {960,  720,  375, 375}, "6"},
    {"Command1",   6, Kind::Button, {600,  720,  375, 375}, "5"},
    {"Command1",   7, Kind::Button, {240,  720,  375, 375}, "4"},
    {"Command1",   8, Kind::Button, {600,  360,  375, 375}, "8"},
    {"Command1",   9, Kind::Button, {600, 1440,  375, 375}, "0"},
    {"Command2",  -1, Kind::Button, {1440, 720,  375, 375}, "←"},
    {"Command3",  -1, Kind::Button, {1440, 360,  375, 375}, "AC"},
    {"Command1",   1, Kind::Button, {960,  360,  375, 375}, "9"},
};

} // namespace

NumberPad::NumberPad()
    : Form(nullptr,
           Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint, 2055,
           2235)
{
    setWindowTitle(QStringLiteral("数字入力盤"));
    setWindowIcon(program::icon());
    build(this, kLayout);
    m_label1 = toolkit::find<Label>(this, "Label1");
    // The captured index is the control index from kLayout, not the digit on the key: index 0 is
    // "7", 1 is "9" and 2 is "3".
    for (auto [index, button] : array(this, "Command1")) {
        m_command1[index] = button;
        connect(button, &QPushButton::clicked, this, [this, i = index] { command1Click(i); });
    }
    connect(toolkit::find<QPushButton>(this, "Command2"), &QPushButton::clicked, this, &NumberPad::command2Click);
    connect(toolkit::find<QPushButton>(this, "Command3"), &QPushButton::clicked, this, &NumberPad::command3Click);
    connect(toolkit::find<QPushButton>(this, "Command4"), &QPushButton::clicked, this, &NumberPad::calculatePressed);
    describe(this, {{"Command2", "1文字削除"}, {"Command3", "すべてクリア"}});
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &Form::unload);
}

// Without a main window the position is left as it was. The left edge is set first because the
// check for room reads it back through outerLeft(). QRect::right() is the last pixel inside the
// area, hence the + 1 to get its edge.
void NumberPad::load()
{
    const Surroundings around = surroundings();
    if (!around.main)
        return;
    const float mainLeft = toTwips(around.main->left());
    setOuterLeft(mainLeft + outerWidth() + layoutTwips(1295));
    setOuterTop(toTwips(around.main->top()));
    // With no room right of the main window, it opens on its left rather than over it.
    if (!around.screenArea.isEmpty() && outerLeft() + outerWidth() > toTwips(around.screenArea.right() + 1))
        setOuterLeft(mainLeft - outerWidth());
}

void NumberPad::setPrompt(const QString& prompt)
{
    m_label1->setCaption(prompt);
    setAccessibleDescription(prompt);
    // Button 0 comes first in the tab order, so the prompt is attached there as well as to the
    // window.
    m_command1[0]->setAccessibleDescription(prompt);
}

void NumberPad::command1Click(int index)
{
    // Read from the caption, since the index does not match the digit; changing a caption in
    // kLayout changes what is sent.
    const QString digit = m_command1[index]->text();
    emit digitPressed(digit);
    announce(this, digit); // echoed, as a typed key is
}

void NumberPad::command2Click() { emit erasePressed(); }

void NumberPad::command3Click() { emit clearPressed(); }

#include "Form7.h"

#include "Accessible.h"
#include "Announce.h"
#include "Beep.h"
#include "Controls.h"
#include "Form1.h"
#include "Program.h"

#include <QScreen>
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

TextBox* priceField() { return Instance<Form1>::get().text1(); }

} // namespace

Form7::Form7()
    : Form(nullptr,
           Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint, 2055,
           2235)
{
    setWindowTitle(QStringLiteral("数字入力盤"));
    setWindowIcon(program::icon());
    setOwner(&Instance<Form1>::get());
    build(this, kLayout);
    for (auto [index, button] : array(this, "Command1"))
        connect(button, &QPushButton::clicked, this, [this, i = index] { command1Click(i); });
    connect(toolkit::find<QPushButton>(this, "Command2"), &QPushButton::clicked, this, &Form7::command2Click);
    connect(toolkit::find<QPushButton>(this, "Command3"), &QPushButton::clicked, this, &Form7::command3Click);
    connect(toolkit::find<QPushButton>(this, "Command4"), &QPushButton::clicked, this,
            [] { Instance<Form1>::get().calculate(); });
    describe(this, {{"Command2", "1文字削除"}, {"Command3", "すべてクリア"}});
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &Form::unload);
}

void Form7::load()
{
    const Form1& main = Instance<Form1>::get();
    setOuterLeft(main.outerLeft() + outerWidth() + layoutTwips(1295));
    setOuterTop(main.outerTop());
    // With no room right of the main window, it opens on its left rather than over it.
    const QScreen* screen = main.screen();
    if (screen && outerLeft() + outerWidth() > toTwips(screen->availableGeometry().right() + 1))
        setOuterLeft(main.outerLeft() - outerWidth());
    // The prompt of the direction the main window shows, so that the two always agree, also
    // with a hand-edited "Henkan" or one another instance has changed since.
    setPrompt(main.padPrompt());
}

void Form7::setPrompt(const QString& prompt)
{
    toolkit::find<Label>(this, "Label1")->setCaption(prompt);
    setAccessibleDescription(prompt);
    toolkit::find<QPushButton>(this, "Command1", 0)->setAccessibleDescription(prompt);
}

namespace {
// What the price field holds now, as the reader hears it after ← and AC: "税抜価格 10".
void announceField(QWidget* pad)
{
    const TextBox* price = priceField();
    announce(pad, price->accessibleName() + QLatin1Char(' ') +
                      (price->text().isEmpty() ? QStringLiteral("空") : price->text()));
}
} // namespace

void Form7::command1Click(int index)
{
    // Set by code: the price field's change rule applies, its key filter does not.
    TextBox* price = priceField();
    const QString digit = toolkit::find<QPushButton>(this, "Command1", index)->text();
    price->setText(price->text() + digit);
    announce(this, digit); // echoed, as a typed key is
}

void Form7::command2Click()
{
    TextBox* price = priceField();
    if (price->text().isEmpty()) {
        beep();
        return;
    }
    const QString text = price->text();
    price->setText(withoutLastCharacter(text));
    announceField(this);
}

void Form7::command3Click()
{
    priceField()->clear();
    announceField(this);
}

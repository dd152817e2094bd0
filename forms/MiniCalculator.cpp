/*
 * Runs a calculator window around one CalcEngine, m_engine, which holds the entry, the running
 * value and the memory; the window itself computes nothing. Buttons and operator keys call the
 * engine and then showEngine(), which copies its state into the field, the label and the recall
 * key. Text typed into the field goes the other way: text1Change() hands it to the engine, then
 * shows the engine again. Field and engine therefore feed each other, and the loop ends once both
 * hold the same text.
 */
#include "forms/MiniCalculator.h"

#include "forms/Program.h"
#include "toolkit/Accessible.h"
#include "toolkit/Beep.h"
#include "toolkit/Clipboard.h"

#include <algorithm>

using namespace toolkit;

namespace {

// Rows in tab order: entry, digit keys 0 to 9, then Command2 to Command13.
constexpr ControlRow kLayout[] = {
    // name       idx kind           left   top  width height caption
    {"Text1",     -1, Kind::TextBox, {720,   240, 1815, 270}},
    {"Command1",   0, Kind::Button,  {480,  2400,  735, 375}, "0"},
    {"Command1",   1, Kind::Button,  {480,  2040,  375, 375}, "1"},
    {"Command1",   2, Kind::Button,  {840,  2040,  375, 375}, "2"},
    {"Command1",   3, Kind::Button,  {1200, 2040,  375, 375}, "3"},
    {"Command1",   4, Kind::Button,  {480,  1680,  375, 375}, "4"},
    {"Command1",   5, Kind::Button,  {840,  1680,  375, 375}, "5"},
    {"Command1",   6, Kind::Button,  {1200, 1680,  375, 375}, "6"},
    {"Command1",   7, Kind::Button,  {480,  1320,  375, 375}, "7"},
    {"Command1",   8, Kind::Button,  {840,  1320,  375, 375}, "8"},
    {"Command1",   9, Kind::Button,  {1200, 1320,  375, 375}, "9"},
    {"Command2",  -1, Kind::Button,  {1560, 1320,  375, 735}, "＋"},
    {"Command3",  -1, Kind::Button,  {1560,  960,  375, 375}, "－"},
    {"Command4",  -1, Kind::Button,  {1200,  960,  375, 375}, "×"},
    {"Command5",  -1, Kind::Button,  {840,   960,  375, 375}, "÷"},
    {"Command6",  -1, Kind::Button,  {1200, 2400,  375, 375}, "．"},
    {"Command7",  -1, Kind::Button,  {1560, 2040,  735, 735}, "＝", kDefault},
    {"Command8",  -1, Kind::Button,  {480,   960,  375, 375}, "AC"},
    {"Command9",  -1, Kind::Button,  {1920,  960,  375, 375}, "←"},
    {"Command10", -1, Kind::Button,  {1920, 1320,  375, 375}, "M"},
    {"Command11", -1, Kind::Button,  {1920, 1680,  375, 375}, "C", kDisabled},
    {"Command12", -1, Kind::Button,  {240,  2880, 1095, 375}, "コピー(&C)"},
    {"Command13", -1, Kind::Button,  {1440, 2880, 1095, 375}, "閉じる(&E)", kCancel},
    {"Label2",    -1, Kind::Label,   {0,     600,  735, 255}, "直前値："},
    {"Label1",    -1, Kind::Label,   {840,   600,  135, 255}, "", kAutoSize},
};

// ASCII digits only; QChar::isDigit would also accept other Unicode digits such as the full-width
// １.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

} // namespace

MiniCalculator::MiniCalculator()
    : Form(nullptr,
           Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint,
           2775, 3330, kSizable)
{
    setWindowTitle(QStringLiteral("新･ミニ電卓"));
    setWindowIcon(program::icon());
    // Must come before the lookups below, which find the controls it creates from kLayout by name.
    build(this, kLayout);
    m_text1 = toolkit::find<TextBox>(this, "Text1");
    m_label1 = toolkit::find<Label>(this, "Label1");
    m_command11 = toolkit::find<QPushButton>(this, "Command11");
    m_text1->setAccessibleName(QStringLiteral("入力"));
    describe(this, {{"Command2", "足す"}, {"Command3", "引く"}, {"Command4", "掛ける"}, {"Command5", "割る"},
                    {"Command6", "小数点"}, {"Command7", "計算結果"}, {"Command8", "すべてクリア"},
                    {"Command9", "1文字削除"}, {"Command10", "メモリーに記憶"}, {"Command11", "メモリー呼び出し"}});

    m_text1->keyPress = [this](QChar c) { return text1KeyPress(c); };
    connect(m_text1, &QLineEdit::textChanged, this, &MiniCalculator::text1Change);
    connect(m_text1, &TextBox::clicked, m_text1, &QLineEdit::selectAll);

    for (auto [index, button] : array(this, "Command1")) {
        // The key's caption is the digit sent, so the captions "0" to "9" in kLayout are input as
        // well as display. The init-capture copies the pointer, as C++17 lambdas cannot capture a
        // structured binding directly.
        connect(button, &QPushButton::clicked, this, [this, button = button] {
            m_engine.digit(button->text().toStdString());
            showEngine();
        });
    }
    // Ties a button to an engine operation whose bool result tells answer() whether to beep.
    auto onClick = [this](const char* name, auto operation) {
        connect(toolkit::find<QPushButton>(this, name), &QPushButton::clicked, this,
                [this, operation] { answer(operation(m_engine)); });
    };
    onClick("Command2", [](CalcEngine& e) { return e.operatorKey(CalcEngine::kTasu); });
    onClick("Command3", [](CalcEngine& e) { return e.operatorKey(CalcEngine::kHiku); });
    onClick("Command4", [](CalcEngine& e) { return e.operatorKey(CalcEngine::kKake); });
    onClick("Command5", [](CalcEngine& e) { return e.operatorKey(CalcEngine::kWaru); });
    onClick("Command6", [](CalcEngine& e) { return e.point(); });
    onClick("Command7", [](CalcEngine& e) { return e.equals(); });
    // The comma expression reports success whatever allClear() does, so this key never beeps.
    onClick("Command8", [](CalcEngine& e) { return e.allClear(), true; });
    onClick("Command9", [](CalcEngine& e) { return e.backspace(); });
    onClick("Command10", [](CalcEngine& e) { return e.memoryStore(); });
    onClick("Command11", [](CalcEngine& e) { return e.memoryRecall(); });
    connect(toolkit::find<QPushButton>(this, "Command12"), &QPushButton::clicked, this, &MiniCalculator::command12Click);
    connect(toolkit::find<QPushButton>(this, "Command13"), &QPushButton::clicked, this, &Form::unload);
}

// Places the window against the left edge of the main window, tops level. Without a main window
// the position is left alone, and with an empty screen area the check for room is skipped.
void MiniCalculator::load()
{
    const Surroundings around = surroundings();
    if (around.main) {
        const QRect& main = *around.main;
        setOuterLeft(toTwips(main.left()) - outerWidth());
        setOuterTop(toTwips(main.top()));
        // With no room left of the main window, it opens on its right, beyond the pad if that
        // is open there, rather than over the main window.
        if (!around.screenArea.isEmpty() && outerLeft() < toTwips(around.screenArea.left())) {
            // Left plus width, because QRect::right() is one pixel less. In twips: with the main
            // window at 1500 and 3600 wide, a 3000 wide calculator would start at -1500, off a
            // screen that begins at 0, so it moves to 5100; a pad open from 5100 to 8100 pushes it
            // on to 8100.
            float right = toTwips(main.left() + main.width());
            for (const QRect& open : around.open)
                right = std::max(right, toTwips(open.left() + open.width()));
            setOuterLeft(right);
        }
    }
    m_text1->setFocus();
}

// Returns whether the character may enter the field. Operators and D act on the engine here and
// are then refused below, so "12+" leaves no plus sign in the text.
bool MiniCalculator::text1KeyPress(QChar c)
{
    switch (c.unicode()) {
    case '+': answer(m_engine.operatorKey(CalcEngine::kTasu)); break;
    case '-': answer(m_engine.operatorKey(CalcEngine::kHiku)); break;
    case '*': answer(m_engine.operatorKey(CalcEngine::kKake)); break;
    case '/': answer(m_engine.operatorKey(CalcEngine::kWaru)); break;
    case 'D':
    case 'd': answer((m_engine.allClear(), true)); break;
    default: break;
    }
    // Only digits, one point and control keys reach the text.
    if (c.unicode() < 32 || isDigit(c))
        return true;
    // A second point is refused: "1.5" takes no other, while "15" does.
    return c == QLatin1Char('.') && !m_text1->text().contains(QLatin1Char('.'));
}

void MiniCalculator::text1Change()
{
    // The entry is set first, so that entryChanged() works on the new text. This also runs when
    // showEngine() writes the field, not only on typing.
    m_engine.setEntry(m_text1->text().toStdString());
    m_engine.entryChanged();
    showEngine();
}

void MiniCalculator::command12Click()
{
    // Copies the engine's entry rather than the running value; an empty entry beeps and leaves the
    // clipboard as it was.
    if (m_engine.entry().empty()) {
        beep();
        return;
    }
    setClipboardText(QString::fromStdString(m_engine.entry()));
}

// Shows the engine even after a refusal, so that the window matches whatever state the operation
// left.
void MiniCalculator::answer(bool accepted)
{
    if (!accepted)
        beep();
    showEngine();
}

void MiniCalculator::showEngine()
{
    const QString entry = QString::fromStdString(m_engine.entry());
    // setText raises textChanged, which re-enters this method through text1Change(). With "12" in
    // the field and "123" in the engine, the nested call finds both at "123" and writes nothing;
    // without this comparison the field would be rewritten, and its cursor moved, at each
    // keystroke.
    if (m_text1->text() != entry)
        m_text1->setText(entry);
    // Read after setText, since the nested text1Change() may have changed the engine's state.
    m_label1->setCaption(QString::fromStdString(m_engine.runningValue()));
    // The layout creates this key disabled; from here on it follows the engine.
    m_command11->setEnabled(m_engine.recallEnabled());
}

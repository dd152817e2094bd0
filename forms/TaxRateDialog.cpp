#include "forms/TaxRateDialog.h"

#include "core/NumberText.h"
#include "core/TaxRate.h"
#include "forms/Program.h"
#include "toolkit/Accessible.h"
#include "toolkit/Beep.h"
#include "toolkit/MessageBox.h"

#include <QScrollBar>

using namespace toolkit;

namespace {

// Rows in tab order: field, OK, Cancel, digit keys by index, AC, backspace, slider, point,
// standard. Index 2 of the digit keys is not used.
constexpr ControlRow kLayout[] = {
    // name       idx kind           left   top  width height caption
    {"Text1",     -1, Kind::TextBox, {720,  2040, 1215, 270}},
    {"Command3",  -1, Kind::Button,  {120,  2400, 1215, 375}, "OK(&O)", kDefault},
    {"Command4",  -1, Kind::Button,  {1440, 2400, 1215, 375}, "キャンセル(&C)", kCancel},
    {"Command1",   0, Kind::Button,  {720,   120,  375, 375}, "7"},
    {"Command1",   1, Kind::Button,  {1080,  120,  375, 375}, "8"},
    {"Command1",   3, Kind::Button,  {1080, 1200,  375, 375}, "0"},
    {"Command1",   4, Kind::Button,  {1440,  840,  375, 375}, "3"},
    {"Command1",   5, Kind::Button,  {1080,  840,  375, 375}, "2"},
    {"Command1",   6, Kind::Button,  {720,   840,  375, 375}, "1"},
    {"Command1",   7, Kind::Button,  {1440,  480,  375, 375}, "6"},
    {"Command1",   8, Kind::Button,  {1080,  480,  375, 375}, "5"},
    {"Command1",   9, Kind::Button,  {720,   480,  375, 375}, "4"},
    {"Command1",  10, Kind::Button,  {1440,  120,  375, 375}, "9"},
    {"Command2",  -1, Kind::Button,  {1920,  120,  375, 375}, "AC"},
    {"Command5",  -1, Kind::Button,  {1920,  480,  375, 375}, "←"},
    {"HScroll1",  -1, Kind::HScroll, {120,  1680, 2535, 255}},
    {"Command6",  -1, Kind::Button,  {1440, 1200,  375, 375}, "."},
    {"Command7",  -1, Kind::Button,  {1920, 1200,  735, 375}, "標準"},
    {"Label1",    -1, Kind::Label,   {2160, 2040,  255, 255}, "％"},
};

// The dialog's two refusals. Their titles differ: the full-width form for the range, the
// half-width one for a text that is not a number.
namespace Form9Text {
constexpr MessageText kAboveLimit{TaxRate::kAboveLimitMessage, kExclamation, "エラー"};
constexpr MessageText kNotANumber{"数字を入力してください。", kExclamation, "ｴﾗｰ"};
} // namespace Form9Text

} // namespace

TaxRateDialog::TaxRateDialog()
    : Form(nullptr,
           Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint, 2775,
           2790, kDialog)
{
    setWindowTitle(QStringLiteral("税率設定"));
    setWindowIcon(program::icon());
    build(this, kLayout);
    m_text1 = toolkit::find<TextBox>(this, "Text1");
    m_text1->setAccessibleName(QStringLiteral("税率"));
    m_hScroll1 = toolkit::find<QScrollBar>(this, "HScroll1");
    m_hScroll1->setAccessibleName(QStringLiteral("税率"));
    m_hScroll1->setRange(0, TaxRate::kLimit * 10); // tenths of a percent
    m_hScroll1->setSingleStep(1);
    m_hScroll1->setPageStep(10);
    // Read as what it sets: the rate in percent, with one decimal.
    readAsSlider(m_hScroll1, 10);
    describe(this, {{"Command6", "小数点"}, {"Command2", "すべてクリア"}, {"Command5", "1文字削除"},
                    {"Command7", "標準の税率"}});

    m_text1->keyPress = [this](QChar c) { return text1KeyPress(c); };
    connect(m_text1, &QLineEdit::textChanged, this, &TaxRateDialog::text1Change);
    connect(m_hScroll1, &QScrollBar::valueChanged, this, &TaxRateDialog::hScroll1Change);
    for (auto [index, button] : array(this, "Command1")) {
        m_command1[index] = button;
        connect(button, &QPushButton::clicked, this, [this, i = index] { command1Click(i); });
    }
    connect(toolkit::find<QPushButton>(this, "Command2"), &QPushButton::clicked, this, &TaxRateDialog::command2Click);
    connect(toolkit::find<QPushButton>(this, "Command3"), &QPushButton::clicked, this, &TaxRateDialog::command3Click);
    connect(toolkit::find<QPushButton>(this, "Command4"), &QPushButton::clicked, this, &Form::unload);
    connect(toolkit::find<QPushButton>(this, "Command5"), &QPushButton::clicked, this, &TaxRateDialog::command5Click);
    connect(toolkit::find<QPushButton>(this, "Command6"), &QPushButton::clicked, this, &TaxRateDialog::command6Click);
    connect(toolkit::find<QPushButton>(this, "Command7"), &QPushButton::clicked, this,
            [this] { m_text1->setText(QStringLiteral("5")); });
}

void TaxRateDialog::load()
{
    setOuterTop(screenHeight() / 2 - outerHeight() / 2);
    setOuterLeft(screenWidth() / 2 - outerWidth() / 2);
    m_text1->setText(m_store.read(Key::Zeiritsu));
    // Selected, so that typing a new rate replaces the stored one rather than extending it.
    m_text1->selectAll();
    m_text1->setFocus();
}

bool TaxRateDialog::text1KeyPress(QChar c)
{
    return TaxRate::acceptsKey(c.unicode(), m_text1->text().contains(QLatin1Char('.')));
}

void TaxRateDialog::text1Change()
{
    const QString text = m_text1->text();
    if (text.isEmpty())
        return;
    // A text that does not read as a number (a lone point, pasted letters) leaves the slider.
    const auto value = NumberText::toNumber(text.toStdString());
    if (!value)
        return;
    // The rate's range read on the double, as the slider reads it.
    if (TaxRate::check(*value) == TaxRate::Check::AboveLimit) {
        msgBox(this, Form9Text::kAboveLimit);
        m_text1->clear();
        return;
    }
    // Rounded half to even: 12.35 moves the slider to 124. A pasted negative rate, or one
    // whose tenths do not fit the slider, leaves it where it is.
    const auto position = NumberText::toSmallInt(*value * 10);
    if (position && *position >= 0)
        m_hScroll1->setValue(*position);
}

void TaxRateDialog::hScroll1Change(int value)
{
    m_text1->setText(QString::fromStdString(NumberText::shortToText(static_cast<float>(value) / 10)));
}

void TaxRateDialog::command1Click(int index)
{
    m_text1->setText(m_text1->text() + m_command1[index]->text());
}

void TaxRateDialog::command2Click() { m_text1->clear(); }

void TaxRateDialog::command3Click()
{
    const QString rate = m_text1->text();
    if (!NumberText::isNumber(rate.toStdString())) {
        msgBox(this, Form9Text::kNotANumber);
        return;
    }
    m_store.save(Key::Zeiritsu, rate);
    unload();
    emit rateChosen(rate);
}

void TaxRateDialog::command5Click()
{
    const QString text = m_text1->text();
    if (text.isEmpty()) {
        beep();
        return;
    }
    m_text1->setText(withoutLastCharacter(text));
}

void TaxRateDialog::command6Click()
{
    if (m_text1->text().contains(QLatin1Char('.'))) {
        beep();
        return;
    }
    m_text1->setText(m_text1->text() + QLatin1Char('.'));
}

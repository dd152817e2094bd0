#include "forms/MainWindow.h"

#include "core/NumberText.h"
#include "core/TaxCalc.h"
#include "forms/BillForm.h"
#include "forms/MiniCalculator.h"
#include "forms/NumberPad.h"
#include "forms/Program.h"
#include "forms/TaxRateDialog.h"
#include "toolkit/Accessible.h"
#include "toolkit/Announce.h"
#include "toolkit/Beep.h"
#include "toolkit/MessageBox.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QPointer>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>

#include <utility>

using namespace toolkit;

// What the direction options write: the two field labels and the pad's prompt.
struct DirectionTexts {
    const char* price;
    const char* result;
    const char* prompt;
};

namespace {

// Rows in tab order: price, button, result, tax, then the two option groups.
constexpr ControlRow kLayout[] = {
    // name       idx kind           left   top  width height  caption
    {"Label1",    -1, Kind::Label,   {120,  120,  855, 255}, "税抜価格"},
    {"Text1",     -1, Kind::TextBox, {1080, 120, 1815, 270}},
    {"Command1",  -1, Kind::Button,  {1080, 480, 1815, 495}, "計算(&K)", kDefault},
    {"Label3",    -1, Kind::Label,   {120, 2520,  735, 255}, "税込価格"},
    {"Text2",     -1, Kind::TextBox, {1080, 2520, 1815, 270}, "", kLocked},
    {"Label6",    -1, Kind::Label,   {360, 2880,  375, 255}, "税金"},
    {"Text3",     -1, Kind::TextBox, {1080, 2880, 1815, 270}, "", kLocked},
    {"Frame1",    -1, Kind::Frame,   {120, 1080, 3135, 615}, "変換方法"},
    {"Option1",   -1, Kind::Option,  {120,  240, 1335, 255}, "税抜→税込", kSelected, "Frame1"},
    {"Option2",   -1, Kind::Option,  {1680, 240, 1215, 255}, "税込→税抜", kNone, "Frame1"},
    {"Frame2",    -1, Kind::Frame,   {120, 1800, 3135, 615}, "計算方法"},
    {"Option3",   -1, Kind::Option,  {120,  240, 1215, 255}, "四捨五入", kSelected, "Frame2"},
    {"Option4",   -1, Kind::Option,  {1680, 240, 1215, 255}, "切り捨て", kNone, "Frame2"},
    {"Label8",    -1, Kind::Label,   {360, 3240,   15, 180}, "", kAutoSize},
};

constexpr MenuRow kMenus[] = {
    {0, "sosa", "操作(&S)"},
    {1, "keisan", "計算(&K)", "Ctrl+K"},
    {1, "miniden", "新･ミニ電卓(&M)", "Ctrl+M"},
    {1, "sujinyu", "数字入力盤(&S)", "Ctrl+S"},
    {1, "meisai", "明細計算(&R)", "Ctrl+R"},
    {1, "haihun", "-"},
    {1, "end", "終了(&E)", "Ctrl+E"},
    {0, "settei", "設定(&T)"},
    {1, "zeiritsu", "税率設定(&Z)", "Ctrl+Z"},
    {1, "jidokin", "自動金額記憶をする(&J)", "Ctrl+J", true},
    {0, "helps", "ヘルプ(&H)"},
    {1, "help", "トピックの検索(&H)", "F1"},
    {1, "haihun2", "-"},
    {1, "version", "バージョン情報(&A)"},
};

// The window's one message: the program's name, version, licence and home page.
namespace Form1Text {
constexpr MessageText kVersion{"%1\nバージョン %2\nCopyright (c) The Kalvena developers\nMIT ライセンス\n%3", kInformation,
                               "バージョン情報"};
} // namespace Form1Text

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

constexpr DirectionTexts kZeinukiTexts{"税抜価格", "税込価格", "税抜価格の入力"};
constexpr DirectionTexts kZeikomiTexts{"税込価格", "税抜価格", "税込価格の入力"};

// The remembered amounts' default "\0" is a backslash that Japanese fonts drew as the yen
// sign; show it as the zero yen it means.
QString restoredAmount(const QString& stored)
{
    return stored == QLatin1String(SettingValue::kNoAmount) ? fromStd(*NumberText::formatCurrency("0"))
                                                           : stored;
}

} // namespace

MainWindow::MainWindow()
    : Form(nullptr,
           Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint,
           3345, 3480, kMenuBar)
{
    setWindowTitle(QString::fromLatin1(program::kName));
    setWindowIcon(program::icon());
    build(this, kLayout);
    buildMenus(kMenus);

    m_text1 = toolkit::find<TextBox>(this, "Text1");
    m_text2 = toolkit::find<TextBox>(this, "Text2");
    m_text3 = toolkit::find<TextBox>(this, "Text3");
    m_label1 = toolkit::find<Label>(this, "Label1");
    m_label3 = toolkit::find<Label>(this, "Label3");
    m_label8 = toolkit::find<Label>(this, "Label8");
    m_option1 = toolkit::find<QRadioButton>(this, "Option1");
    m_option2 = toolkit::find<QRadioButton>(this, "Option2");
    m_option3 = toolkit::find<QRadioButton>(this, "Option3");
    m_option4 = toolkit::find<QRadioButton>(this, "Option4");
    m_jidokin = toolkit::find<QAction>(this, "jidokin");
    m_help = new HelpService(this, QString::fromLatin1(program::kHelpFile));
    m_help->setObjectName(QStringLiteral("CommonDialog2"));

    // The result blue and the tax red, in shades that read on the field in light and dark themes.
    m_text2->setTextHue(QColor(0, 0, 255));
    m_text3->setTextHue(QColor(255, 0, 0));

    m_text1->keyPress = [this](QChar c) { return text1KeyPress(c); };
    connect(m_text1, &QLineEdit::textChanged, this, &MainWindow::text1Change);
    connect(m_text1, &TextBox::doubleClicked, this, &MainWindow::text1DblClick);
    for (TextBox* text : {m_text1, m_text2, m_text3})
        connect(text, &TextBox::clicked, text, &QLineEdit::selectAll);

    connect(toolkit::find<QPushButton>(this, "Command1"), &QPushButton::clicked, this, &MainWindow::calculate);
    auto onSelected = [this](QRadioButton* option, void (MainWindow::*rule)()) {
        connect(option, &QRadioButton::toggled, this, [this, rule](bool on) {
            if (on)
                (this->*rule)();
        });
    };
    onSelected(m_option1, &MainWindow::option1Click);
    onSelected(m_option2, &MainWindow::option2Click);
    onSelected(m_option3, &MainWindow::option3Click);
    onSelected(m_option4, &MainWindow::option4Click);
    for (QRadioButton* option : {m_option1, m_option2, m_option3, m_option4})
        connect(option, &QRadioButton::clicked, this, &MainWindow::optionChosen);

    auto onMenu = [this](const char* name, auto handler) {
        connect(toolkit::find<QAction>(this, name), &QAction::triggered, this, handler);
    };
    onMenu("keisan", [this] { calculate(); });
    onMenu("miniden", [] { Instance<MiniCalculator>::get().showRaised(); });
    onMenu("sujinyu", [] { Instance<NumberPad>::get().showRaised(); });
    onMenu("meisai", [] { Instance<BillForm>::get().showRaised(); });
    onMenu("end", [this] {
        // A bill that cannot be kept holds the end, as it holds its own window's close.
        if (BillForm* bill = Instance<BillForm>::existing(); bill && !bill->isUnloaded() && !bill->mayClose())
            return;
        unload();
        end();
    });
    onMenu("zeiritsu", [] { Instance<TaxRateDialog>::get().showModal(); });
    onMenu("jidokin", [this] { toggleAmountMemory(); });
    onMenu("help", [this] { m_help->showTopics(); });
    onMenu("version", [this] {
        msgBox(this, Form1Text::kVersion,
               {QLatin1String(program::kName), QLatin1String(program::kVersion), QLatin1String(program::kHomePage)});
    });
    connectWindows();
}

void MainWindow::connectWindows()
{
    // Also for a window created otherwise than from the menus. One created after this main
    // window has gone is tied to nothing and has nothing beside it: the bill window centres
    // itself on the screen, the pad and the mini calculator open where the system puts them.
    const QPointer<MainWindow> self(this);
    const auto main = [self]() -> MainWindow* { return self && !self->isUnloaded() ? self.data() : nullptr; };
    const auto surroundings = [main] { return main() ? main()->sideWindowSurroundings() : Surroundings{}; };
    Instance<NumberPad>::onCreated([main, surroundings](NumberPad& pad) {
        pad.setSurroundings(surroundings);
        MainWindow* form = main();
        if (!form)
            return;
        pad.setOwner(form);
        // The prompt of the direction shown, so that the two always agree, also with a
        // hand-edited "Henkan" or one another instance has changed since.
        pad.setPrompt(form->padPrompt());
        connect(&pad, &NumberPad::digitPressed, form, &MainWindow::typeDigit);
        connect(&pad, &NumberPad::erasePressed, form, [form, &pad] { form->eraseDigit(&pad); });
        connect(&pad, &NumberPad::clearPressed, form, [form, &pad] { form->clearPrice(&pad); });
        connect(&pad, &NumberPad::calculatePressed, form, &MainWindow::calculate);
        connect(form, &MainWindow::padPromptChanged, &pad, &NumberPad::setPrompt);
    });
    Instance<TaxRateDialog>::onCreated([main](TaxRateDialog& dialog) {
        if (MainWindow* form = main()) {
            dialog.setOwner(form);
            connect(&dialog, &TaxRateDialog::rateChosen, form, &MainWindow::rateChosen);
        }
    });
    Instance<MiniCalculator>::onCreated([surroundings](MiniCalculator& calc) { calc.setSurroundings(surroundings); });
    Instance<BillForm>::onCreated([surroundings](BillForm& bill) { bill.setSurroundings(surroundings); });
}

Surroundings MainWindow::sideWindowSurroundings() const
{
    Surroundings around;
    around.main = outerRect();
    if (const QScreen* own = screen())
        around.screenArea = own->availableGeometry();
    for (const Form* side : {static_cast<const Form*>(Instance<NumberPad>::existing()),
                             static_cast<const Form*>(Instance<MiniCalculator>::existing())})
        if (side && side->isVisible())
            around.open << side->outerRect();
    return around;
}

void MainWindow::load()
{
    m_loading = true;
    const auto loaded = qScopeGuard([this] { m_loading = false; });
    // Every step is guarded: a value that does not convert is skipped.
    const auto top = NumberText::toSmallInt(
        m_store.read(Key::Tp, screenHeight() / 2 - outerHeight() / 2).toStdString());
    const auto left = NumberText::toSmallInt(
        m_store.read(Key::Lf, screenWidth() / 2 - outerWidth() / 2).toStdString());
    setOuterTop(top.value_or(0));
    setOuterLeft(left.value_or(0));

    // Selecting an option that is already selected runs no click rule; the layout's captions
    // are those of the preselected options, so labels and settings agree either way.
    if (m_store.read(Key::Henkan) != QLatin1String(SettingValue::kZeikomi))
        m_option1->setChecked(true);
    else
        m_option2->setChecked(true);
    if (SettingValue::rounding(m_store.read(Key::Keisan)) == Rounding::Shishagonyu)
        m_option3->setChecked(true);
    else
        m_option4->setChecked(true);

    setRateLine(m_store.read(Key::Zeiritsu));

    const auto flag = NumberText::toSmallInt(m_store.read(Key::Jidokin).toStdString());
    if (flag.value_or(0) == 0) {
        m_jidokin->setChecked(false);
        return;
    }
    m_jidokin->setChecked(true);
    restoreAmounts();
}

void MainWindow::saveChoice(Key key, const QString& value)
{
    if (m_loading) {
        m_loadSaves.append({key, value});
        return;
    }
    saveLoadChoices(); // first, so that the newer choice is the one that stays
    m_store.save(key, value);
}

void MainWindow::saveLoadChoices()
{
    for (const auto& [key, value] : std::exchange(m_loadSaves, {}))
        m_store.save(key, value);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (BillForm* bill = Instance<BillForm>::existing(); bill && !bill->isUnloaded() && !bill->mayClose()) {
        event->ignore();
        return;
    }
    Form::closeEvent(event);
}

void MainWindow::unloadHandler()
{
    saveLoadChoices();
    savePlaces();
    end();
}

void MainWindow::savePlaces()
{
    // Where the program cannot know its windows' places (Wayland), the ones saved on X11 stay.
    if (placesWindows()) {
        m_store.save(Key::Tp, fromStd(NumberText::shortToText(outerTop())));
        m_store.save(Key::Lf, fromStd(NumberText::shortToText(outerLeft())));
    }
    if (BillForm* bill = Instance<BillForm>::existing())
        bill->savePlace();
}

bool MainWindow::calculate()
{
    // The rate is read afresh, and the rate line shows the very rate used: another instance
    // may have stored a new one.
    const QString rate = m_store.read(Key::Zeiritsu);
    setRateLine(rate);
    const auto result = TaxCalc::calculate(
        m_text1->text().toStdString(), rate.toStdString(),
        m_option1->isChecked() ? TaxCalc::Direction::Zeinuki : TaxCalc::Direction::Zeikomi,
        m_option3->isChecked() ? Rounding::Shishagonyu : Rounding::Kirisute);
    if (result.outcome == TaxCalc::Outcome::CannotCompute)
        beep();
    if (result.outcome != TaxCalc::Outcome::Done)
        return false;
    setAmounts(fromStd(result.texts.price), fromStd(result.texts.converted), fromStd(result.texts.tax));
    // A screen reader hears the new results where the focus stays (the price field, the button,
    // the pad): "税込価格 ¥1,050、税金 ¥50".
    announce(this, QStringLiteral("%1 %2、%3 %4")
                       .arg(m_text2->accessibleName(), m_text2->text(), m_text3->accessibleName(), m_text3->text()));
    if (amountMemoryOn())
        m_store.saveAmounts(m_text1->text(), m_text2->text(), m_text3->text());
    return true;
}

void MainWindow::setRateLine(const QString& rate)
{
    const QString caption = QStringLiteral("現在の税率は、") + rate + QStringLiteral("%です。");
    if (m_label8->text() == caption)
        return;
    m_label8->setCaption(caption);
    // Centred on the client area the label lives in; the frame's width would push it off.
    m_label8->move(client()->width() / 2 - m_label8->width() / 2, m_label8->y());
}

void MainWindow::rateChosen(const QString& rate)
{
    setRateLine(rate);
    optionChosen(); // reads the stored rate afresh, so the line and the figures agree
}

QString MainWindow::padPrompt() const
{
    return QString::fromUtf8((m_option1->isChecked() ? kZeinukiTexts : kZeikomiTexts).prompt);
}

void MainWindow::typeDigit(const QString& digit) { m_text1->setText(m_text1->text() + digit); }

void MainWindow::eraseDigit(QWidget* heardIn)
{
    if (m_text1->text().isEmpty()) {
        beep();
        return;
    }
    m_text1->setText(withoutLastCharacter(m_text1->text()));
    sayPrice(heardIn);
}

void MainWindow::clearPrice(QWidget* heardIn)
{
    m_text1->clear();
    sayPrice(heardIn);
}

void MainWindow::sayPrice(QWidget* heardIn)
{
    announce(heardIn, m_text1->accessibleName() + QLatin1Char(' ') +
                          (m_text1->text().isEmpty() ? QStringLiteral("空") : m_text1->text()));
}

bool MainWindow::event(QEvent* event)
{
    // The choices the load handler wrote back are saved once the window is first drawn: a save
    // waits for the disk, which would keep the window from the screen at every start.
    if (event->type() == QEvent::Paint && !m_loadSaves.isEmpty())
        QTimer::singleShot(0, this, &MainWindow::saveLoadChoices);
    if (event->type() == QEvent::WindowActivate)
        setRateLine(m_store.read(Key::Zeiritsu));
    return Form::event(event);
}

void MainWindow::optionChosen()
{
    // The results always belong to the choices shown beside them.
    if (!NumberText::isNumber(m_text1->text().toStdString()) || !calculate()) {
        m_text2->clear();
        m_text3->clear();
    }
}

bool MainWindow::text1KeyPress(QChar c)
{
    // Whole yen only: digits and control keys (backspace, Enter) pass.
    return c.unicode() < 32 || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

void MainWindow::text1Change()
{
    if (m_text1->text() == QLatin1String("0"))
        m_text1->clear();
}

void MainWindow::text1DblClick() { m_text1->clear(); }

void MainWindow::setDirectionLabels(const DirectionTexts& texts)
{
    const QString price = QString::fromUtf8(texts.price);
    const QString result = QString::fromUtf8(texts.result);
    m_label1->setCaption(price);
    m_label3->setCaption(result);
    m_text1->setAccessibleName(price);
    m_text2->setAccessibleName(result);
    // A pad not yet created takes its prompt from the selected option when it is.
    emit padPromptChanged(QString::fromUtf8(texts.prompt));
}

void MainWindow::option1Click()
{
    setDirectionLabels(kZeinukiTexts);
    saveChoice(Key::Henkan, QLatin1String(SettingValue::kZeinuki));
}

void MainWindow::option2Click()
{
    setDirectionLabels(kZeikomiTexts);
    saveChoice(Key::Henkan, QLatin1String(SettingValue::kZeikomi));
}

void MainWindow::option3Click() { saveChoice(Key::Keisan, SettingValue::keisan(Rounding::Shishagonyu)); }

void MainWindow::option4Click() { saveChoice(Key::Keisan, SettingValue::keisan(Rounding::Kirisute)); }

bool MainWindow::amountMemoryOn() const { return m_jidokin->isChecked(); }

void MainWindow::toggleAmountMemory()
{
    // Decided by the stored flag, not the check mark; a flag that does not read as a number
    // counts as off, so the command switches the memory on.
    const auto flag = NumberText::toSmallInt(m_store.read(Key::Jidokin).toStdString());
    if (flag.value_or(0) != 1) {
        m_jidokin->setChecked(true);
        restoreAmounts();
        m_store.save(Key::Jidokin, QLatin1String(SettingValue::kOn));
    } else {
        m_jidokin->setChecked(false);
        setAmounts(QString(), QString(), QString());
        m_store.save(Key::Jidokin, QLatin1String(SettingValue::kOff));
    }
}

void MainWindow::setAmounts(const QString& text1, const QString& text2, const QString& text3)
{
    m_text1->setText(text1);
    m_text2->setText(text2);
    m_text3->setText(text3);
}

void MainWindow::restoreAmounts()
{
    setAmounts(restoredAmount(m_store.read(Key::Text1)), restoredAmount(m_store.read(Key::Text2)),
               restoredAmount(m_store.read(Key::Text3)));
}

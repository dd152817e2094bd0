#include "BillForm.h"

#include "Announce.h"
#include "Beep.h"
#include "BillCsv.h"
#include "BillStore.h"
#include "BillSummary.h"
#include "BillTable.h"
#include "Clipboard.h"
#include "FileDialog.h"
#include "Form1.h"
#include "InvoiceOutput.h"
#include "MessageBox.h"
#include "NumberText.h"
#include "Program.h"
#include "RegisterForm.h"
#include "TaxRate.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QRadioButton>
#include <QSaveFile>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

using namespace toolkit;
using BillCalc::Category;
using BillCalc::Prices;
using BillCalc::Rounding;

namespace {

// The window's texts, in one place: its messages (all under the title "エラー"), its questions,
// the notes it shows about a file opened and what it tells a screen reader. Constants of plain
// characters: nothing is built before the window opens.
namespace BillFormText {
constexpr char kCaption[] = "明細計算";
constexpr char kTitle[] = "エラー";
constexpr MessageText kAboveLimit{TaxRate::kAboveLimitMessage, kExclamation, kTitle};
constexpr MessageText kNotANumber{"数字を入力してください。", kExclamation, kTitle};
constexpr MessageText kKeptBillUnreadable{"保存されていた明細を読めませんでした。\nファイルはそのまま残してあります。\n%1\n"
                                          "新しい明細で始めます。この明細は保存されません。",
                                          kExclamation, kTitle};
constexpr MessageText kKeptBillMovedAside{"保存されていた明細を読めませんでした。\n元のファイルは次の名前で残してあります。\n%1\n"
                                          "新しい明細で始めます。",
                                          kExclamation, kTitle};
constexpr MessageText kCannotSaveBill{"明細を保存できません。\n%1", kExclamation, kTitle};
constexpr MessageText kCannotOpen{"「%1」を開けません。", kExclamation, kTitle};
constexpr MessageText kNotABill{"「%1」は明細の CSV ファイルとして読めません。\n%2 行目: %3。", kExclamation, kTitle};
constexpr MessageText kCannotSave{"「%1」に保存できません。", kExclamation, kTitle};
// Questions, under the window's caption or the dialog's.
constexpr char kKeepQuestion[] = "この明細の変更はファイルに保存されていません。\n保存しますか?";
constexpr const char* kSaveDiscardCancel[] = {"保存(&S)", "保存しない(&N)", "キャンセル"};
constexpr char kReplaceQuestion[] = "「%1」は既にあります。\n置き換えますか?";
constexpr const char* kYesNo[] = {"はい(&Y)", "いいえ(&N)"};
// The file dialogs.
constexpr char kOpenCaption[] = "CSV ファイルを開く";
constexpr char kSaveCaption[] = "名前を付けて保存";
constexpr char kSuggestedName[] = "明細.csv";
constexpr char kCsvFilter[] = "CSV ファイル (*.csv);;すべてのファイル (*)";
// Notes in the window after a file is read; lines under the summary; the spoken total.
constexpr char kRates[] = "標準 %1%、軽減 %2%";
constexpr char kRatesDiffer[] = "この明細は %1 で作られています。設定の税率（%2）とは違います。";
constexpr char kNoRates[] = "ファイルに税率がありません。いまの税率（%1）で計算しています。";
constexpr char kShiftJis[] = "Shift_JIS のファイルとして読みました。保存は UTF-8 になります。";
constexpr char kLeftOut[] = "計算から除いた行: %1 行（赤い欄が数として読めません）";
constexpr char kTotal[] = "合計 税込 %1、消費税 %2";
// Not a message: the tip of a rate field marked as refused while the message is shown.
constexpr char kRateMarked[] = "数として読めないか、0 から 500 の範囲の外です。";
} // namespace BillFormText

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

template <std::size_t n>
QStringList buttons(const char* const (&captions)[n])
{
    QStringList list;
    for (const char* caption : captions)
        list << text(caption);
    return list;
}

QString ratesText(const BillModel::Rates& r)
{
    return text(BillFormText::kRates).arg(QString::fromStdString(r[0]), QString::fromStdString(r[1]));
}

QString problemText(BillCsv::Problem problem)
{
    switch (problem) {
    case BillCsv::Problem::NotUtf8:
        return QStringLiteral("文字コードが UTF-8 ではありません");
    case BillCsv::Problem::UnclosedQuote:
        return QStringLiteral("引用符が閉じていません");
    case BillCsv::Problem::TextAfterQuote:
        return QStringLiteral("引用符の後に余分な文字があります");
    case BillCsv::Problem::NoHeader:
        return QStringLiteral("見出しの行に「単価」がありません");
    case BillCsv::Problem::UnknownRate:
        return QStringLiteral("税率が読めません");
    case BillCsv::Problem::UnknownOption:
        return QStringLiteral("価格または端数処理の指定が読めません");
    case BillCsv::Problem::None:
        break;
    }
    return QString();
}

constexpr MenuRow kMenus[] = {
    {0, "fairu", "ファイル(&F)"},
    {1, "shinki", "新しい明細(&N)", "Ctrl+N"},
    {1, "hiraku", "開く(&O)...", "Ctrl+O"},
    {1, "uwagaki", "上書き保存(&S)", "Ctrl+S"},
    {1, "betsumei", "名前を付けて保存(&A)...", "Ctrl+Shift+S"},
    {1, "haihun", "-"},
    {1, "insatsupurebyu", "印刷プレビュー(&V)..."},
    {1, "insatsu", "印刷(&P)...", "Ctrl+P"},
    {1, "pdfhozon", "PDF として保存(&D)..."},
    {1, "shoruisettei", "書類の設定(&T)..."},
    {1, "hakkoshasettei", "発行者の設定(&I)..."},
    {1, "hakkozumi", "発行済み書類(&R)...", "Ctrl+Shift+R"},
    {1, "haihun5", "-"},
    {1, "tojiru", "閉じる(&X)", "Ctrl+W"},
    {0, "henshu", "編集(&E)"},
    {1, "modosu", "元に戻す(&U)", "Ctrl+Z"},
    {1, "yarinaoshi", "やり直し(&R)", "Ctrl+Y"},
    {1, "haihun2", "-"},
    {1, "kiritori", "切り取り(&T)", "Ctrl+X"},
    {1, "fukusha", "コピー(&C)", "Ctrl+C"},
    {1, "haritsuke", "貼り付け(&P)", "Ctrl+V"},
    {1, "haihun3", "-"},
    {1, "gyosonyu", "行を挿入(&I)", "Ctrl+I"},
    {1, "gyosakujo", "行を削除(&D)", "Ctrl+D"},
    {1, "haihun4", "-"},
    {1, "kopi", "クリップボードにコピー(&B)", "Ctrl+Shift+C"},
    {0, "helps", "ヘルプ(&H)"},
    {1, "help", "トピックの検索(&H)", "F1"},
};

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

// Where the keyboard was before a dialog or a message box, given back when it has closed: the
// window active again, the same control focused. A cell's editor is closed by then, so its
// table takes the focus, at the cell it left.
class FocusBack {
public:
    // `to`, when given, instead of the control that has the focus now.
    FocusBack(QWidget* window, QWidget* fallback, QWidget* to = nullptr) : m_window(window), m_fallback(fallback)
    {
        QWidget* focus = to ? to : QApplication::focusWidget();
        m_focus = focus && focus->window() == window ? focus : fallback;
    }
    ~FocusBack()
    {
        if (!m_window || !m_window->isVisible())
            return;
        m_window->raise();
        m_window->activateWindow();
        QApplication::setActiveWindow(m_window);
        QWidget* to = m_focus && m_focus->isVisible() ? m_focus.data() : m_fallback.data();
        if (to)
            to->setFocus(Qt::OtherFocusReason);
    }
    FocusBack(const FocusBack&) = delete;
    FocusBack& operator=(const FocusBack&) = delete;

private:
    QPointer<QWidget> m_window, m_fallback, m_focus;
};

void mark(QWidget* field, bool on)
{
    QPalette palette = field->palette();
    const QPalette normal = QApplication::palette(field);
    palette.setColor(QPalette::Base, on ? QColor(255, 200, 200) : normal.color(QPalette::Base));
    palette.setColor(QPalette::Text, on ? QColor(Qt::black) : normal.color(QPalette::Text)); // dark themes too
    field->setPalette(palette);
    field->setToolTip(on ? text(BillFormText::kRateMarked) : QString());
}

} // namespace

BillForm::BillForm()
    : Form(nullptr,
           Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
               Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint,
           0, 0, kMenuBar | kSizable),
      m_model(new BillModel(this)), m_summary(new BillSummaryModel(this))
{
    setWindowTitle(text(BillFormText::kCaption));
    setWindowIcon(program::icon());
    buildLayout();
    buildMenus(kMenus);
    buildActions();
    m_help = new HelpService(this, QString::fromLatin1(program::kHelpFile));

    connect(m_model, &BillModel::changed, this, &BillForm::billChanged);
    connect(m_model, &BillModel::optionsChanged, this, &BillForm::showOptions);
    connect(m_model, &BillModel::ratesChanged, this, &BillForm::showRates);
    connect(m_model, &BillModel::rateApplied, this, [this](Category category, const QString& text) {
        m_store.save(category == Category::Hyojun ? Key::HyojunZeiritsu : Key::KeigenZeiritsu, text);
    });
    connect(m_model->undoStack(), &QUndoStack::cleanChanged, this, &BillForm::showTitle);
    // Closing the window, or the program's end, which closes it without its handlers.
    connect(this, &Form::unloaded, this, [this] {
        m_grid1->commitEditing();
        savePlace();
        if (!m_loading)
            m_bills.compact(m_model->bill());
    });
}

void BillForm::buildLayout()
{
    // The client area follows the window instead of keeping a fixed size.
    client()->setMinimumSize(0, 0);
    client()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    layout()->setAlignment(client(), Qt::Alignment());

    m_grid1 = new BillTable(m_model, client());
    m_grid1->setObjectName(QStringLiteral("Grid1"));

    m_note = new QLabel(client());
    m_note->setObjectName(QStringLiteral("Note"));
    m_note->setWordWrap(true);
    m_note->hide();

    auto* frame1 = new QGroupBox(QStringLiteral("価格"), client());
    frame1->setObjectName(QStringLiteral("Frame1"));
    auto* frame2 = new QGroupBox(QStringLiteral("端数処理"), client());
    frame2->setObjectName(QStringLiteral("Frame2"));
    const char* const captions[5] = {"税抜（外税）", "税込（内税）", "切り捨て", "四捨五入", "切り上げ"};
    auto* prices = new QHBoxLayout(frame1);
    auto* rounding = new QHBoxLayout(frame2);
    for (int i = 0; i < 5; ++i) {
        m_options[i] = new QRadioButton(QString::fromUtf8(captions[i]), i < 2 ? frame1 : frame2);
        m_options[i]->setObjectName(QStringLiteral("Option%1").arg(i + 1));
        (i < 2 ? prices : rounding)->addWidget(m_options[i]);
        connect(m_options[i], &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                optionClick();
        });
    }
    m_options[0]->setChecked(true);
    m_options[2]->setChecked(true);
    auto* options = new QHBoxLayout;
    options->addWidget(frame1);
    options->addWidget(frame2);
    options->addStretch();

    auto* rates = new QHBoxLayout;
    const char* const rateCaptions[2] = {"標準税率(&S)", "軽減税率(&K)"};
    const char* const rateNames[2] = {"標準税率", "軽減税率"};
    for (int i = 0; i < 2; ++i) {
        auto* label = new QLabel(QString::fromUtf8(rateCaptions[i]), client());
        auto* box = new TextBox(client());
        box->setObjectName(QStringLiteral("Text%1").arg(i + 1));
        box->setAccessibleName(QString::fromUtf8(rateNames[i]));
        box->setAlignment(Qt::AlignRight);
        box->setMaximumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("500.000")) + 16);
        label->setBuddy(box);
        m_rates[i] = box;
        rates->addWidget(label);
        rates->addWidget(box);
        rates->addWidget(new QLabel(QStringLiteral("%"), client()));
        rates->addSpacing(box->fontMetrics().height());
        const Category category = i == 0 ? Category::Hyojun : Category::Keigen;
        box->keyPress = [this, box](QChar c) { return rateKeyPress(box, c); };
        connect(box, &QLineEdit::editingFinished, this, [this, category] { rateCommit(category); });
        connect(box, &TextBox::clicked, box, &QLineEdit::selectAll);
        box->installEventFilter(this);
    }
    rates->addStretch();

    m_summaryView = new BillSummaryView(m_summary, client());
    m_summaryView->setObjectName(QStringLiteral("Summary"));

    m_leftOut = new QLabel(client());
    m_leftOut->setObjectName(QStringLiteral("Label9"));

    auto* column = new QVBoxLayout(client());
    column->addWidget(m_grid1, 1);
    column->addWidget(m_note);
    column->addLayout(options);
    column->addLayout(rates);
    column->addWidget(m_summaryView);
    column->addWidget(m_leftOut);

    // The table, the options, the rates, the summary.
    QWidget::setTabOrder(m_grid1, m_options[0]);
    QWidget::setTabOrder(m_options[0], m_options[1]);
    QWidget::setTabOrder(m_options[1], m_options[2]);
    QWidget::setTabOrder(m_options[2], m_options[3]);
    QWidget::setTabOrder(m_options[3], m_options[4]);
    QWidget::setTabOrder(m_options[4], m_rates[0]);
    QWidget::setTabOrder(m_rates[0], m_rates[1]);
    QWidget::setTabOrder(m_rates[1], m_summaryView);
}

void BillForm::buildActions()
{
    QUndoStack* undo = m_model->undoStack();
    auto onMenu = [this](const char* name, auto handler) {
        connect(toolkit::find<QAction>(this, name), &QAction::triggered, this, [this, handler] {
            // What the fields show is what the command works on: a cell being edited and a rate
            // typed but not yet confirmed by Enter are taken first.
            m_grid1->commitEditing();
            for (Category category : {Category::Hyojun, Category::Keigen})
                if (m_rates[category == Category::Hyojun ? 0 : 1]->text() != fromStd(m_model->bill().rateText(category)))
                    rateCommit(category);
            handler();
        });
    };
    onMenu("shinki", [this] { shinkiClick(); });
    onMenu("hiraku", [this] { hirakuClick(); });
    onMenu("uwagaki", [this] { uwagakiClick(); });
    onMenu("betsumei", [this] { saveAs(); });
    onMenu("tojiru", [this] { unload(); });
    onMenu("modosu", [undo] { undo->undo(); });
    onMenu("yarinaoshi", [undo] { undo->redo(); });
    onMenu("kiritori", [this] { kiritoriClick(); });
    onMenu("fukusha", [this] { fukushaClick(); });
    onMenu("haritsuke", [this] { haritsukeClick(); });
    onMenu("gyosonyu", [this] { m_model->insertLine(m_grid1->current().row()); });
    onMenu("gyosakujo", [this] { m_model->removeLine(m_grid1->current().row()); });
    onMenu("kopi", [this] { kopiClick(); });
    onMenu("help", [this] { helpClick(); });
    // The bill's documents: printed, previewed, saved as PDF (InvoiceOutput).
    auto* invoice = new InvoiceOutput(this, [this]() -> const BillCalc::Bill& { return m_model->bill(); });
    onMenu("insatsupurebyu", [invoice] { invoice->preview(); });
    onMenu("insatsu", [invoice] { invoice->print(); });
    onMenu("pdfhozon", [invoice] { invoice->savePdf(); });
    onMenu("shoruisettei", [invoice] { invoice->editDocument(); });
    onMenu("hakkoshasettei", [invoice] { invoice->editIssuer(); });
    onMenu("hakkozumi", [this, invoice] { showRegister(invoice); });
    auto* modosu = toolkit::find<QAction>(this, "modosu");
    auto* yarinaoshi = toolkit::find<QAction>(this, "yarinaoshi");
    yarinaoshi->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Y")), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))});
    toolkit::find<QAction>(this, "gyosakujo")
        ->setShortcuts({QKeySequence(QStringLiteral("Ctrl+D")), QKeySequence(QStringLiteral("Ctrl+Delete"))});
    modosu->setEnabled(false);
    yarinaoshi->setEnabled(false);
    connect(undo, &QUndoStack::canUndoChanged, modosu, &QAction::setEnabled);
    connect(undo, &QUndoStack::canRedoChanged, yarinaoshi, &QAction::setEnabled);

    // The table's context menu: the edit commands.
    for (const char* name : {"kiritori", "fukusha", "haritsuke", "-", "gyosonyu", "gyosakujo", "-", "modosu",
                             "yarinaoshi"}) {
        if (qstrcmp(name, "-") == 0) {
            auto* separator = new QAction(m_grid1);
            separator->setSeparator(true);
            m_grid1->addAction(separator);
        } else {
            m_grid1->addAction(toolkit::find<QAction>(this, name));
        }
    }
}

void BillForm::load()
{
    // Size, each value on its own: one that does not read is skipped.
    QSize size = sizeHint() + QSize(0, 8 * m_grid1->verticalHeader()->defaultSectionSize());
    if (const auto width = NumberText::toSmallInt(m_store.read(Key::MeisaiWd).toStdString()))
        size.setWidth(toPixels(*width));
    if (const auto height = NumberText::toSmallInt(m_store.read(Key::MeisaiHt).toStdString()))
        size.setHeight(toPixels(*height));
    // Within the screen, with room for a frame and a caption that are not known before the
    // window is shown.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    resize(size.expandedTo(minimumSizeHint()));
    place();

    // A stored rate that does not read, or is out of range, leaves the default in use.
    restoreBill();
    billChanged();
    m_loading = false;
    m_grid1->setFocus();
    m_grid1->setCurrentIndex(m_model->index(0, BillModel::kHinmei));
}

void BillForm::place()
{
    // Where the user left it; the first time beside the main window, as the other tools.
    const auto top = NumberText::toSmallInt(m_store.read(Key::MeisaiTp).toStdString());
    const auto left = NumberText::toSmallInt(m_store.read(Key::MeisaiLf).toStdString());
    const Form1* main = Instance<Form1>::existing();
    if (top && left) {
        setOuterTop(*top);
        setOuterLeft(*left);
    } else if (main) {
        setOuterTop(main->outerTop());
        setOuterLeft(main->outerLeft() + main->outerWidth());
    } else {
        setOuterTop(screenHeight() / 2 - toTwips(height()) / 2);
        setOuterLeft(screenWidth() / 2 - toTwips(width()) / 2);
    }
}

bool BillForm::eventFilter(QObject* watched, QEvent* event)
{
    // The rate fields keep the editing keys of a line edit, which the window's menu would
    // otherwise take; Ctrl+Z undoes the typing in the field while there is typing to undo,
    // then the bill's changes, the rates' among them, as anywhere in the window.
    if (event->type() == QEvent::ShortcutOverride && (watched == m_rates[0] || watched == m_rates[1])) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* box = static_cast<QLineEdit*>(watched);
        bool fieldTakes = false;
        if (key->matches(QKeySequence::Undo))
            fieldTakes = box->isUndoAvailable();
        else if (key->matches(QKeySequence::Redo))
            fieldTakes = box->isRedoAvailable();
        else if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
                 key->matches(QKeySequence::Paste) || key->matches(QKeySequence::SelectAll))
            fieldTakes = true;
        else
            return Form::eventFilter(watched, event);
        event->setAccepted(fieldTakes);
        return true;
    }
    return Form::eventFilter(watched, event);
}

void BillForm::savePlace()
{
    if (placesWindows()) {
        m_store.save(Key::MeisaiTp, fromStd(NumberText::shortToText(outerTop())));
        m_store.save(Key::MeisaiLf, fromStd(NumberText::shortToText(outerLeft())));
    }
    m_store.save(Key::MeisaiWd, fromStd(NumberText::shortToText(toTwips(width()))));
    m_store.save(Key::MeisaiHt, fromStd(NumberText::shortToText(toTwips(height()))));
}

BillModel::Rates BillForm::storedRates() const
{
    // A stored rate that does not read, or is out of range, leaves the default.
    BillCalc::Bill defaults;
    BillModel::Rates rates{defaults.rateText(Category::Hyojun), defaults.rateText(Category::Keigen)};
    const Key keys[] = {Key::HyojunZeiritsu, Key::KeigenZeiritsu};
    for (int i = 0; i < 2; ++i) {
        const std::string stored = m_store.read(keys[i]).toStdString();
        if (TaxRate::check(stored) == TaxRate::Check::Ok)
            rates[static_cast<std::size_t>(i)] = stored;
    }
    return rates;
}

void BillForm::restoreBill()
{
    const BillModel::Rates settings = storedRates();
    BillCalc::Bill atSettings; // what a bare number in 税率 is compared with
    atSettings.setRate(Category::Hyojun, settings[0]);
    atSettings.setRate(Category::Keigen, settings[1]);
    BillStore::Restored kept = m_bills.restore(atSettings);
    switch (kept.state) {
    case BillStore::Restored::State::Read: {
        const BillModel::Rates rates = BillCsv::ratesFor(kept.contents, atSettings);
        m_model->restore(std::move(kept.contents.lines), kept.contents.prices.value_or(Prices::Zeinuki),
                         kept.contents.rounding.value_or(Rounding::Kirisute), rates);
        if (m_model->rates() != settings)
            showNote(text(BillFormText::kRatesDiffer).arg(ratesText(m_model->rates()), ratesText(settings)));
        return;
    }
    case BillStore::Restored::State::MovedAside:
        tell(BillFormText::kKeptBillMovedAside, {kept.aside});
        break;
    case BillStore::Restored::State::SavingStopped:
        tell(BillFormText::kKeptBillUnreadable, {m_bills.fileName()});
        break;
    case BillStore::Restored::State::Missing:
        break;
    }
    m_model->restore({}, Prices::Zeinuki, Rounding::Kirisute, settings);
}

void BillForm::saveBill()
{
    if (m_loading)
        return;
    if (m_bills.save(m_model->bill()) != BillStore::Saved::Failed) {
        m_toldSaveFailed = false;
        return;
    }
    if (!m_toldSaveFailed) {
        m_toldSaveFailed = true;
        tell(BillFormText::kCannotSaveBill, {m_bills.fileName()});
    }
}

void BillForm::billChanged()
{
    const BillCalc::Summary summary = m_model->bill().summary();
    m_summary->update(m_model->bill(), summary);
    m_leftOut->setText(summary.leftOut == 0 ? QString() : text(BillFormText::kLeftOut).arg(summary.leftOut));
    showTitle();
    // Once an edit has changed what the bill comes to: the total, not all sixteen figures.
    const QString spoken = text(BillFormText::kTotal)
                               .arg(fromStd(summary.bill.after.currency()), fromStd(summary.bill.tax.currency()));
    if (spoken != m_spokenTotal && !m_loading)
        announce(this, spoken);
    m_spokenTotal = spoken;
    saveBill();
}

void BillForm::showTitle()
{
    // 明細計算 - receipt.csv, and a star while the bill has changes that are not in it.
    const QString name = m_model->fileName();
    QString title = text(BillFormText::kCaption);
    if (!name.isEmpty())
        title += QStringLiteral(" - ") + QFileInfo(name).fileName();
    if (m_model->unsaved())
        title += QStringLiteral(" *");
    if (title != windowTitle())
        setWindowTitle(title);
}

void BillForm::showRates()
{
    const BillModel::Rates rates = m_model->rates();
    for (int i = 0; i < 2; ++i) {
        // Only a field that does not show the rate is written: writing clears its own undo.
        if (m_rates[i]->text().toStdString() != rates[static_cast<std::size_t>(i)])
            m_rates[i]->setText(fromStd(rates[static_cast<std::size_t>(i)]));
        mark(m_rates[i], false);
    }
}

void BillForm::showOptions()
{
    m_showingOptions = true;
    const BillCalc::Bill& bill = m_model->bill();
    m_options[bill.prices() == Prices::Zeinuki ? 0 : 1]->setChecked(true);
    m_options[2 + static_cast<int>(bill.rounding())]->setChecked(true);
    m_showingOptions = false;
}

void BillForm::optionClick()
{
    if (m_showingOptions)
        return;
    const Prices prices = m_options[1]->isChecked() ? Prices::Zeikomi : Prices::Zeinuki;
    const Rounding rounding = m_options[3]->isChecked()   ? Rounding::Shishagonyu
                              : m_options[4]->isChecked() ? Rounding::Kiriage
                                                          : Rounding::Kirisute;
    m_model->setOptions(prices, rounding);
}

bool BillForm::rateKeyPress(TextBox* box, QChar c)
{
    // As in the rate dialog, full-width digits and point as well: a Japanese keyboard types them.
    const auto narrow = [](QChar k) -> char16_t {
        if (k >= QChar(0xFF10) && k <= QChar(0xFF19))
            return u'0' + (k.unicode() - 0xFF10);
        return k == QChar(0xFF0E) ? u'.' : k.unicode();
    };
    bool hasPoint = false;
    for (QChar k : box->text())
        hasPoint = hasPoint || narrow(k) == u'.';
    return TaxRate::acceptsKey(narrow(c), hasPoint);
}

void BillForm::rateCommit(Category category)
{
    if (m_committingRate)
        return;
    m_committingRate = true;
    TextBox* box = m_rates[category == Category::Hyojun ? 0 : 1];
    const QString typed = fromStd(NumberText::foldWidth(box->text().toStdString())); // １２ is 12
    const TaxRate::Check check = TaxRate::check(typed.toStdString());
    if (check == TaxRate::Check::Ok) {
        m_model->changeRate(category, typed);
    } else {
        // Refused as the rate dialog refuses; the field goes back to the rate in use, which
        // stays stored.
        mark(box, true);
        tell(check == TaxRate::Check::AboveLimit ? BillFormText::kAboveLimit : BillFormText::kNotANumber, {}, box);
    }
    box->setText(fromStd(m_model->bill().rateText(category)));
    mark(box, false);
    m_committingRate = false;
}

void BillForm::showNote(const QString& note)
{
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
    if (!note.isEmpty() && !m_loading)
        announce(this, note);
}

void BillForm::tell(const MessageText& message, const QStringList& values, QWidget* returnTo)
{
    FocusBack back(this, m_grid1, returnTo);
    msgBox(this, message, values);
}

bool BillForm::mayReplace()
{
    if (!m_model->unsaved())
        return true;
    int answer;
    {
        FocusBack back(this, m_grid1);
        answer = ask(this, text(BillFormText::kKeepQuestion), text(BillFormText::kCaption), buttons(BillFormText::kSaveDiscardCancel));
    }
    if (answer == 0)
        return m_model->fileName().isEmpty() ? saveAs() : writeFile(m_model->fileName());
    return answer == 1;
}

bool BillForm::writeFile(const QString& name)
{
    QSaveFile file(name);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray::fromStdString(BillCsv::write(m_model->bill(), BillCsv::Form::Csv)));
        if (file.commit()) {
            rememberFolder(name);
            m_model->savedAs(name);
            showTitle();
            return true;
        }
    }
    tell(BillFormText::kCannotSave, {name});
    return false;
}

bool BillForm::saveAs()
{
    QString name;
    {
        FocusBack back(this, m_grid1);
        const QString current = m_model->fileName();
        name = saveFileName(this, text(BillFormText::kSaveCaption),
                            current.isEmpty() ? text(BillFormText::kSuggestedName) : QFileInfo(current).fileName(),
                            text(BillFormText::kCsvFilter));
    }
    if (name.isEmpty())
        return false;
    if (QFileInfo(name).suffix().isEmpty()) {
        // The dialog asked about the name as typed; the one written is another.
        name += QStringLiteral(".csv");
        if (QFileInfo::exists(name)) {
            FocusBack back(this, m_grid1);
            const QString question = text(BillFormText::kReplaceQuestion).arg(QFileInfo(name).fileName());
            if (ask(this, question, text(BillFormText::kSaveCaption), buttons(BillFormText::kYesNo)) != 0)
                return false;
        }
    }
    return writeFile(name);
}

void BillForm::uwagakiClick()
{
    if (m_model->fileName().isEmpty())
        saveAs();
    else
        writeFile(m_model->fileName());
}

void BillForm::showRegister(InvoiceOutput* invoice)
{
    if (!m_register)
        m_register = new RegisterForm(
            [this, invoice](const DocumentRegister::Row& record) { startCorrection(invoice, record); }, this);
    else
        m_register->search();
    m_register->show();
    m_register->raise();
    m_register->activateWindow();
}

void BillForm::startCorrection(InvoiceOutput* invoice, const DocumentRegister::Row& record)
{
    raise();
    activateWindow();
    if (!mayReplace())
        return;
    BillCsv::Outcome read = BillCsv::read(record.bill.toStdString(), BillCsv::Form::Csv, m_model->bill());
    if (!read.contents) {
        tell(BillFormText::kNotABill, {QString::fromStdString(Invoice::numberText(record.number)),
                                       QString::number(read.line), problemText(read.problem)});
        return;
    }
    const BillModel::Rates rates = BillCsv::ratesFor(*read.contents, m_model->bill());
    m_model->replaceBill(std::move(read.contents->lines), read.contents->prices.value_or(m_model->bill().prices()),
                         read.contents->rounding.value_or(m_model->bill().rounding()), rates, QString());
    invoice->startCorrection(record);
    showNote(QStringLiteral("%1 %2 の訂正です。書類を印刷するか PDF として保存すると、訂正の記録になります。")
                 .arg(record.kind, QString::fromStdString(Invoice::numberText(record.number))));
}

void BillForm::shinkiClick()
{
    if (!mayReplace())
        return;
    m_model->replaceBill({}, m_model->bill().prices(), m_model->bill().rounding(), storedRates(), QString());
    showNote(QString());
}

void BillForm::hirakuClick()
{
    if (!mayReplace())
        return;
    QString name;
    {
        FocusBack back(this, m_grid1);
        name = openFileName(this, text(BillFormText::kOpenCaption), text(BillFormText::kCsvFilter));
    }
    if (name.isEmpty())
        return;
    const auto content = BillStore::readFile(name);
    if (!content) {
        tell(BillFormText::kCannotOpen, {name});
        return;
    }
    BillCsv::Outcome read = BillCsv::read(content->toStdString(), BillCsv::Form::Csv, m_model->bill());
    if (!read.contents) {
        tell(BillFormText::kNotABill, {name, QString::number(read.line), problemText(read.problem)});
        return;
    }
    rememberFolder(name);
    // The file's rates, never the settings' silently in their place.
    const BillModel::Rates rates = BillCsv::ratesFor(*read.contents, m_model->bill());
    const BillModel::Rates settings = storedRates();
    QStringList notes;
    if (!read.contents->standardRate && !read.contents->reducedRate)
        notes << text(BillFormText::kNoRates).arg(ratesText(rates));
    else if (rates != settings)
        notes << text(BillFormText::kRatesDiffer).arg(ratesText(rates), ratesText(settings));
    if (read.contents->encoding == BillCsv::Encoding::ShiftJis)
        notes << text(BillFormText::kShiftJis);
    m_model->replaceBill(std::move(read.contents->lines), read.contents->prices.value_or(m_model->bill().prices()),
                         read.contents->rounding.value_or(m_model->bill().rounding()), rates, name);
    showNote(notes.join(QLatin1Char('\n')));
}

void BillForm::kiritoriClick()
{
    const QModelIndex at = m_grid1->current();
    if (at.column() > BillModel::kSuryo || m_summaryView->hasFocus()) {
        beep(); // a rate is chosen, an amount computed: nothing to cut
        return;
    }
    setClipboardText(at.data().toString());
    m_model->setData(at, QString());
}

void BillForm::fukushaClick()
{
    const QModelIndex at = m_summaryView->hasFocus() ? m_summaryView->currentIndex() : m_grid1->current();
    setClipboardText(at.data().toString());
}

void BillForm::haritsukeClick()
{
    const std::string text = QGuiApplication::clipboard()->text().toStdString();
    const QModelIndex at = m_grid1->current();
    // A single value into the current cell; rows from a spreadsheet as lines before the
    // current one, as one change.
    if (const std::optional<std::string> value = BillCsv::singleValue(text)) {
        if (at.column() > BillModel::kSuryo) {
            beep(); // a rate is chosen from its list, an amount computed
            return;
        }
        m_model->setData(at, fromStd(*value));
        return;
    }
    BillCsv::Outcome read = BillCsv::pasteRows(text, m_model->bill());
    if (!read.contents || read.contents->lines.empty()) {
        beep();
        return;
    }
    m_model->insertLines(at.row(), std::move(read.contents->lines));
}

void BillForm::kopiClick()
{
    setClipboardText(fromStd(BillCsv::write(m_model->bill(), BillCsv::Form::Tsv)));
}

void BillForm::helpClick()
{
    m_help->showTopics();
    // At this window's own topic.
    if (HelpWindow* help = m_help->window())
        if (auto* contents = help->findChild<QListWidget*>(QStringLiteral("contents")))
            if (const auto found = contents->findItems(text(BillFormText::kCaption), Qt::MatchExactly); !found.isEmpty())
                contents->setCurrentItem(found.first());
}

#include "forms/BillForm.h"

#include "core/BillClipboard.h"
#include "core/BillFile.h"
#include "core/Invoice.h"
#include "core/NumberText.h"
#include "core/TaxRate.h"
#include "forms/BillSummary.h"
#include "forms/BillTable.h"
#include "forms/Program.h"
#include "forms/ReceivedInvoiceForm.h"
#include "settings/BillStore.h"
#include "settings/SafeFile.h"
#include "toolkit/Announce.h"
#include "toolkit/Beep.h"
#include "toolkit/Clipboard.h"
#include "toolkit/FileDialog.h"
#include "toolkit/Fitting.h"
#include "toolkit/FocusBack.h"
#include "toolkit/MessageBox.h"
#include "toolkit/Problems.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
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
constexpr MessageText kCannotSaveBill{"明細を保存できません: %1。\n%2\n"
                                      "閉じる前の変更はこのファイルに残っていません。",
                                      kExclamation, kTitle};
constexpr MessageText kJournalAside{"保存されていた明細の変更の記録を、一部読めませんでした。\n記録は次の名前で残してあります。\n%1\n"
                                    "読めたところまでの明細で続けます。",
                                    kExclamation, kTitle};
constexpr MessageText kBillTooLarge{"明細が大きすぎて保存できません（%1 MB まで）。\n%2", kExclamation, kTitle};
constexpr MessageText kTooLarge{"明細が大きすぎて「%1」に保存できません（%2 MB まで）。", kExclamation, kTitle};
constexpr MessageText kCannotOpen{"「%1」を開けません。", kExclamation, kTitle};
constexpr MessageText kOpenTooLarge{"「%1」は大きすぎて開けません（明細のファイルは %2 MB まで）。", kExclamation, kTitle};
constexpr MessageText kNoDocuments{"書類の機能を読み込めません。印刷、PDF の保存、発行済み書類は使えません。\n%1",
                                   kExclamation, kTitle};
constexpr MessageText kUnknownKind{"%1 の書類の種類「%2」が分からないため、訂正できません。", kExclamation, kTitle};
constexpr MessageText kNotABill{"「%1」は明細の CSV ファイルとして読めません。\n%2 行目: %3。", kExclamation, kTitle};
constexpr MessageText kCannotSave{"「%1」に保存できません: %2。\nファイルは元のままです。"
                                  "名前を付けて保存で、別の場所に保存できます。",
                                  kExclamation, kTitle};
// A name that had no file.
constexpr MessageText kCannotSaveNew{"「%1」に保存できません: %2。\nファイルは作っていません。"
                                     "名前を付けて保存で、別の場所に保存できます。",
                                     kExclamation, kTitle};
// The bar over the table while the bill in progress cannot be saved, and once it can again.
constexpr char kSavingFails[] = "明細を保存できません: %1。\n%2\n"
                                "この明細はウィンドウの中にあります。保存できるようになりしだい、次の変更で保存します。";
constexpr char kSavingWorks[] = "明細をまた保存できるようになりました。";
// Questions, under the window's caption or the dialog's.
constexpr char kKeepQuestion[] = "この明細の変更はファイルに保存されていません。\n保存しますか?";
constexpr const char* kSaveDiscardCancel[] = {"保存(&S)", "保存しない(&N)", "キャンセル"};
// Closing while the bill in progress cannot be written: the window stays unless the user says.
constexpr char kCloseQuestion[] = "明細を保存できません: %1。\n%2\n"
                                  "このまま閉じると、閉じる前の変更は残りません。";
constexpr char kCloseTooLarge[] = "明細が大きすぎて保存できません（%1 MB まで）。\n%2\n"
                                  "このまま閉じると、閉じる前の変更は残りません。";
constexpr const char* kSaveAsCloseStay[] = {"名前を付けて保存(&A)", "保存せずに閉じる(&D)", "閉じない(&C)"};
constexpr char kOthersChanged[] = "この明細は、ほかで開いている明細計算が変更して保存しました。\n"
                                  "この画面の明細で置き換えますか?";
constexpr const char* kReplaceOrTake[] = {"置き換える(&R)", "ほかの明細を読み込む(&L)"};
constexpr char kChangedOnDisk[] = "「%1」は、この明細を開くか保存した後に、ほかで変更されたか削除されています。\n"
                                  "この明細で上書きしますか?";
constexpr const char* kOverSaveAsCancel[] = {"上書き保存(&S)", "名前を付けて保存(&A)...", "キャンセル"};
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
constexpr char kNoOptions[] = "ファイルに%1の指定がありません。%2で計算しています。";
constexpr char kPricesWord[] = "価格";
constexpr char kRoundingWord[] = "端数処理";
constexpr char kFileChanged[] = "「%1」は、この明細を保存した後に変更されたか、なくなっています。";
constexpr char kShiftJis[] = "Shift_JIS のファイルとして読みました。保存は UTF-8 になります。";
constexpr char kLeftOut[] = "計算から除いた行: %1 行（赤い欄が数として読めません）";
constexpr char kTotal[] = "合計 税込 %1、消費税 %2";
constexpr char kPasted[] = "%1 行を貼り付けました。";
constexpr char kSaved[] = "「%1」に保存しました。";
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

// Which options a file left out, and the ones of a new bill taken in their place.
QString optionsNote(const BillCsv::Opened& opened)
{
    const BillCsv::Contents& read = opened.contents;
    QStringList missing, taken;
    if (opened.defaultPrices) {
        missing << text(BillFormText::kPricesWord);
        taken << QString::fromStdString(BillCsv::pricesText(*read.prices));
    }
    if (opened.defaultRounding) {
        missing << text(BillFormText::kRoundingWord);
        taken << QString::fromStdString(BillCsv::roundingText(*read.rounding));
    }
    return text(BillFormText::kNoOptions).arg(missing.join(QStringLiteral("と")), taken.join(QStringLiteral("、")));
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
    {1, "einvoicehozon", "デジタルインボイスとして保存(&E)..."},
    {1, "shoruisettei", "書類の設定(&T)..."},
    {1, "hakkoshasettei", "発行者の設定(&I)..."},
    {1, "hakkozumi", "発行済み書類(&R)...", "Ctrl+Shift+R"},
    {1, "kensan", "受け取った請求書を検算(&K)..."},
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
    connect(m_model, &BillModel::changed, this, [this] { QTimer::singleShot(0, this, &BillForm::fitWidth); });
    connect(m_model, &BillModel::optionsChanged, this, &BillForm::showOptions);
    connect(m_model, &BillModel::ratesChanged, this, &BillForm::showRates);
    connect(m_model, &BillModel::rateApplied, this, [this](Category category, const QString& text) {
        m_store.save(category == Category::Hyojun ? Key::HyojunZeiritsu : Key::KeigenZeiritsu, text);
    });
    connect(m_model->undoStack(), &QUndoStack::cleanChanged, this, &BillForm::showTitle);
    // Closing the window, or the program's end, which closes it without its handlers.
    connect(this, &Form::unloaded, this, [this] {
        m_table->commitEditing();
        savePlace();
        // A compact that fails leaves the last good file and journal as they were.
        if (!m_loading && !m_closeDecided)
            storeBill(m_session.compact(m_model->bill()), true);
    });
}

void BillForm::buildLayout()
{
    // The client area follows the window instead of keeping a fixed size.
    client()->setMinimumSize(0, 0);
    client()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    layout()->setAlignment(client(), Qt::Alignment());

    m_table = new BillTable(m_model, client());
    m_table->setObjectName(QStringLiteral("Grid1"));

    // Said without taking the keyboard: a modal box opening while the user types would take
    // the next keys.
    m_saveBar = new QLabel(client());
    m_saveBar->setObjectName(QStringLiteral("SaveBar"));
    m_saveBar->setWordWrap(true);
    m_saveBar->setFrameShape(QFrame::StyledPanel);
    m_saveBar->setMargin(m_saveBar->fontMetrics().height() / 3);
    m_saveBar->setFocusPolicy(Qt::NoFocus);
    m_saveBar->hide();
    m_saveBarTimer = new QTimer(this);
    m_saveBarTimer->setSingleShot(true);
    m_saveBarTimer->setInterval(4000);
    connect(m_saveBarTimer, &QTimer::timeout, m_saveBar, &QWidget::hide);

    m_note = new QLabel(client());
    m_note->setObjectName(QStringLiteral("Note"));
    m_note->setWordWrap(true);
    m_note->hide();

    auto* frame1 = new Frame(QStringLiteral("価格"), client());
    frame1->setObjectName(QStringLiteral("Frame1"));
    auto* frame2 = new Frame(QStringLiteral("端数処理"), client());
    frame2->setObjectName(QStringLiteral("Frame2"));
    const char* const captions[5] = {"税抜（外税）", "税込（内税）", "切り捨て", "四捨五入", "切り上げ"};
    auto* prices = new QHBoxLayout(frame1);
    auto* rounding = new QHBoxLayout(frame2);
    for (int i = 0; i < 5; ++i) {
        m_options[i] = new OptionButton(QString::fromUtf8(captions[i]), i < 2 ? frame1 : frame2);
        m_options[i]->setObjectName(QStringLiteral("Option%1").arg(i + 1));
        (i < 2 ? prices : rounding)->addWidget(m_options[i]);
        connect(m_options[i], &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                optionClick();
        });
    }
    m_options[0]->setChecked(true);
    m_options[2]->setChecked(true);
    // Side by side, or one under the other where the screen is too narrow for both.
    const QSize room = toolkit::boundedToScreen(this, QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    const int spacing = style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
    const bool stacked = frame1->sizeHint().width() + frame2->sizeHint().width() + 3 * spacing +
                             2 * style()->pixelMetric(QStyle::PM_LayoutLeftMargin) >
                         room.width();
    auto* options = new QBoxLayout(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    options->addWidget(frame1);
    options->addWidget(frame2);
    if (!stacked)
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
    column->addWidget(m_saveBar);
    column->addWidget(m_table, 1);
    column->addWidget(m_note);
    // Where the screen cannot hold them under a few lines of the table (a small screen, a large
    // font), the options, the rates and the summary scroll, and the table keeps its lines.
    const int lines = 2 * m_table->frameWidth() + m_table->horizontalHeader()->sizeHint().height() +
                      3 * m_table->verticalHeader()->defaultSectionSize();
    const int vertical = style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing);
    const int optionsHeight = stacked ? frame1->sizeHint().height() + vertical + frame2->sizeHint().height()
                                      : std::max(frame1->sizeHint().height(), frame2->sizeHint().height());
    const int below = optionsHeight + m_rates[0]->sizeHint().height() + m_summaryView->sizeHint().height() +
                      m_leftOut->sizeHint().height() + 3 * vertical;
    const int around = (menuBar() ? menuBar()->sizeHint().height() : 0) + 4 * vertical +
                       2 * style()->pixelMetric(QStyle::PM_LayoutTopMargin);
    if (below + lines + around > room.height()) {
        auto* lower = new QWidget(client());
        auto* belowTable = new QVBoxLayout(lower);
        belowTable->setContentsMargins(0, 0, 0, 0);
        belowTable->addLayout(options);
        belowTable->addLayout(rates);
        belowTable->addWidget(m_summaryView);
        belowTable->addWidget(m_leftOut);
        m_table->setMinimumHeight(lines);
        auto* scrolled = new toolkit::ScrollingContent(lower, client());
        scrolled->setObjectName(QStringLiteral("Shita"));
        scrolled->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        column->addWidget(scrolled);
    } else {
        column->addLayout(options);
        column->addLayout(rates);
        column->addWidget(m_summaryView);
        column->addWidget(m_leftOut);
    }

    // The table, the options, the rates, the summary.
    QWidget::setTabOrder(m_table, m_options[0]);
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
            m_table->commitEditing();
            for (Category category : {Category::Hyojun, Category::Keigen})
                if (m_rates[category == Category::Hyojun ? 0 : 1]->text() != fromStd(m_model->bill().rateText(category)))
                    rateCommit(category);
            handler();
        });
    };
    onMenu("shinki", [this] { newBill(); });
    onMenu("hiraku", [this] { openFile(); });
    onMenu("uwagaki", [this] { saveFile(); });
    onMenu("betsumei", [this] { saveAs(); });
    onMenu("tojiru", [this] {
        if (mayClose())
            unload();
    });
    onMenu("modosu", [undo] { undo->undo(); });
    onMenu("yarinaoshi", [undo] { undo->redo(); });
    onMenu("kiritori", [this] { cutCells(); });
    onMenu("fukusha", [this] { copyCells(); });
    onMenu("haritsuke", [this] { pasteCells(); });
    onMenu("gyosonyu", [this] { m_model->insertLine(m_table->current().row()); });
    onMenu("gyosakujo", [this] { m_model->removeLine(m_table->current().row()); });
    onMenu("kopi", [this] { copyBillAsText(); });
    onMenu("help", [this] { showHelp(); });
    onMenu("kensan", [this] { kensanClick(); });
    // The bill's documents: printed, previewed, saved as PDF, and the register of issued ones.
    // Without their module the bill window works on, and each of these commands says why not.
    auto onDocuments = [this, onMenu](const char* name, auto command) {
        onMenu(name, [this, command] {
            if (documents::BillDocuments* d = billDocuments())
                command(*d);
            else
                tell(BillFormText::kNoDocuments, {m_noDocuments});
        });
    };
    using documents::BillDocuments;
    onDocuments("insatsupurebyu", [](BillDocuments& d) { d.preview(); });
    onDocuments("insatsu", [](BillDocuments& d) { d.print(); });
    onDocuments("pdfhozon", [](BillDocuments& d) { d.savePdf(); });
    onDocuments("einvoicehozon", [](BillDocuments& d) { d.saveEInvoice(); });
    onDocuments("shoruisettei", [](BillDocuments& d) { d.editDocument(); });
    onDocuments("hakkoshasettei", [](BillDocuments& d) { d.editIssuer(); });
    onDocuments("hakkozumi", [this](BillDocuments& d) {
        d.showRegister([this](const DocumentRegister::Row& record) { startCorrection(record); });
    });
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
            auto* separator = new QAction(m_table);
            separator->setSeparator(true);
            m_table->addAction(separator);
        } else {
            m_table->addAction(toolkit::find<QAction>(this, name));
        }
    }
}

void BillForm::load()
{
    // Size, each value on its own: one that does not read is skipped.
    QSize size = sizeHint(); // the table's figures, a usual 品名 and a few lines at the font in use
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
    m_table->setFocus();
    m_table->setCurrentIndex(m_model->index(0, BillModel::kHinmei));
}

void BillForm::fitWidth()
{
    if (!isVisible() || isMaximized() || isFullScreen())
        return;
    const int needed = sizeHint().width();
    if (needed <= width())
        return;
    int room = needed;
    if (const QScreen* screen = this->screen())
        room = std::min(needed, screen->availableGeometry().width() - (frameGeometry().width() - width()));
    if (room > width()) {
        resize(room, height());
        keepOnScreen();
    }
}

void BillForm::place()
{
    // Where the user left it; the first time beside the main window, clear of the pad and the
    // mini calculator where they are open (the pad opens right of the main window, the mini
    // calculator left of it): right of them both, else left of them, where the screen has
    // room; with room on neither side, on the screen where it covers least of them.
    const auto top = NumberText::toSmallInt(m_store.read(Key::MeisaiTp).toStdString());
    const auto left = NumberText::toSmallInt(m_store.read(Key::MeisaiLf).toStdString());
    const Surroundings around = surroundings();
    if (top && left) {
        setOuterTop(*top);
        setOuterLeft(*left);
        return;
    }
    if (!around.main) {
        setOuterTop(screenHeight() / 2 - toTwips(height()) / 2);
        setOuterLeft(screenWidth() / 2 - toTwips(width()) / 2);
        return;
    }
    const QRect beside = *around.main;
    QList<QRect> windows{beside};
    int rightEdge = beside.right(), leftEdge = beside.left();
    for (const QRect& at : around.open) {
        windows << at;
        if (at.left() >= beside.center().x())
            rightEdge = std::max(rightEdge, at.right());
        else
            leftEdge = std::min(leftEdge, at.left());
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (around.screenArea.isEmpty() && !primary)
        return;
    // Each place moved onto the screen; the first that covers none of the windows, else the
    // one that covers least of them (the main window counted as much as the tools).
    const QRect area = !around.screenArea.isEmpty() ? around.screenArea : primary->availableGeometry();
    const QSize own = outerRect().size();
    const auto onScreen = [&](QPoint p) {
        return QPoint(std::clamp(p.x(), area.left(), std::max(area.left(), area.right() + 1 - own.width())),
                      std::clamp(p.y(), area.top(), std::max(area.top(), area.bottom() + 1 - own.height())));
    };
    const auto covered = [&](QPoint p) {
        const QRect at(p, own);
        long long overlap = 0;
        for (const QRect& other : windows) {
            const QRect both = at.intersected(other);
            overlap += static_cast<long long>(both.width()) * both.height();
        }
        return overlap;
    };
    QPoint best;
    long long least = -1;
    for (const QPoint& p : {QPoint(rightEdge + 1, beside.top()), QPoint(leftEdge - own.width(), beside.top())}) {
        const QPoint at = onScreen(p);
        if (const long long c = covered(at); least < 0 || c < least) {
            least = c;
            best = at;
        }
    }
    setOuterTop(toTwips(best.y()));
    setOuterLeft(toTwips(best.x()));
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
    BillModel::Rates rates{std::string(BillCalc::NewBill::standardRate), std::string(BillCalc::NewBill::reducedRate)};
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
    BillSession::Restored restored = m_session.restore(atSettings);
    BillStore::Restored& kept = restored.kept;
    setDocumentFields(restored.fields);
    switch (kept.state) {
    case BillStore::Restored::State::Read: {
        BillCsv::Contents& read = kept.contents;
        m_model->restore(std::move(read.lines), *read.prices, *read.rounding, {*read.standardRate, *read.reducedRate});
        if (m_model->rates() != settings)
            showNote(text(BillFormText::kRatesDiffer).arg(ratesText(m_model->rates()), ratesText(settings)));
        if (!kept.journalAside.isEmpty())
            tell(BillFormText::kJournalAside, {kept.journalAside});
        // The bill's file as it was when the window closed: its name in the title, and unsaved
        // only when the bill has changes that are not in the file.
        const BillSession::File file = m_session.file(m_model->bill());
        if (file.name.isEmpty())
            return;
        m_model->knowFile(file.name, file.clean);
        if (m_session.changedOnDisk(file.name)) {
            const QString note = text(BillFormText::kFileChanged).arg(QFileInfo(file.name).fileName());
            showNote(m_note->text().isEmpty() ? note : m_note->text() + QLatin1Char('\n') + note);
        }
        return;
    }
    case BillStore::Restored::State::MovedAside:
        tell(BillFormText::kKeptBillMovedAside, {kept.aside});
        break;
    case BillStore::Restored::State::SavingStopped:
        tell(BillFormText::kKeptBillUnreadable, {m_session.store().fileName()});
        break;
    case BillStore::Restored::State::Missing:
        break;
    }
    m_model->restore({}, BillCalc::NewBill::prices, BillCalc::NewBill::rounding, settings);
}

documents::BillDocuments* BillForm::billDocuments()
{
    if (m_invoice || !m_noDocuments.isEmpty())
        return m_invoice;
    const documents::Module* module = documents::module(&m_noDocuments);
    if (!module)
        return nullptr;
    m_invoice = module->billDocuments(this, [this]() -> const BillCalc::Bill& { return m_model->bill(); });
    m_invoice->setFields(m_keptFields);
    m_invoice->fieldsChanged = [this] { keepSession(); };
    return m_invoice;
}

documents::BillDocuments::Fields BillForm::documentFields() const
{
    if (!m_invoice)
        return m_keptFields;
    return m_invoice->fields();
}

void BillForm::setDocumentFields(const documents::BillDocuments::Fields& fields)
{
    if (m_invoice)
        m_invoice->setFields(fields);
    else
        for (const auto& [name, value] : fields)
            m_keptFields[name] = value;
}

void BillForm::fileKnown(const QString& name, std::string_view bytes)
{
    m_session.fileKnown(name, bytes, m_model->bill(), documentFields());
}

void BillForm::keepSession()
{
    if (!m_loading)
        m_session.keep(documentFields(), m_model->fileName());
}

void BillForm::saveBill()
{
    if (!m_loading)
        storeBill(m_session.save(m_model->bill(), m_model->fileName(), documentFields()), false);
}

bool BillForm::mayClose()
{
    m_table->commitEditing();
    if (m_loading)
        return true;
    BillStore::Saved saved = m_session.compact(m_model->bill());
    if (saved == BillStore::Saved::OthersChanged) {
        storeBill(saved, true);
        m_closeDecided = true; // asked and answered
        return true;
    }
    if (saved != BillStore::Saved::Failed && saved != BillStore::Saved::TooLarge) {
        storeBill(saved, true);
        return true;
    }
    // Nothing typed is dropped without the user's word: the bill under a name of the user's, or
    // closed without it, or the window stays with the bill as it is.
    for (;;) {
        const QString question =
            saved == BillStore::Saved::TooLarge
                ? text(BillFormText::kCloseTooLarge).arg(QString::number(BillCsv::kMaxBytes >> 20), m_session.store().fileName())
                : text(BillFormText::kCloseQuestion).arg(fileCause(m_session.store().failure()), m_session.store().fileName());
        int answer;
        {
            toolkit::FocusBack back(this, m_table);
            answer = ask(this, question, text(BillFormText::kCaption), buttons(BillFormText::kSaveAsCloseStay));
        }
        if (answer == 2)
            return false;
        if (answer == 1 || saveAs()) {
            m_closeDecided = true;
            return true;
        }
        // The name chosen could not be written either (said), or the dialog was cancelled: asked again.
        saved = m_session.compact(m_model->bill());
        if (saved != BillStore::Saved::Failed && saved != BillStore::Saved::TooLarge)
            return true;
    }
}

void BillForm::closeEvent(QCloseEvent* event)
{
    if (!isUnloaded() && !mayClose()) {
        event->ignore();
        return;
    }
    Form::closeEvent(event);
}

void BillForm::storeBill(BillStore::Saved saved, bool closing)
{
    if (saved == BillStore::Saved::OthersChanged) {
        // Another window of the program, on the same home folder, saved its bill since this one
        // read it: the user chooses which bill stays.
        int answer;
        {
            toolkit::FocusBack back(this, m_table);
            answer = ask(this, text(BillFormText::kOthersChanged), text(BillFormText::kCaption),
                         buttons(BillFormText::kReplaceOrTake));
        }
        if (answer == 0) {
            saved = closing ? m_session.compact(m_model->bill(), BillStore::Others::Replace)
                            : m_session.save(m_model->bill(), m_model->fileName(), documentFields(),
                                             BillStore::Others::Replace);
        } else {
            // The other's bill, once the edit that asked has finished (its editor closed).
            if (!closing)
                QMetaObject::invokeMethod(this, [this] {
                    m_table->commitEditing();
                    m_loading = true;
                    restoreBill();
                    m_loading = false;
                    billChanged();
                }, Qt::QueuedConnection);
            return;
        }
    }
    if (saved == BillStore::Saved::Done || saved == BillStore::Saved::Stopped) {
        if (m_toldSaveFailed && !closing) {
            showSaveBar(text(BillFormText::kSavingWorks));
            m_saveBarTimer->start();
        }
        m_toldSaveFailed = false;
        return;
    }
    if (closing) {
        // The window is going: a box, as the bar would not be seen.
        if (saved == BillStore::Saved::TooLarge)
            msgBox(nullptr, BillFormText::kBillTooLarge, {QString::number(BillCsv::kMaxBytes >> 20), m_session.store().fileName()});
        else
            msgBox(nullptr, BillFormText::kCannotSaveBill, {fileCause(m_session.store().failure()), m_session.store().fileName()});
        return;
    }
    // Told once, and the bar stays until a save works again; the store keeps the last good
    // file and tries again at the next change.
    if (!m_toldSaveFailed) {
        m_toldSaveFailed = true;
        m_saveBarTimer->stop();
        showSaveBar(saved == BillStore::Saved::TooLarge
                        ? text(BillFormText::kBillTooLarge.text).arg(QString::number(BillCsv::kMaxBytes >> 20), m_session.store().fileName())
                        : text(BillFormText::kSavingFails).arg(fileCause(m_session.store().failure()), m_session.store().fileName()));
    }
}

void BillForm::showSaveBar(const QString& message)
{
    m_saveBar->setText(message);
    m_saveBar->show();
    announce(this, message);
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
    if (m_session.knownFile() != m_model->fileName())
        keepSession();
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
    toolkit::FocusBack back(this, m_table, returnTo);
    msgBox(this, message, values);
}

bool BillForm::mayReplace()
{
    if (!m_model->unsaved())
        return true;
    int answer;
    {
        toolkit::FocusBack back(this, m_table);
        answer = ask(this, text(BillFormText::kKeepQuestion), text(BillFormText::kCaption), buttons(BillFormText::kSaveDiscardCancel));
    }
    if (answer == 0)
        return m_model->fileName().isEmpty() ? saveAs() : saveOver();
    return answer == 1;
}

bool BillForm::saveOver()
{
    // The file was changed or removed since the bill was opened from it or saved to it, by
    // another program or by hand: said, never written over without the user's word.
    if (m_session.changedOnDisk(m_model->fileName())) {
        int answer;
        {
            toolkit::FocusBack back(this, m_table);
            answer = ask(this, text(BillFormText::kChangedOnDisk).arg(QFileInfo(m_model->fileName()).fileName()),
                         text(BillFormText::kCaption), buttons(BillFormText::kOverSaveAsCancel));
        }
        if (answer == 1)
            return saveAs();
        if (answer != 0)
            return false;
    }
    return writeFile(m_model->fileName());
}

bool BillForm::writeFile(const QString& name)
{
    const std::string bytes = BillCsv::write(m_model->bill(), BillCsv::Form::Csv);
    // Refused before it is written: a larger file would not open again.
    if (bytes.size() > BillCsv::kMaxBytes) {
        tell(BillFormText::kTooLarge, {name, QString::number(BillCsv::kMaxBytes >> 20)});
        return false;
    }
    // Whole or not at all; when it fails the file on disk is the old one, and the bill keeps
    // its unsaved state, so no later command replaces it without asking.
    const bool existed = QFileInfo::exists(name) || QFileInfo(name).isSymLink();
    const SafeFile::Result written =
        SafeFile::write(name, QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (written.ok()) {
        rememberFolder(name);
        m_model->savedAs(name);
        fileKnown(name, bytes);
        showTitle();
        announce(this, text(BillFormText::kSaved).arg(QFileInfo(name).fileName()));
        return true;
    }
    tell(existed ? BillFormText::kCannotSave : BillFormText::kCannotSaveNew, {name, fileCause(written)});
    return false;
}

bool BillForm::saveAs()
{
    QString name;
    {
        toolkit::FocusBack back(this, m_table);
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
            toolkit::FocusBack back(this, m_table);
            const QString question = text(BillFormText::kReplaceQuestion).arg(QFileInfo(name).fileName());
            if (ask(this, question, text(BillFormText::kSaveCaption), buttons(BillFormText::kYesNo)) != 0)
                return false;
        }
    }
    return writeFile(name);
}

void BillForm::saveFile()
{
    if (m_model->fileName().isEmpty())
        saveAs();
    else
        saveOver();
}

void BillForm::startCorrection(const DocumentRegister::Row& record)
{
    raise();
    activateWindow();
    const QString number = QString::fromStdString(Invoice::numberText(record.number));
    if (!Invoice::storedKind(record.kind.toStdString(), record.form.toStdString())) {
        tell(BillFormText::kUnknownKind, {number, record.kind});
        return;
    }
    if (!mayReplace())
        return;
    // The bill kept with the record, read as a file is opened (BillCsv::open).
    BillCsv::Opened opened = BillCsv::open(record.bill.toStdString(), storedRates());
    if (opened.problem != BillCsv::Problem::None) {
        tell(BillFormText::kNotABill, {number, QString::number(opened.line), problemText(opened.problem)});
        return;
    }
    BillCsv::Contents& read = opened.contents;
    m_model->replaceBill(std::move(read.lines), *read.prices, *read.rounding, {*read.standardRate, *read.reducedRate},
                         QString());
    m_invoice->startCorrection(record);
    showNote(QStringLiteral("%1 %2 の訂正です。書類を印刷するか、PDF かデジタルインボイスとして保存すると、訂正の記録になります。")
                 .arg(record.kind, number));
}

void BillForm::newBill()
{
    if (!mayReplace())
        return;
    m_model->replaceBill({}, m_model->bill().prices(), m_model->bill().rounding(), storedRates(), QString());
    showNote(QString());
    newSale();
}

void BillForm::newSale()
{
    // What belongs to one sale starts empty on a new bill: the お預り and the withholding.
    setDocumentFields({{"document.received", ""}, {"document.withholding", "0"}});
    keepSession();
}

void BillForm::openFile()
{
    if (!mayReplace())
        return;
    QString name;
    {
        toolkit::FocusBack back(this, m_table);
        name = openFileName(this, text(BillFormText::kOpenCaption), text(BillFormText::kCsvFilter));
    }
    if (name.isEmpty())
        return;
    const auto content = BillStore::readFile(name);
    if (!content) {
        if (QFileInfo(name).isFile() && QFileInfo(name).size() > BillStore::kMaxBytes)
            tell(BillFormText::kOpenTooLarge, {name, QString::number(BillCsv::kMaxBytes >> 20)});
        else
            tell(BillFormText::kCannotOpen, {name});
        return;
    }
    // At the rates of the settings and a new bill's options where the file gives none, as the
    // bill in progress and the command line read a file: the same file, the same bill.
    const BillModel::Rates settings = storedRates();
    BillCsv::Opened opened = BillCsv::open(content->toStdString(), settings);
    if (opened.problem != BillCsv::Problem::None) {
        tell(BillFormText::kNotABill, {name, QString::number(opened.line), problemText(opened.problem)});
        return;
    }
    rememberFolder(name);
    BillCsv::Contents& read = opened.contents;
    // The file's rates, never the settings' silently in their place.
    const BillModel::Rates rates{*read.standardRate, *read.reducedRate};
    QStringList notes;
    if (opened.defaultRates)
        notes << text(BillFormText::kNoRates).arg(ratesText(rates));
    else if (rates != settings)
        notes << text(BillFormText::kRatesDiffer).arg(ratesText(rates), ratesText(settings));
    if (opened.defaultPrices || opened.defaultRounding)
        notes << optionsNote(opened);
    if (read.encoding == BillCsv::Encoding::ShiftJis)
        notes << text(BillFormText::kShiftJis);
    m_model->replaceBill(std::move(read.lines), *read.prices, *read.rounding, rates, name);
    fileKnown(name, std::string_view(content->constData(), content->size()));
    showNote(notes.join(QLatin1Char('\n')));
}

void BillForm::cutCells()
{
    const QModelIndex at = m_table->current();
    if (at.column() > BillModel::kSuryo || m_summaryView->hasFocus()) {
        beep(); // a rate is chosen, an amount computed: nothing to cut
        return;
    }
    setClipboardText(at.data(Qt::EditRole).toString()); // whole, however long
    m_model->setData(at, QString());
}

void BillForm::copyCells()
{
    const bool typed = !m_summaryView->hasFocus() && m_table->current().column() <= BillModel::kSuryo;
    const QModelIndex at = m_summaryView->hasFocus() ? m_summaryView->currentIndex() : m_table->current();
    setClipboardText(at.data(typed ? Qt::EditRole : Qt::DisplayRole).toString()); // a typed text whole
}

void BillForm::pasteCells()
{
    const std::string text = QGuiApplication::clipboard()->text().toStdString();
    const QModelIndex at = m_table->current();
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
    // Heard before the new total the lines make.
    announce(this, QString::fromUtf8(BillFormText::kPasted).arg(read.contents->lines.size()));
    m_model->insertLines(at.row(), std::move(read.contents->lines));
}

void BillForm::copyBillAsText()
{
    setClipboardText(fromStd(BillCsv::write(m_model->bill(), BillCsv::Form::Tsv)));
}

void BillForm::showHelp()
{
    m_help->showTopic(text(BillFormText::kCaption)); // this window's own topic
}

// 受け取った請求書を検算: a received e-invoice opened in a window of its own, over this one.
void BillForm::kensanClick()
{
    ReceivedInvoiceForm::ask(this);
}

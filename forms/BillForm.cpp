#include "BillForm.h"

#include "BillCsv.h"
#include "BillStore.h"
#include "FileDialog.h"
#include "InvoiceOutput.h"
#include "NumberText.h"
#include "Program.h"
#include "Services.h"
#include "TaxRate.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLayout>
#include <QListWidget>
#include <QRadioButton>
#include <QSaveFile>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>
#include <functional>

using namespace toolkit;
using BillCalc::Category;
using BillCalc::Prices;
using BillCalc::Rounding;

namespace {

// The client area at its smallest; the table takes whatever the window has beyond it.
constexpr int kWidth = 9000;
constexpr int kHeight = 5040;
// How much taller than the smallest the window opens the first time, screen permitting.
constexpr int kFirstExtraHeight = 2400;
constexpr TwipsRect kGrid1{120, 120, 8760, 1740};

// Rows in tab order after the table (Grid1): the options, then the rates in the summary.
constexpr ControlRow kLayout[] = {
    // name      idx kind           left   top  width height caption
    {"Frame1",   -1, Kind::Frame,   {120,  1980, 3180, 660}, "価格"},
    {"Option1",  -1, Kind::Option,  {120,   270, 1440, 300}, "税抜（外税）", kSelected, "Frame1"},
    {"Option2",  -1, Kind::Option,  {1620,  270, 1440, 300}, "税込（内税）", kNone, "Frame1"},
    {"Frame2",   -1, Kind::Frame,   {3420, 1980, 3840, 660}, "端数処理"},
    {"Option3",  -1, Kind::Option,  {120,   270, 1200, 300}, "切り捨て", kSelected, "Frame2"},
    {"Option4",  -1, Kind::Option,  {1320,  270, 1200, 300}, "四捨五入", kNone, "Frame2"},
    {"Option5",  -1, Kind::Option,  {2520,  270, 1200, 300}, "切り上げ", kNone, "Frame2"},
    {"Label7",    0, Kind::Label,   {1800, 2760, 1620, 300}, "税抜"},
    {"Label7",    1, Kind::Label,   {3480, 2760, 1620, 300}, "消費税"},
    {"Label7",    2, Kind::Label,   {5160, 2760, 1620, 300}, "明細ごとの税"},
    {"Label7",    3, Kind::Label,   {6840, 2760, 1620, 300}, "税込"},
    {"Label1",   -1, Kind::Label,   {120,  3120,  540, 300}, "標準"},
    {"Text1",    -1, Kind::TextBox, {660,  3105,  600, 330}},
    {"Label2",   -1, Kind::Label,   {1290, 3120,  300, 300}, "%"},
    {"Label3",   -1, Kind::Label,   {120,  3480,  540, 300}, "軽減"},
    {"Text2",    -1, Kind::TextBox, {660,  3465,  600, 330}},
    {"Label4",   -1, Kind::Label,   {1290, 3480,  300, 300}, "%"},
    {"Label5",   -1, Kind::Label,   {120,  3840, 1620, 300}, "対象外"},
    {"Label6",   -1, Kind::Label,   {120,  4200, 1620, 300}, "合計"},
    {"Label9",   -1, Kind::Label,   {120,  4620, 8760, 300}, ""},
};
// The summary's figures, Label8(row × 4 + column): rows standard, reduced, outside the tax and
// the bill; columns as Label7.
constexpr int kSummaryRows = 4;
constexpr int kSummaryColumns = 4;
constexpr int kSummaryTop = 3120;
constexpr int kSummaryPitch = 360;

constexpr MenuRow kMenus[] = {
    {0, "fairu", "ファイル(&F)"},
    {1, "shinki", "新しい明細(&N)", "Ctrl+N"},
    {1, "hiraku", "CSV ファイルを開く(&O)...", "Ctrl+O"},
    {1, "hozon", "CSV ファイルに保存(&S)...", "Ctrl+S"},
    {1, "haihun", "-"},
    {1, "kopi", "クリップボードにコピー(&C)", "Ctrl+Shift+C"},
    {1, "haihun2", "-"},
    {1, "insatsupurebyu", "印刷プレビュー(&V)..."},
    {1, "insatsu", "印刷(&P)...", "Ctrl+P"},
    {1, "pdfhozon", "PDF として保存(&D)..."},
    {1, "shoruisettei", "書類の設定(&T)..."},
    {1, "hakkoshasettei", "発行者の設定(&I)..."},
    {1, "haihun4", "-"},
    {1, "tojiru", "閉じる(&X)", "Ctrl+W"},
    {0, "henshu", "編集(&E)"},
    {1, "modosu", "元に戻す(&U)", "Ctrl+Z"},
    {1, "yarinaoshi", "やり直し(&R)", "Ctrl+Y"},
    {1, "haihun3", "-"},
    {1, "gyosonyu", "行を挿入(&I)", "Ctrl+I"},
    {1, "gyosakujo", "行を削除(&D)", "Ctrl+D"},
    {0, "helps", "ヘルプ(&H)"},
    {1, "help", "トピックの検索(&H)", "F1"},
};

// The window's messages, all under the title "エラー". Constants of plain characters: nothing is
// built before the window opens.
namespace BillFormText {
constexpr char kTitle[] = "エラー";
constexpr MessageText kAboveLimit{TaxRate::kAboveLimitMessage, kExclamation, kTitle};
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
// Not a message: the tip of a rate field marked as refused.
constexpr char kRateMarked[] = "数として読めないか、0 から 500 の範囲の外です。";
} // namespace BillFormText

// Texts as functions, not as objects built before main: the window costs nothing until opened.
QString csvFilter() { return QStringLiteral("CSV ファイル (*.csv);;すべてのファイル (*)"); }
QString caption() { return QStringLiteral("明細計算"); }

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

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

void mark(QWidget* field, bool on)
{
    QPalette palette = field->palette();
    const QPalette normal = QApplication::palette(field);
    palette.setColor(QPalette::Base, on ? QColor(255, 200, 200) : normal.color(QPalette::Base));
    palette.setColor(QPalette::Text, on ? QColor(Qt::black) : normal.color(QPalette::Text)); // dark themes too
    field->setPalette(palette);
    field->setToolTip(on ? QString::fromUtf8(BillFormText::kRateMarked) : QString());
}

// The cell editors: a line edit for the texts, without an input method for the numbers, and a
// list of the three rates. Enter commits at once, and the table moves on.
class CellEditor : public QStyledItemDelegate {
public:
    CellEditor(BillModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

    // Runs after Enter committed the cell and closed its editor.
    std::function<void()> enterPressed;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() == BillModel::kZeiritsu) {
            auto* box = new QComboBox(parent);
            for (Category c : {Category::Hyojun, Category::Keigen, Category::Taishogai})
                box->addItem(fromStd(m_model->bill().categoryText(c)));
            box->setAccessibleName(QStringLiteral("税率"));
            return box;
        }
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (index.column() != BillModel::kHinmei)
            editor->setAttribute(Qt::WA_InputMethodEnabled, false);
        editor->setAccessibleName(m_model->headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString());
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setCurrentIndex(index.data(Qt::EditRole).toInt());
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            model->setData(index, box->currentIndex());
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool plain = key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier;
            if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
                auto* editor = static_cast<QWidget*>(object);
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                if (enterPressed)
                    enterPressed();
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    BillModel* m_model;
};

} // namespace

// The table of lines, keyboard first: typing starts editing a cell, Enter moves to the next
// cell and from the last cell of the last line to a new line, Delete empties a cell.
class BillTable : public QTableView {
public:
    BillTable(BillModel* model, QWidget* parent) : QTableView(parent), m_model(model)
    {
        setModel(model);
        auto* editor = new CellEditor(model, this);
        editor->enterPressed = [this] { moveNext(); };
        setItemDelegate(editor);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                        QAbstractItemView::EditKeyPressed);
        setTabKeyNavigation(false); // Tab leaves the table for the options
        setWordWrap(false);
        setCornerButtonEnabled(false);
        horizontalHeader()->setSectionResizeMode(BillModel::kHinmei, QHeaderView::Stretch);
        const int widths[] = {0, 1500, 900, 1260, 1650};
        for (int c = BillModel::kTanka; c < BillModel::kColumns; ++c)
            setColumnWidth(c, toPixels(widths[c]));
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
        setAccessibleName(QStringLiteral("明細"));
        connect(model, &BillModel::edited, this, [this](int row, int column) {
            const QModelIndex at = m_model->index(row, column);
            setCurrentIndex(at);
            scrollTo(at);
        });
    }

    void moveNext()
    {
        const QModelIndex at = currentIndex();
        const int row = at.isValid() ? at.row() : 0;
        const int column = at.isValid() ? at.column() : -1;
        if (column + 1 <= BillModel::kZeiritsu)
            setCurrentIndex(m_model->index(row, column + 1));
        else if (row + 1 < m_model->rowCount())
            setCurrentIndex(m_model->index(row + 1, BillModel::kHinmei));
        else
            m_model->insertLine(m_model->rowCount()); // goes to the new line
        scrollTo(currentIndex());
    }

    // The cell being edited keeps what was typed in it: before a command works on the bill
    // and before the window closes.
    void commitEditing()
    {
        if (state() != QAbstractItemView::EditingState)
            return;
        if (QWidget* editor = indexWidget(currentIndex())) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
        if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            moveNext();
            return;
        }
        if (plain && event->key() == Qt::Key_Delete && currentIndex().isValid()) {
            const int column = currentIndex().column();
            if (column == BillModel::kHinmei || column == BillModel::kTanka || column == BillModel::kSuryo)
                m_model->setData(currentIndex(), QString());
            else
                beep();
            return;
        }
        QTableView::keyPressEvent(event);
    }

    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        QTableView::currentChanged(current, previous);
        // Japanese input for 品名 only: the numbers are typed as they are read.
        setAttribute(Qt::WA_InputMethodEnabled, current.column() == BillModel::kHinmei);
        if (hasFocus())
            QGuiApplication::inputMethod()->update(Qt::ImEnabled);
    }

private:
    BillModel* m_model;
};

BillForm::BillForm()
    : Form(nullptr,
           Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
               Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint,
           kWidth, kHeight, kMenuBar | kSizable),
      m_model(new BillModel(this))
{
    setWindowTitle(caption());
    setWindowIcon(program::icon());

    // The table first in the tab order, then the layout table's controls.
    m_grid1 = new BillTable(m_model, client());
    m_grid1->setObjectName(QStringLiteral("Grid1"));
    m_grid1->setGeometry(toPixels(kGrid1.left), toPixels(kGrid1.top), toPixels(kGrid1.width),
                         toPixels(kGrid1.height));
    build(this, kLayout);
    std::vector<ControlRow> figures;
    for (int r = 0; r < kSummaryRows; ++r)
        for (int c = 0; c < kSummaryColumns; ++c)
            figures.push_back({"Label8", r * kSummaryColumns + c, Kind::Label,
                               {1800 + 1680 * c, kSummaryTop + kSummaryPitch * r, 1620, 300}});
    build(this, figures);
    // Figures right-aligned under their headings; the bill's row in bold.
    QFont bold = font();
    bold.setBold(true);
    toolkit::find<QLabel>(this, "Label6")->setFont(bold);
    for (int c = 0; c < kSummaryColumns; ++c) {
        toolkit::find<QLabel>(this, "Label7", c)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        for (int r = 0; r < kSummaryRows; ++r) {
            auto* figure = toolkit::find<QLabel>(this, "Label8", r * kSummaryColumns + c);
            figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (r == kSummaryRows - 1)
                figure->setFont(bold);
        }
    }
    buildMenus(kMenus);

    // The table grows with the window; what is below it keeps to the lower edge.
    client()->setMinimumSize(client()->size());
    client()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    layout()->setAlignment(client(), Qt::Alignment());
    for (QWidget* child : client()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->y() > m_grid1->geometry().bottom())
            m_below.emplace_back(child, child->pos());
    client()->installEventFilter(this);

    m_rates[0] = toolkit::find<TextBox>(this, "Text1");
    m_rates[1] = toolkit::find<TextBox>(this, "Text2");
    m_rates[0]->setAccessibleName(QStringLiteral("標準税率"));
    m_rates[1]->setAccessibleName(QStringLiteral("軽減税率"));
    for (int i = 0; i < 2; ++i) {
        TextBox* box = m_rates[i];
        const Category category = i == 0 ? Category::Hyojun : Category::Keigen;
        box->keyPress = [this, box](QChar c) { return rateKeyPress(box, c); };
        connect(box, &QLineEdit::textChanged, this, [this, category] { rateChange(category); });
        connect(box, &TextBox::clicked, box, &QLineEdit::selectAll);
    }
    for (int i = 0; i < 5; ++i) {
        m_options[i] = toolkit::find<QRadioButton>(this, qPrintable(QStringLiteral("Option%1").arg(i + 1)));
        connect(m_options[i], &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                optionClick();
        });
    }

    m_help = new HelpService(this, QString::fromLatin1(program::kHelpFile));
    QUndoStack* undo = m_model->undoStack();
    auto onMenu = [this](const char* name, auto handler) {
        connect(toolkit::find<QAction>(this, name), &QAction::triggered, this, [this, handler] {
            m_grid1->commitEditing();
            handler();
        });
    };
    onMenu("shinki", [this] { shinkiClick(); });
    onMenu("hiraku", [this] { hirakuClick(); });
    onMenu("hozon", [this] { hozonClick(); });
    onMenu("kopi", [this] { kopiClick(); });
    onMenu("tojiru", [this] { unload(); });
    onMenu("modosu", [undo] { undo->undo(); });
    onMenu("yarinaoshi", [undo] { undo->redo(); });
    onMenu("gyosonyu", [this] { m_model->insertLine(std::max(m_grid1->currentIndex().row(), 0)); });
    onMenu("gyosakujo", [this] { m_model->removeLine(m_grid1->currentIndex().row()); });
    onMenu("help", [this] { helpClick(); });
    // The bill's documents: printed, previewed, saved as PDF (InvoiceOutput).
    auto* invoice = new InvoiceOutput(this, [this]() -> const BillCalc::Bill& { return m_model->bill(); });
    onMenu("insatsupurebyu", [invoice] { invoice->preview(); });
    onMenu("insatsu", [invoice] { invoice->print(); });
    onMenu("pdfhozon", [invoice] { invoice->savePdf(); });
    onMenu("shoruisettei", [invoice] { invoice->editDocument(); });
    onMenu("hakkoshasettei", [invoice] { invoice->editIssuer(); });
    auto* modosu = toolkit::find<QAction>(this, "modosu");
    auto* yarinaoshi = toolkit::find<QAction>(this, "yarinaoshi");
    yarinaoshi->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Y")), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))});
    toolkit::find<QAction>(this, "gyosakujo")
        ->setShortcuts({QKeySequence(QStringLiteral("Ctrl+D")), QKeySequence(QStringLiteral("Ctrl+Delete"))});
    modosu->setEnabled(false);
    yarinaoshi->setEnabled(false);
    connect(undo, &QUndoStack::canUndoChanged, modosu, &QAction::setEnabled);
    connect(undo, &QUndoStack::canRedoChanged, yarinaoshi, &QAction::setEnabled);

    connect(m_model, &BillModel::changed, this, [this] {
        showSummary();
        saveBill();
    });
    connect(m_model, &BillModel::optionsChanged, this, &BillForm::showOptions);
    // Closing the window, or the program's end, which closes it without its handlers.
    connect(this, &Form::unloaded, this, [this] {
        m_grid1->commitEditing();
        savePlace();
        if (!m_loading)
            m_bills.compact(m_model->bill());
    });
}

void BillForm::load()
{
    // Place and size, each value on its own: one that does not read is skipped.
    QSize size = this->size() + QSize(0, toPixels(kFirstExtraHeight));
    if (const auto width = NumberText::toSmallInt(m_store.read(Key::MeisaiWd).toStdString()))
        size.setWidth(toPixels(*width));
    if (const auto height = NumberText::toSmallInt(m_store.read(Key::MeisaiHt).toStdString()))
        size.setHeight(toPixels(*height));
    // Within the screen, with room for a frame and a caption that are not known before the
    // window is shown.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    resize(size.expandedTo(minimumSizeHint()));
    const auto top = NumberText::toSmallInt(
        m_store.read(Key::MeisaiTp, screenHeight() / 2 - toTwips(height()) / 2).toStdString());
    const auto left = NumberText::toSmallInt(
        m_store.read(Key::MeisaiLf, screenWidth() / 2 - toTwips(width()) / 2).toStdString());
    setOuterTop(top.value_or(0));
    setOuterLeft(left.value_or(0));

    // A stored rate that does not read, or is out of range, leaves the default in use.
    const Key keys[] = {Key::HyojunZeiritsu, Key::KeigenZeiritsu};
    for (int i = 0; i < 2; ++i) {
        const Category category = i == 0 ? Category::Hyojun : Category::Keigen;
        m_model->setRate(category, m_store.read(keys[i]));
        m_rates[i]->setText(fromStd(m_model->bill().rateText(category)));
    }

    restoreBill();
    m_loading = false;
    showSummary();
    m_grid1->setFocus();
    m_grid1->setCurrentIndex(m_model->index(0, BillModel::kHinmei));
}

bool BillForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == client() && event->type() == QEvent::Resize)
        arrange();
    return Form::eventFilter(watched, event);
}

void BillForm::arrange()
{
    const QSize grown = client()->size() - client()->minimumSize();
    m_grid1->resize(toPixels(kGrid1.width) + grown.width(), toPixels(kGrid1.height) + grown.height());
    for (const auto& [widget, place] : m_below)
        widget->move(place + QPoint(0, grown.height()));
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

void BillForm::restoreBill()
{
    BillStore::Restored kept = m_bills.restore(m_model->bill());
    switch (kept.state) {
    case BillStore::Restored::State::Read:
        m_model->restore(std::move(kept.contents.lines), kept.contents.prices.value_or(Prices::Zeinuki),
                         kept.contents.rounding.value_or(Rounding::Kirisute));
        return;
    case BillStore::Restored::State::MovedAside:
        msgBox(this, BillFormText::kKeptBillMovedAside, {kept.aside});
        break;
    case BillStore::Restored::State::SavingStopped:
        msgBox(this, BillFormText::kKeptBillUnreadable, {m_bills.fileName()});
        break;
    case BillStore::Restored::State::Missing:
        break;
    }
    m_model->restore({}, Prices::Zeinuki, Rounding::Kirisute);
}

void BillForm::saveBill()
{
    if (m_loading)
        return;
    if (m_bills.save(m_model->bill()) != BillStore::Saved::Failed) {
        m_toldSaveFailed = false;
        return;
    }
    if (!m_toldSaveFailed)
        msgBox(this, BillFormText::kCannotSaveBill, {m_bills.fileName()});
    m_toldSaveFailed = true;
}

void BillForm::showSummary()
{
    const BillCalc::Bill& bill = m_model->bill();
    const BillCalc::Summary summary = bill.summary();
    const QString rowNames[kSummaryRows] = {
        QStringLiteral("標準税率 %1%").arg(fromStd(bill.rateText(Category::Hyojun))),
        QStringLiteral("軽減税率 %1%").arg(fromStd(bill.rateText(Category::Keigen))), QStringLiteral("対象外"),
        QStringLiteral("合計")};
    for (int r = 0; r < kSummaryRows; ++r) {
        const BillCalc::Totals& t = r < kSummaryRows - 1 ? summary.rates[static_cast<std::size_t>(r)] : summary.bill;
        const bool taxed = r != static_cast<int>(Category::Taishogai);
        const QString figures[kSummaryColumns] = {
            fromStd(t.before.currency()), taxed ? fromStd(t.tax.currency()) : QString(),
            taxed && t.perItemTax != t.tax ? fromStd(t.perItemTax.currency()) : QString(),
            fromStd(t.after.currency())};
        for (int c = 0; c < kSummaryColumns; ++c) {
            auto* label = toolkit::find<QLabel>(this, "Label8", r * kSummaryColumns + c);
            label->setText(figures[c]);
            // Read as its text, with where it stands in the summary.
            label->setAccessibleDescription(rowNames[r] + QStringLiteral("の") +
                                            toolkit::find<QLabel>(this, "Label7", c)->text());
        }
    }
    auto* leftOut = toolkit::find<QLabel>(this, "Label9");
    const QString text = summary.leftOut == 0
                             ? QString()
                             : QStringLiteral("計算から除いた行: %1 行（赤い欄が数として読めません）").arg(summary.leftOut);
    leftOut->setText(text);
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
    return TaxRate::acceptsKey(c.unicode(), box->text().contains(QLatin1Char('.')));
}

void BillForm::rateChange(Category category)
{
    TextBox* box = m_rates[category == Category::Hyojun ? 0 : 1];
    const QString text = box->text();
    switch (TaxRate::check(text.toStdString())) {
    case TaxRate::Check::Ok:
        mark(box, false);
        if (text.toStdString() != m_model->bill().rateText(category)) {
            m_store.save(category == Category::Hyojun ? Key::HyojunZeiritsu : Key::KeigenZeiritsu, text);
            m_model->setRate(category, text);
        }
        break;
    case TaxRate::Check::AboveLimit:
        // Refused as the rate dialog refuses; the field goes back to the rate in use.
        msgBox(this, BillFormText::kAboveLimit);
        box->setText(fromStd(m_model->bill().rateText(category)));
        break;
    case TaxRate::Check::NotANumber:
    case TaxRate::Check::Negative:
        // Left as typed, marked; the rate in use and the stored one stay.
        mark(box, true);
        break;
    }
}

void BillForm::shinkiClick()
{
    m_model->replaceBill({}, m_model->bill().prices(), m_model->bill().rounding());
}

void BillForm::hirakuClick()
{
    const QString name = openFileName(this, QStringLiteral("CSV ファイルを開く"), csvFilter());
    if (name.isEmpty())
        return;
    const auto content = BillStore::readFile(name);
    if (!content) {
        msgBox(this, BillFormText::kCannotOpen, {name});
        return;
    }
    BillCsv::Outcome read = BillCsv::read(content->toStdString(), BillCsv::Form::Csv, m_model->bill());
    if (!read.contents) {
        msgBox(this, BillFormText::kNotABill, {name, QString::number(read.line), problemText(read.problem)});
        return;
    }
    m_model->replaceBill(std::move(read.contents->lines), read.contents->prices.value_or(m_model->bill().prices()),
                         read.contents->rounding.value_or(m_model->bill().rounding()));
}

void BillForm::hozonClick()
{
    QString name =
        saveFileName(this, QStringLiteral("CSV ファイルに保存"), QStringLiteral("明細.csv"), csvFilter());
    if (name.isEmpty())
        return;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".csv");
    QSaveFile file(name);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray::fromStdString(BillCsv::write(m_model->bill(), BillCsv::Form::Csv)));
        if (file.commit())
            return;
    }
    msgBox(this, BillFormText::kCannotSave, {name});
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
            if (const auto found = contents->findItems(caption(), Qt::MatchExactly); !found.isEmpty())
                contents->setCurrentItem(found.first());
}

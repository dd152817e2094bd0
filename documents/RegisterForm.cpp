#include "documents/RegisterForm.h"

#include "core/Invoice.h"
#include "documents/Issuing.h"
#include "settings/SettingsStore.h"
#include "toolkit/Accessible.h"
#include "toolkit/FileDialog.h"
#include "toolkit/Fitting.h"
#include "toolkit/MessageBox.h"
#include "toolkit/Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QStandardPaths>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace {

namespace RegisterText {
constexpr char kTitle[] = "エラー";
constexpr toolkit::MessageText kBadDate{
    "「%1」は日付として読めません。2026-12-01、2026/12/1 または 2026年12月1日 の形で入力してください。",
    toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kSwappedDates{"取引年月日の始まり（%1）が終わり（%2）より後です。", toolkit::kExclamation,
                                             kTitle};
constexpr toolkit::MessageText kSwappedAmounts{"税込合計の下限（%1）が上限（%2）より大きくなっています。",
                                               toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kAlreadyCancelled{"%1 はすでに取り消されています（%2）。", toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kBadAmount{"「%1」は円の金額として読めません。", toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kCopyDamaged{"この書類の控えを読めません（%1）。", toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kCannotSave{"「%1」に保存できません。\n%2", toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kCannotPrint{"印刷できませんでした。\n%1", toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kCannotShow{"控えを開けるアプリがありません。控えは「%1」にあります。", toolkit::kExclamation,
                                           kTitle};
constexpr toolkit::MessageText kCannotCancel{"取り消せません。\n%1", toolkit::kExclamation, kTitle};
// A cancelled e-invoice: the buyer's accounting has booked it, and only a document sent to it
// undoes that. JP PINT's is a credit note, a document with a number of its own, which the
// register does not issue.
constexpr toolkit::MessageText kEInvoiceCancelled{
    "%1 を取り消しました。\nこの書類はデジタルインボイスとしても発行しています。取引先の会計は受け取った請求書を"
    "そのまま記帳するので、取り消したことは取引先にも知らせてください。JP PINT ではクレジットノート（取消の書類）を"
    "送りますが、Kalvena はまだクレジットノートを発行しません。",
    toolkit::kInformation, kTitle};
constexpr toolkit::MessageText kNoReason{"取消の理由を入力してください。", toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kCannotConnect{"台帳を「%1」に置けません。\n%2", toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kCannotSaveSetting{"設定を保存できません。", toolkit::kExclamation, kTitle};
} // namespace RegisterText

constexpr const char* kHeaders[] = {"番号", "種類", "発行日", "取引年月日", "宛名", "合計", "消費税 10%", "消費税 8%", "状態"};
// What the date fields take, for the reader and the tip.
constexpr char kDateForms[] = "日付: 2026-12-01、2026/12/1 または 2026年12月1日";
// An empty register: how documents come into it.
// Rich text, so that --pdf is never broken across lines.
constexpr char kHowDocumentsCome[] = "書類は、明細計算の「PDF として保存」「デジタルインボイスとして保存」か「印刷」、"
                                     "またはコマンドラインの <span style=\"white-space:nowrap\">--pdf</span>、"
                                     "<span style=\"white-space:nowrap\">--pint</span> で発行すると、ここに記録されます。";
// What the commands did.
constexpr char kCopySaved[] = "「%1」に控えを保存しました。";
constexpr char kCopyPrinted[] = "%1 を「%2」で印刷しました。";
constexpr char kCopyWritten[] = "%1 を「%2」に書き出しました。";
constexpr char kCsvWritten[] = "「%1」に %2 件を書き出しました。";

QString yen(const QString& plain)
{
    bool ok = false;
    const long long value = plain.toLongLong(&ok);
    if (!ok)
        return plain.isEmpty() ? QString() : QStringLiteral("¥") + plain;
    const QString digits = QLocale(QLocale::Japanese, QLocale::Japan).toString(value < 0 ? -value : value);
    return (value < 0 ? QStringLiteral("-¥") : QStringLiteral("¥")) + digits;
}

QString dateText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("yyyy年M月d日")) : QString(); }

QLineEdit* field(const QString& name, const QString& placeholder)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    edit->setClearButtonEnabled(true);
    toolkit::readablePlaceholders(edit);
    return edit;
}

QLabel* label(const QString& text, QWidget* buddy)
{
    auto* l = new QLabel(text);
    l->setBuddy(buddy);
    return l;
}

bool sharesRest(int column) { return column == RegisterModel::kAtena || column == RegisterModel::kJotai; }

// 宛名 and 状態 share the room the other columns leave, each at least `usual` wide; where the
// room is less, the table scrolls sideways, and they are wider again (`scrolled`) so that a row
// keeps to a few lines: as the table is resized, and as the other columns follow the records
// read.
class RestShared : public QObject {
public:
    RestShared(QTableView* table, int usual, int scrolled)
        : QObject(table), m_table(table), m_usual(usual), m_scrolled(scrolled)
    {
        table->viewport()->installEventFilter(this);
        connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
            if (!sharesRest(column))
                share();
        });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            share();
        return false;
    }

private:
    void share()
    {
        QHeaderView* header = m_table->horizontalHeader();
        int rest = m_table->viewport()->width();
        for (int c = 0; c < RegisterModel::kColumns; ++c)
            if (!sharesRest(c))
                rest -= header->sectionSize(c);
        const int first = rest < 2 * m_usual ? m_scrolled : rest / 2;
        const int second = rest < 2 * m_usual ? m_scrolled : rest - first;
        if (first == header->sectionSize(RegisterModel::kAtena) && second == header->sectionSize(RegisterModel::kJotai))
            return;
        header->resizeSection(RegisterModel::kAtena, first);
        header->resizeSection(RegisterModel::kJotai, second);
        // Their words wrap anew: every row read is measured again.
        m_table->resizeRowsToContents();
    }

    QTableView* m_table;
    int m_usual;
    int m_scrolled;
};

} // namespace

RegisterModel::~RegisterModel() = default;

qint64 RegisterModel::setQuery(std::unique_ptr<DocumentRegister> reg, const DocumentRegister::Query& query)
{
    beginResetModel();
    m_reg = std::move(reg);
    m_query = query;
    m_query.before.reset();
    m_query.limit = kPage;
    m_found = m_reg->count(m_query);
    m_rows = m_reg->search(m_query);
    endResetModel();
    return m_found;
}

void RegisterModel::clear()
{
    beginResetModel();
    m_reg.reset();
    m_rows.clear();
    m_found = 0;
    endResetModel();
}

bool RegisterModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_reg && static_cast<qint64>(m_rows.size()) < m_found;
}

void RegisterModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent) || m_rows.empty())
        return;
    DocumentRegister::Query next = m_query;
    next.before = m_rows.back().id;
    std::vector<DocumentRegister::Row> more = m_reg->search(next);
    if (more.empty()) {
        m_found = static_cast<qint64>(m_rows.size()); // fewer than counted: a record is never removed, but stop
        return;
    }
    beginInsertRows({}, rowCount(), rowCount() + static_cast<int>(more.size()) - 1);
    for (DocumentRegister::Row& row : more)
        m_rows.push_back(std::move(row));
    endInsertRows();
}

int RegisterModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int RegisterModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant RegisterModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const DocumentRegister::Row& r = m_rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::TextAlignmentRole) {
        const bool amount = index.column() == kGokei || index.column() == kZei10 || index.column() == kZei8 ||
                            index.column() == kBango;
        return QVariant::fromValue(Qt::AlignVCenter | (amount ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case kBango:
        return QString::fromStdString(Invoice::numberText(r.number)).mid(4);
    case kShurui:
        return r.kind;
    case kHakkobi:
        return dateText(r.issued);
    case kTorihikibi:
        return dateText(r.dealFrom) + (r.dealTo.isValid() ? QStringLiteral("〜") + dateText(r.dealTo) : QString());
    case kAtena:
        return r.recipient;
    case kGokei:
        return yen(r.total);
    case kZei10:
        return yen(r.standardTax);
    case kZei8:
        return yen(r.reducedTax);
    case kJotai:
        return registerStateText(r);
    }
    return {};
}

QVariant RegisterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns ||
        (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    return QString::fromUtf8(kHeaders[section]);
}

RegisterForm::RegisterForm(std::function<void(const DocumentRegister::Row&)> correct, QWidget* parent)
    : QWidget(parent, Qt::Window), m_correct(std::move(correct))
{
    toolkit::useAccessibleInterfaces();
    setObjectName(QStringLiteral("hakkozumi"));
    showWhere();
    setAttribute(Qt::WA_DeleteOnClose);

    // The examples say they are examples: an empty field is no key, whatever grey text it shows.
    m_from = field(QStringLiteral("torihikiKara"), QStringLiteral("例 2026/12/1"));
    m_to = field(QStringLiteral("torihikiMade"), QStringLiteral("例 2026/12/31"));
    m_min = field(QStringLiteral("kingakuKara"), QStringLiteral("下限なし"));
    m_max = field(QStringLiteral("kingakuMade"), QStringLiteral("上限なし"));
    m_who = field(QStringLiteral("torihikisaki"), QStringLiteral("名前の一部"));
    // Longer than any name or key; a pasted page is cut here rather than searched for.
    for (QLineEdit* edit : {m_from, m_to, m_min, m_max})
        edit->setMaxLength(40);
    m_who->setMaxLength(200);
    m_kind = new QComboBox;
    m_kind->setObjectName(QStringLiteral("shurui"));
    m_kind->addItem(QStringLiteral("すべて"));
    // Each kind, then the simplified form (a search of it finds every kind in that form).
    for (const Invoice::KindInfo& kind : Invoice::kKinds)
        m_kind->addItem(QString::fromUtf8(kind.name));
    m_kind->addItem(QString::fromUtf8(Invoice::kSimplifiedName));
    m_search = new QPushButton(QStringLiteral("検索(&S)"));
    m_search->setObjectName(QStringLiteral("kensaku"));
    m_search->setDefault(true);
    m_search->setAutoDefault(true);

    // Wide enough for an example and the clear button.
    const int keyWidth = fontMetrics().horizontalAdvance(QStringLiteral("例 2026/12/31")) + 2 * fontMetrics().height();
    for (QLineEdit* edit : {m_from, m_to, m_min, m_max})
        edit->setMinimumWidth(keyWidth);
    // The total with tax is what the register keeps and searches: a bill of ¥44,000 before
    // tax is found by its ¥48,400.
    QLabel* const captions[] = {label(QStringLiteral("取引年月日(&D)"), m_from), label(QStringLiteral("税込合計(&M)"), m_min),
                                label(QStringLiteral("取引先(&W)"), m_who), label(QStringLiteral("種類(&K)"), m_kind)};
    const auto placeKeys = [&](bool narrow) {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
        for (int row : {0, 1}) {
            grid->addWidget(captions[row], row, 0);
            grid->addWidget(row == 0 ? m_from : m_min, row, 1);
            grid->addWidget(row == 0 ? m_till[0] : m_till[1], row, 2);
            grid->addWidget(row == 0 ? m_to : m_max, row, 3);
        }
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(3, 1);
        if (narrow) {
            // 取引先 and 種類 on a row of their own, under the ranges.
            auto* more = new QHBoxLayout;
            more->addWidget(m_who, 1);
            more->addWidget(captions[3]);
            more->addWidget(m_kind);
            more->addWidget(m_search);
            grid->addWidget(captions[2], 2, 0);
            grid->addLayout(more, 2, 1, 1, 3);
        } else {
            grid->addWidget(captions[2], 0, 4);
            grid->addWidget(m_who, 0, 5);
            grid->addWidget(captions[3], 1, 4);
            grid->addWidget(m_kind, 1, 5);
            grid->addWidget(m_search, 0, 6, 2, 1);
            grid->setColumnStretch(5, 1);
        }
        return grid;
    };
    m_till[0] = new QLabel(QStringLiteral("〜"));
    m_till[1] = new QLabel(QStringLiteral("〜"));
    // The room the screen gives the window's content.
    const int room = toolkit::boundedToScreen(this, QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)).width() -
                     2 * style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    // The search row's columns at their least, side by side.
    const auto least = [](std::initializer_list<QWidget*> column) {
        int width = 0;
        for (QWidget* w : column)
            width = std::max(width, std::max(w->minimumSizeHint().width(), w->minimumWidth()));
        return width;
    };
    const int wide = least({captions[0], captions[1]}) + least({m_from, m_min}) + least({m_till[0]}) + least({m_to, m_max}) +
                     least({captions[2], captions[3]}) + least({m_who, m_kind}) + least({m_search}) +
                     6 * style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
    QGridLayout* keys = placeKeys(wide > room);
    // The ends of the ranges by name, for assistive technology; the 〜 shows them.
    m_from->setAccessibleName(QStringLiteral("取引年月日から"));
    m_to->setAccessibleName(QStringLiteral("取引年月日まで"));
    m_min->setAccessibleName(QStringLiteral("税込合計から"));
    m_max->setAccessibleName(QStringLiteral("税込合計まで"));
    m_who->setAccessibleName(QStringLiteral("取引先"));
    m_kind->setAccessibleName(QStringLiteral("種類"));
    m_search->setAccessibleName(QStringLiteral("検索"));
    for (QLineEdit* edit : {m_from, m_to}) {
        edit->setAccessibleDescription(QString::fromUtf8(kDateForms));
        edit->setToolTip(QString::fromUtf8(kDateForms));
    }
    for (QLineEdit* edit : {m_min, m_max}) {
        edit->setAccessibleDescription(QStringLiteral("税込の合計、円"));
        edit->setToolTip(QStringLiteral("税込の合計（円）で探します"));
    }

    m_model = new RegisterModel(this);
    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("ichiran"));
    m_table->setAccessibleName(QStringLiteral("発行済み書類"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTabKeyNavigation(false);
    m_table->verticalHeader()->hide();
    m_table->setAlternatingRowColors(true);
    // Figures and dates as wide as they are; 宛名 and 状態 share the rest, their words wrapped
    // onto more lines of a row where the room is short, never cut.
    QHeaderView* columns = m_table->horizontalHeader();
    columns->setStretchLastSection(false);
    for (int c = 0; c < RegisterModel::kColumns; ++c)
        columns->setSectionResizeMode(c, sharesRest(c) ? QHeaderView::Interactive : QHeaderView::ResizeToContents);
    new RestShared(m_table, fontMetrics().horizontalAdvance(QStringLiteral("株式会社みほん")),
                   fontMetrics().horizontalAdvance(QStringLiteral("株式会社みほん商事　御中")));
    m_table->setWordWrap(true);
    // Each row as tall as its lines: measured as the rows are read (and by RestShared when the
    // columns that wrap change), not all of them again at each page read.
    connect(m_model, &QAbstractItemModel::rowsInserted, m_table, [this](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row)
            m_table->resizeRowToContents(row);
    });
    connect(m_model, &QAbstractItemModel::modelReset, m_table, [this] { m_table->resizeRowsToContents(); });
    toolkit::tellsColumnOnEntry(m_table);

    m_found = new QLabel;
    m_found->setObjectName(QStringLiteral("kensu"));
    m_note = new QLabel;
    m_note->setObjectName(QStringLiteral("oshirase"));
    m_note->setWordWrap(true);
    m_note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_note->hide();

    QList<QPushButton*> all;
    const auto button = [&](const char* name, const char* caption, void (RegisterForm::*handler)(), bool record) {
        auto* b = new QPushButton(QString::fromUtf8(caption));
        b->setObjectName(QLatin1String(name));
        // Read as its words, without the access key's letter and the dots of a dialog.
        b->setAccessibleName(b->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)|\\.\\.\\.$"))));
        // Enter presses the focused button, as Space does.
        b->setAutoDefault(true);
        connect(b, &QPushButton::clicked, this, handler);
        all << b;
        if (record)
            m_recordButtons << b;
        return b;
    };
    button("hiraku", "開く(&O)", &RegisterForm::openCopy, true);
    button("hikaeHozon", "控えを保存(&A)...", &RegisterForm::saveCopy, true);
    button("saiinsatsu", "再印刷(&P)...", &RegisterForm::reprint, true);
    button("teisei", "訂正(&C)", &RegisterForm::correct, true);
    m_cancel = button("torikeshi", "取消(&X)...", &RegisterForm::cancelRecord, true);
    button("csvKakidashi", "CSV 書き出し(&E)...", &RegisterForm::exportCsv, false);
    button("daichoSetsuzoku", "台帳の場所(&L)...", &RegisterForm::chooseServer, false);
    auto* close = new QPushButton(QStringLiteral("閉じる"));
    close->setObjectName(QStringLiteral("tojiru"));
    close->setAutoDefault(true);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    all << close;
    // The buttons for the record, then the others; on two rows where one does not fit.
    int buttonsWidth = 0;
    for (QPushButton* b : all)
        buttonsWidth += b->sizeHint().width() + style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
    auto* buttons = new QVBoxLayout;
    auto* forRecord = new QHBoxLayout;
    QHBoxLayout* others = buttonsWidth > room ? new QHBoxLayout : forRecord;
    buttons->addLayout(forRecord);
    if (others != forRecord)
        buttons->addLayout(others);
    for (QPushButton* b : std::as_const(m_recordButtons))
        forRecord->addWidget(b);
    forRecord->addStretch();
    if (others != forRecord)
        others->addStretch();
    for (QPushButton* b : std::as_const(all))
        if (!m_recordButtons.contains(b))
            others->addWidget(b);
    // Esc and Ctrl+W close the window.
    for (QShortcut* shortcut : {new QShortcut(QKeySequence(Qt::Key_Escape), this),
                                new QShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_W), this)})
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(keys);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_found);
    layout->addWidget(m_note);
    layout->addLayout(buttons);

    connect(m_search, &QPushButton::clicked, this, &RegisterForm::search);
    for (QLineEdit* edit : {m_from, m_to, m_min, m_max, m_who})
        connect(edit, &QLineEdit::returnPressed, this, &RegisterForm::search);
    connect(m_table, &QTableView::activated, this, &RegisterForm::openCopy);
    connect(m_model, &QAbstractItemModel::modelReset, this, &RegisterForm::showChosen);
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &RegisterForm::showChosen);
    // Reached with no record chosen (on opening, after a search), the table chooses its first,
    // so the buttons have a record to act on and it is shown. The table is the connection's
    // context and all it touches: the focus also moves while this window is being destroyed,
    // when it is a RegisterForm no longer.
    QTableView* table = m_table;
    connect(qApp, &QApplication::focusChanged, table, [table](QWidget*, QWidget* now) {
        if (now == table && !table->currentIndex().isValid() && table->model()->rowCount() > 0)
            table->setCurrentIndex(table->model()->index(0, 0));
    });
    search();

    // The size the user gave it, else the content's; within the screen, in its middle.
    const SettingsStore store;
    QSize size = contentSize();
    bool ok = false;
    if (const int width = store.read(Key::HakkozumiWd).toInt(&ok); ok && width > 0 && width < 1000000)
        size.setWidth(toolkit::toPixels(width));
    if (const int height = store.read(Key::HakkozumiHt).toInt(&ok); ok && height > 0 && height < 1000000)
        size.setHeight(toolkit::toPixels(height));
    size = toolkit::boundedToScreen(this, size.expandedTo(minimumSizeHint()));
    resize(size);
    m_opened = this->size();
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        move(area.left() + std::max(0, (area.width() - size.width() - toolkit::kFrameRoom.width()) / 2),
             area.top() + std::max(0, (area.height() - size.height() - toolkit::kFrameRoom.height()) / 2));
    }
}

QSize RegisterForm::contentSize()
{
    ensurePolished();
    // The columns at the width of what they show, 宛名 and 状態 at least at a usual length.
    const int usual = fontMetrics().horizontalAdvance(QStringLiteral("株式会社みほん商事 御中"));
    int width = 0;
    for (int c = 0; c < RegisterModel::kColumns; ++c) {
        const QAbstractItemView* view = m_table; // sizeHintForColumn() is public here
        int column = std::max(view->sizeHintForColumn(c), m_table->horizontalHeader()->sectionSizeHint(c));
        if (sharesRest(c))
            column = std::clamp(column, usual, 2 * usual);
        width += column;
    }
    width += 2 * m_table->frameWidth() + m_table->verticalScrollBar()->sizeHint().width();
    // A dozen rows under the header.
    const int rows = 12 * (fontMetrics().height() + 8) + m_table->horizontalHeader()->sizeHint().height() +
                     2 * m_table->frameWidth();
    layout()->activate();
    const QSize around = layout()->sizeHint() - m_table->sizeHint();
    const QMargins margins = layout()->contentsMargins();
    return {std::max(layout()->sizeHint().width(), width + margins.left() + margins.right()), around.height() + rows};
}

void RegisterForm::closeEvent(QCloseEvent* event)
{
    // The size as the user left it, for the next time; one the user did not change is not kept,
    // so the window follows its content (and the font) until the user sizes it.
    if (!isMaximized() && !isFullScreen() && isVisible() && size() != m_opened) {
        const SettingsStore store;
        store.save(Key::HakkozumiWd, QString::number(qRound(toolkit::toTwips(width()))));
        store.save(Key::HakkozumiHt, QString::number(qRound(toolkit::toTwips(height()))));
    }
    QWidget::closeEvent(event);
}

void RegisterForm::tell(const QString& text)
{
    m_note->setTextFormat(Qt::PlainText); // a file's name as it is
    m_note->setText(text);
    m_note->setVisible(!text.isEmpty());
    if (!text.isEmpty())
        toolkit::announce(this, text);
}

bool RegisterForm::search()
{
    DocumentRegister::Query query;
    // A key that cannot be read is told, and its field takes the focus; ends the wrong way round
    // would find nothing, and say only 0 件.
    using Problem = DocumentRegister::KeyProblem;
    const auto refused = [this](const toolkit::MessageText& message, const QStringList& values, QLineEdit* field) {
        toolkit::msgBox(this, message, values);
        field->setFocus();
        return false;
    };
    switch (DocumentRegister::readKeys({m_from->text(), m_to->text(), m_min->text(), m_max->text()}, &query)) {
    case Problem::None:
        break;
    case Problem::BadFrom:
        return refused(RegisterText::kBadDate, {m_from->text()}, m_from);
    case Problem::BadTo:
        return refused(RegisterText::kBadDate, {m_to->text()}, m_to);
    case Problem::BadMin:
        return refused(RegisterText::kBadAmount, {m_min->text()}, m_min);
    case Problem::BadMax:
        return refused(RegisterText::kBadAmount, {m_max->text()}, m_max);
    case Problem::SwappedDates:
        return refused(RegisterText::kSwappedDates, {m_from->text().trimmed(), m_to->text().trimmed()}, m_to);
    case Problem::SwappedAmounts:
        return refused(RegisterText::kSwappedAmounts, {m_min->text().trimmed(), m_max->text().trimmed()}, m_max);
    }
    query.who = m_who->text();
    query.kind = m_kind->currentIndex() > 0 ? m_kind->currentText() : QString();
    auto reg = std::make_unique<DocumentRegister>();
    // Each search's outcome is spoken as it is shown, the number found as well as a failure.
    const auto shown = [this](const QString& text) {
        m_found->setText(text);
        m_table->setAccessibleName(QStringLiteral("発行済み書類 %1").arg(text));
        if (isVisible())
            toolkit::announce(this, text);
    };
    tell(QString());
    showWhere(); // the register in use, which 台帳の場所 may have changed
    if (const QString problem = issuing::openProblem(*reg); !problem.isEmpty()) {
        m_model->clear();
        shown(problem);
        return false;
    }
    const std::vector<DocumentRegister::Gap> gaps = reg->gaps();
    // What the register's check found comes first: the list may not be what was issued.
    const QStringList findings = reg->findings();
    const qint64 count = m_model->setQuery(std::move(reg), query);
    QString found = QStringLiteral("%1 件").arg(count);
    if (const QString problem = m_model->problem(); !problem.isEmpty()) {
        shown(QStringLiteral("検索できません（%1）").arg(problem));
        return false;
    }
    // Nothing in the register at all: how documents come into it.
    if (count == 0 && gaps.empty()) {
        DocumentRegister whole;
        if (whole.count() == 0 && !whole.problem()) {
            m_note->setTextFormat(Qt::RichText);
            m_note->setText(QString::fromUtf8(kHowDocumentsCome));
            m_note->show();
        }
    }
    if (!gaps.empty()) {
        QStringList numbers;
        for (const DocumentRegister::Gap& gap : gaps)
            numbers << QStringLiteral("%1 %2").arg(gap.number).arg(registerGapText(gap.state));
        found += QStringLiteral("（記録のない番号: %1）").arg(numbers.join(QStringLiteral("、")));
    }
    if (!findings.isEmpty())
        found = QStringLiteral("台帳の検査で見つかったこと: %1。").arg(findings.join(QStringLiteral("、"))) + found;
    shown(found);
    return true;
}

void RegisterForm::showWhere()
{
    setWindowTitle(QStringLiteral("発行済み書類 — ") + DocumentRegister().where());
}

void RegisterForm::showChosen()
{
    const QModelIndex at = m_table->currentIndex();
    const bool any = at.isValid();
    for (QPushButton* b : m_recordButtons)
        b->setEnabled(any);
    if (!any)
        return;
    // The record the buttons act on is the one shown selected: the first Tab into the table
    // makes a cell current without selecting it.
    if (!m_table->selectionModel()->isRowSelected(at.row(), {}))
        m_table->selectionModel()->select(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // A cancelled record cannot be cancelled again.
    m_cancel->setEnabled(m_model->rows()[static_cast<std::size_t>(at.row())].cancelled.isEmpty());
}

std::optional<DocumentRegister::Row> RegisterForm::chosen()
{
    const QModelIndex at = m_table->currentIndex();
    if (!at.isValid())
        return std::nullopt;
    return m_model->rows()[static_cast<std::size_t>(at.row())];
}

std::optional<QByteArray> RegisterForm::keptCopy(const DocumentRegister::Row& row)
{
    DocumentRegister reg;
    const std::optional<QByteArray> bytes = reg.pdf(row.id);
    if (!bytes)
        toolkit::msgBox(this, RegisterText::kCopyDamaged, {registerProblemText(reg.problem())});
    return bytes;
}

void RegisterForm::openCopy()
{
    const auto row = chosen();
    const std::optional<QByteArray> bytes = row ? keptCopy(*row) : std::nullopt;
    if (!bytes)
        return;
    // A copy for the viewer in the user's runtime folder, which only the user can read.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    const QString file = folder + QStringLiteral("/kalvena-%1-%2.pdf").arg(row->kind).arg(row->number, 6, 10, QLatin1Char('0'));
    if (const QString problem = issuing::writeWhole(file, *bytes); !problem.isEmpty()) {
        toolkit::msgBox(this, RegisterText::kCannotSave, {file, problem});
        return;
    }
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        toolkit::msgBox(this, RegisterText::kCannotShow, {file});
}

void RegisterForm::saveCopy()
{
    const auto row = chosen();
    const std::optional<QByteArray> bytes = row ? keptCopy(*row) : std::nullopt;
    if (!bytes)
        return;
    const QString suggested = row->kind + QStringLiteral("-%1.pdf").arg(row->number, 6, 10, QLatin1Char('0'));
    // A document issued as e-invoice too offers that copy: a name ending in .xml saves it.
    DocumentRegister reg;
    const std::optional<QByteArray> einvoice = reg.einvoice(row->id);
    QString name = toolkit::saveFileName(this, QStringLiteral("控えを保存"), suggested,
                                         einvoice ? QStringLiteral("PDF ファイル (*.pdf);;デジタルインボイス (*.xml)")
                                                  : QStringLiteral("PDF ファイル (*.pdf)"));
    if (name.isEmpty())
        return;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".pdf");
    const bool xml = einvoice && QFileInfo(name).suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0;
    if (const QString problem = issuing::writeWhole(name, xml ? *einvoice : *bytes); !problem.isEmpty()) {
        toolkit::msgBox(this, RegisterText::kCannotSave, {name, problem});
        return;
    }
    toolkit::rememberFolder(name);
    tell(QString::fromUtf8(kCopySaved).arg(QDir::toNativeSeparators(name)));
}

void RegisterForm::reprint()
{
    const auto row = chosen();
    const std::optional<QByteArray> bytes = row ? keptCopy(*row) : std::nullopt;
    if (!bytes)
        return;
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("再印刷"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString what = row->kind + QLatin1Char(' ') + QString::fromStdString(Invoice::numberText(row->number));
    // Printed to a file: the kept PDF written there whole, as issued.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        const QString name = printer.outputFileName();
        if (const QString problem = issuing::writeWhole(name, *bytes); !problem.isEmpty()) {
            toolkit::msgBox(this, RegisterText::kCannotSave, {name, problem});
            return;
        }
        tell(QString::fromUtf8(kCopyWritten).arg(what, QDir::toNativeSeparators(name)));
        return;
    }
    // The kept PDF itself goes to the print system, so the paper is the document as issued.
    QProcess lp;
    lp.start(QStringLiteral("lp"), {QStringLiteral("-d"), printer.printerName(), QStringLiteral("-n"),
                                    QString::number(std::max(1, printer.copyCount())), QStringLiteral("-t"),
                                    row->kind + QLatin1Char(' ') + QString::fromStdString(Invoice::numberText(row->number)),
                                    QStringLiteral("--"), QStringLiteral("-")});
    if (!lp.waitForStarted(10000)) {
        toolkit::msgBox(this, RegisterText::kCannotPrint, {lp.errorString()});
        return;
    }
    lp.write(*bytes);
    lp.closeWriteChannel();
    const bool finished = lp.waitForFinished(60000);
    if (finished && lp.exitStatus() == QProcess::NormalExit && lp.exitCode() == 0) {
        tell(QString::fromUtf8(kCopyPrinted).arg(what, printer.printerName()));
        return;
    }
    // The print system's own words; where it said none, what became of lp.
    QString why = QString::fromLocal8Bit(lp.readAllStandardError()).trimmed();
    if (why.isEmpty())
        why = !finished ? QStringLiteral("印刷システムが応答しません")
              : lp.exitStatus() != QProcess::NormalExit ? QStringLiteral("lp が途中で終わりました")
                                                         : QStringLiteral("lp が終了コード %1 で終わりました").arg(lp.exitCode());
    toolkit::msgBox(this, RegisterText::kCannotPrint, {why});
}

void RegisterForm::correct()
{
    if (const auto row = chosen(); row && m_correct) {
        DocumentRegister reg;
        if (const auto whole = reg.row(row->id))
            m_correct(*whole);
    }
}

void RegisterForm::cancelRecord()
{
    const auto row = chosen();
    if (!row)
        return;
    const QString what = row->kind + QLatin1Char(' ') + QString::fromStdString(Invoice::numberText(row->number));
    if (!row->cancelled.isEmpty()) {
        toolkit::msgBox(this, RegisterText::kAlreadyCancelled, {what, registerStateText(*row)});
        return;
    }
    bool ok = false;
    const QString reason =
        QInputDialog::getText(this, QStringLiteral("取消"),
                              QStringLiteral("%1 %2 を取り消す理由:").arg(row->kind, QString::fromStdString(Invoice::numberText(row->number))),
                              QLineEdit::Normal, QString(), &ok)
            .trimmed();
    if (!ok)
        return;
    if (reason.isEmpty()) {
        toolkit::msgBox(this, RegisterText::kNoReason);
        return;
    }
    DocumentRegister reg;
    if (!reg.cancel(row->id, reason)) {
        toolkit::msgBox(this, RegisterText::kCannotCancel, {registerProblemText(reg.problem())});
        return;
    }
    if (reg.einvoice(row->id))
        toolkit::msgBox(this, RegisterText::kEInvoiceCancelled, {what});
    const int at = m_table->currentIndex().row();
    search();
    m_table->setCurrentIndex(m_model->index(std::min(at, m_model->rowCount() - 1), 0));
}

void RegisterForm::exportCsv()
{
    QString name = toolkit::saveFileName(this, QStringLiteral("CSV 書き出し"), QStringLiteral("発行済み書類.csv"),
                                         QStringLiteral("CSV ファイル (*.csv)"));
    if (name.isEmpty())
        return;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".csv");
    // Every record the search found, not only those read into the table so far.
    DocumentRegister reg;
    DocumentRegister::Query all = m_model->query();
    all.limit = 0;
    const std::vector<DocumentRegister::Row> rows = reg.search(all);
    // And the numbers without a record: all of them for the whole register, else those among
    // the records found.
    const bool everything = !all.from && !all.to && !all.min && !all.max && all.who.trimmed().isEmpty() && all.kind.isEmpty();
    const std::vector<DocumentRegister::Gap> gaps = DocumentRegister::gapsAmong(reg.gaps(), rows, everything);
    // A search that failed is told, even when the table found nothing: an empty list written
    // for it would read as a register with no such records.
    if (reg.problem()) {
        toolkit::msgBox(this, RegisterText::kCannotSave, {name, registerProblemText(reg.problem())});
        return;
    }
    if (const QString problem = issuing::writeWhole(name, DocumentRegister::csv(rows, gaps)); !problem.isEmpty()) {
        toolkit::msgBox(this, RegisterText::kCannotSave, {name, problem});
        return;
    }
    toolkit::rememberFolder(name);
    tell(QString::fromUtf8(kCsvWritten).arg(QDir::toNativeSeparators(name)).arg(rows.size()));
}

void RegisterForm::chooseServer()
{
    const SettingsStore store;
    bool ok = false;
    const QString connection =
        QInputDialog::getText(this, QStringLiteral("台帳の場所"),
                              QStringLiteral("PostgreSQL サーバーの接続（例: host=server dbname=kalvena user=office）。\n"
                                             "空にすると、このパソコンの SQLite のファイルに戻ります。\n"
                                             "パスワードは ~/.pgpass かキーリングに入れてください。"),
                              QLineEdit::Normal, store.read(Key::DaichoSetsuzoku), &ok)
            .trimmed();
    if (!ok)
        return;
    if (!connection.isEmpty()) {
        // Set only once the server answers, so no document is refused for a mistyped name.
        DocumentRegister server(DocumentRegister::Postgres{connection});
        if (server.open().state != DocumentRegister::Opened::State::Ok) {
            toolkit::msgBox(this, RegisterText::kCannotConnect, {DocumentRegister::withoutSecrets(connection), registerProblemText(server.problem())});
            return;
        }
    }
    if (!store.save(Key::DaichoSetsuzoku, connection)) {
        toolkit::msgBox(this, RegisterText::kCannotSaveSetting);
        return;
    }
    search();
}

/*
 * Turns a computed bill summary into a four-by-four grid of ready-made texts and shows it in a
 * table that sizes itself to them. update() stores each text that differs and signals that cell or
 * row header; the view's constructor connects those signals to arrange(), which measures the texts
 * again and sets column widths and table height. resizeEvent() runs the same arrange() when the
 * space changes. The cached texts are the only state, so data() and headerData() merely look them
 * up, and the figures are empty until the first update().
 */
#include "forms/BillSummary.h"

#include <QFont>
#include <QHeaderView>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <numeric>

using BillCalc::Category;

namespace {
QString fromStd(const std::string& text) { return QString::fromStdString(text); }
const char* const kColumnNames[BillSummaryModel::kColumns] = {"税抜", "消費税", "明細ごとの税", "税込"};
} // namespace

BillSummaryModel::BillSummaryModel(QObject* parent) : QAbstractTableModel(parent)
{
    // These names stand without a rate until the first update(). The last two never change, since
    // update() copies them back from here.
    m_rowNames = {QStringLiteral("標準"), QStringLiteral("軽減"), QStringLiteral("対象外"), QStringLiteral("合計")};
}

void BillSummaryModel::update(const BillCalc::Bill& bill, const BillCalc::Summary& summary)
{
    // Only the %1 is replaced and the second percent sign stays, so a rate text of 10 gives "標準
    // 10%".
    const std::array<QString, kRows> names = {
        QStringLiteral("標準 %1%").arg(fromStd(bill.rateText(Category::Hyojun))),
        QStringLiteral("軽減 %1%").arg(fromStd(bill.rateText(Category::Keigen))), m_rowNames[2], m_rowNames[3]};
    for (int r = 0; r < kRows; ++r) {
        if (names[r] != m_rowNames[r]) {
            // Stored before the signal, because a connected view reads the new name back through
            // headerData() at once.
            m_rowNames[r] = names[r];
            emit headerDataChanged(Qt::Vertical, r, r);
        }
        // Rows 0 to 2 index summary.rates directly, so the row names must keep the order of that
        // array; row 3 takes the totals of the whole bill.
        const BillCalc::Totals& t = r < kRows - 1 ? summary.rates[static_cast<std::size_t>(r)] : summary.bill;
        // The row number is compared with the category's value, so the two must stay equal. The
        // untaxed row leaves both tax columns blank instead of showing a zero.
        const bool taxed = r != static_cast<int>(Category::Taishogai);
        const std::array<QString, kColumns> figures = {
            fromStd(t.before.currency()), taxed ? fromStd(t.tax.currency()) : QString(),
            taxed && t.perItemTax != t.tax ? fromStd(t.perItemTax.currency()) : QString(), fromStd(t.after.currency())};
        for (int c = 0; c < kColumns; ++c) {
            if (figures[c] == m_figures[r][c])
                continue;
            m_figures[r][c] = figures[c];
            emit dataChanged(index(r, c), index(r, c), {Qt::DisplayRole});
        }
    }
}

int BillSummaryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kRows; }
int BillSummaryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant BillSummaryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= kRows || index.column() >= kColumns)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_figures[index.row()][index.column()];
    case Qt::AccessibleTextRole:
        // A reader that reads the whole row reads its cells, never its header: the row's first
        // cell says whose figures they are ("標準 10% ¥400").
        if (index.column() == 0)
            return m_rowNames[static_cast<std::size_t>(index.row())] + QLatin1Char(' ') + m_figures[index.row()][0];
        // The other columns give no accessible text of their own, and Qt then falls back on the
        // displayed figure.
        break;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::FontRole:
        if (index.row() == kRows - 1) {
            // Only the weight is set here; the delegate takes family and size from the view's
            // font, which is why contentWidth() can measure with a bold copy of that font.
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        break;
    default:
        break;
    }
    return {};
}

QVariant BillSummaryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) {
        if (role == Qt::TextAlignmentRole && orientation == Qt::Horizontal)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (orientation == Qt::Horizontal && section >= 0 && section < kColumns)
        return QString::fromUtf8(kColumnNames[section]);
    if (orientation == Qt::Vertical && section >= 0 && section < kRows)
        return m_rowNames[static_cast<std::size_t>(section)];
    return {};
}

Qt::ItemFlags BillSummaryModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

BillSummaryView::BillSummaryView(BillSummaryModel* model, QWidget* parent) : QTableView(parent)
{
    // The model comes first, since arrange() below reads headers and figures through model().
    setModel(model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // A figure cut short with an ellipsis could be misread, so a lack of room is met by scrolling
    // sideways.
    setTextElideMode(Qt::ElideNone);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    setAccessibleName(QStringLiteral("集計"));
    // A figure that grows may need a wider column; a rate, a wider row header.
    const auto refit = [this] {
        arrange();
        // The size hint is built from the same texts, so the layout has to ask for it again.
        updateGeometry();
    };
    connect(model, &QAbstractItemModel::dataChanged, this, refit);
    connect(model, &QAbstractItemModel::headerDataChanged, this, refit);
    arrange();
}

int BillSummaryView::contentWidth(int column) const
{
    const int padding = fontMetrics().height();
    int width = horizontalHeader()->fontMetrics().horizontalAdvance(
                    model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()) + padding;
    // Every row is measured in bold, though only the last is drawn so; the others come out
    // slightly generous.
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    for (int r = 0; r < BillSummaryModel::kRows; ++r)
        width = std::max(width, boldMetrics.horizontalAdvance(model()->index(r, column).data().toString()) + padding);
    return width;
}

int BillSummaryView::tableHeight(bool scrolling) const
{
    int height = horizontalHeader()->sizeHint().height() + 2 * frameWidth() +
                 verticalHeader()->defaultSectionSize() * BillSummaryModel::kRows;
    if (scrolling)
        height += horizontalScrollBar()->sizeHint().height();
    return height;
}

QSize BillSummaryView::sizeHint() const
{
    int width = verticalHeader()->sizeHint().width() + 2 * frameWidth();
    for (int c = 0; c < BillSummaryModel::kColumns; ++c)
        width += contentWidth(c);
    // At this width the columns just fit, so no height is reserved for a scroll bar.
    return {width, tableHeight(false)};
}

QSize BillSummaryView::minimumSizeHint() const
{
    // Narrower than the figures it scrolls; as tall as its rows.
    return {verticalHeader()->sizeHint().width() + 2 * frameWidth() + 4 * fontMetrics().height(), tableHeight(false)};
}

void BillSummaryView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    arrange();
}

void BillSummaryView::arrange()
{
    std::array<int, BillSummaryModel::kColumns> widths{};
    for (int c = 0; c < BillSummaryModel::kColumns; ++c)
        widths[c] = contentWidth(c);
    const int needed = std::accumulate(widths.begin(), widths.end(), 0);
    // The frame and the row header take their part first; what remains is for the columns.
    const int room = width() - 2 * frameWidth() - verticalHeader()->width();
    // The room beyond the figures shared evenly; none to share and the table scrolls.
    const int extra = std::max(0, room - needed);
    for (int c = 0; c < BillSummaryModel::kColumns; ++c) {
        // The division's remainder goes to the first columns, one pixel each: 10 spare pixels over
        // 4 columns give 3, 3, 2 and 2, so no gap is left at the right.
        const int share = extra / BillSummaryModel::kColumns + (c < extra % BillSummaryModel::kColumns ? 1 : 0);
        setColumnWidth(c, widths[c] + share);
    }
    // Columns that fill the room exactly still fit; one pixel more brings the scroll bar and its
    // extra height.
    const int height = tableHeight(needed > room);
    // Setting the height can resize the widget and lead back here through resizeEvent(). The
    // height does not depend on the current height, so a repeated pass finds it already in place
    // and stops.
    if (minimumHeight() != height || maximumHeight() != height)
        setFixedHeight(height);
}

/*
 * Holds the lines, options and rates of one bill, shows them as a table and keeps the undo
 * history. A change made by the user is wrapped in an undo command and pushed on m_undo. The push
 * runs redo at once, and redo and undo both end in one of the apply functions, which alter m_bill
 * and emit the signals that views and the window follow. restore goes round the stack: it sets the
 * bill directly and empties the history. Whether the bill counts as unsaved comes from the stack's
 * clean mark together with the file name, so the two have to be kept in step.
 */
#include "forms/BillModel.h"

#include "core/TaxRate.h"

#include <QColor>
#include <QUndoCommand>

#include <algorithm>

using BillCalc::Category;
using BillCalc::Line;
using BillCalc::LineState;
using BillCalc::Prices;
using BillCalc::Rounding;

namespace {

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

// The text as a cell shows it: its beginning only when it is long, cut between characters.
QString shown(const std::string& text)
{
    if (text.size() <= BillModel::kShownBytes)
        return fromStd(text);
    std::size_t end = BillModel::kShownBytes;
    // Bytes of the form 10xxxxxx continue a UTF-8 character. If the limit falls on the third byte
    // of a three-byte character, end steps back two places to its first byte, and the whole
    // character is dropped. Reading text[end] is in range because the text is longer than the
    // limit here.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(end)) + QStringLiteral("…");
}

QString notANumber() { return QStringLiteral("数として読めません。この行は合計に含まれていません。"); }

// Keeps the whole line before and after, not just the changed field, so undo needs nothing from
// the model. The column only tells applyLine which cell to report as edited.
class LineCommand : public QUndoCommand {
public:
    LineCommand(BillModel* model, int row, Line before, Line after, int column)
        : m_model(model), m_row(row), m_before(std::move(before)), m_after(std::move(after)), m_column(column)
    {
    }
    void redo() override { m_model->applyLine(m_row, m_after, m_column); }
    void undo() override { m_model->applyLine(m_row, m_before, m_column); }

private:
    BillModel* m_model;
    int m_row;
    Line m_before, m_after;
    int m_column;
};

// Inserts the lines at the row; as `removal`, removes them instead.
class InsertCommand : public QUndoCommand {
public:
    InsertCommand(BillModel* model, int row, std::vector<Line> lines, bool removal)
        : m_model(model), m_row(row), m_lines(std::move(lines)), m_removal(removal)
    {
    }
    void redo() override { m_removal ? remove() : m_model->applyInsert(m_row, m_lines); }
    void undo() override { m_removal ? m_model->applyInsert(m_row, m_lines) : remove(); }

private:
    // The count comes from the stored lines. The row still fits because the stack undoes in
    // reverse order, so the bill is back in the state this command left.
    void remove() { m_model->applyRemove(m_row, static_cast<int>(m_lines.size())); }
    BillModel* m_model;
    int m_row;
    std::vector<Line> m_lines;
    bool m_removal;
};

class OptionsCommand : public QUndoCommand {
public:
    // The state to return to is read from the model here, so the command must be built just before
    // it is pushed, with no other change in between.
    OptionsCommand(BillModel* model, Prices prices, Rounding rounding)
        : m_model(model), m_before{model->bill().prices(), model->bill().rounding()}, m_after{prices, rounding}
    {
    }
    void redo() override { m_model->applyOptions(m_after.first, m_after.second); }
    void undo() override { m_model->applyOptions(m_before.first, m_before.second); }

private:
    BillModel* m_model;
    std::pair<Prices, Rounding> m_before, m_after;
};

class RateCommand : public QUndoCommand {
public:
    RateCommand(BillModel* model, Category category, std::string after)
        : m_model(model), m_category(category), m_before(model->bill().rateText(category)), m_after(std::move(after))
    {
    }
    void redo() override { m_model->applyRate(m_category, m_after); }
    void undo() override { m_model->applyRate(m_category, m_before); }

private:
    BillModel* m_model;
    Category m_category;
    std::string m_before, m_after;
};

// Swaps the whole bill, with a full copy of both sides. The file name travels with the lines, so
// undoing an opened file brings back the earlier bill under its own name.
class BillCommand : public QUndoCommand {
public:
    BillCommand(BillModel* model, std::vector<Line> lines, Prices prices, Rounding rounding,
                const BillModel::Rates& rates, const QString& fileName)
        : m_model(model),
          m_before{model->bill().lines(), model->bill().prices(), model->bill().rounding(), model->rates(),
                   model->fileName()},
          m_after{std::move(lines), prices, rounding, rates, fileName}
    {
    }
    void redo() override { apply(m_after); }
    void undo() override { apply(m_before); }

private:
    struct State {
        std::vector<Line> lines;
        Prices prices;
        Rounding rounding;
        BillModel::Rates rates;
        QString fileName;
    };
    void apply(const State& s) { m_model->applyBill(s.lines, s.prices, s.rounding, s.rates, s.fileName); }
    BillModel* m_model;
    State m_before, m_after;
};

} // namespace

BillModel::BillModel(QObject* parent) : QAbstractTableModel(parent) {}

// The undo stack tells of its clean state as it goes: not to a window being destroyed.
BillModel::~BillModel() { m_undo.blockSignals(true); }

int BillModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_bill.size());
}

int BillModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

// Only a line left out of the total can be marked, and then just the cell that does not read as a
// number. If neither price nor quantity reads, both cells are marked.
bool BillModel::marked(const QModelIndex& index) const
{
    if (index.column() != kTanka && index.column() != kSuryo)
        return false;
    const BillCalc::LineResult result = m_bill.result(static_cast<std::size_t>(index.row()));
    if (result.state != LineState::LeftOut)
        return false;
    return index.column() == kTanka ? !result.priceReads : !result.quantityReads;
}

QVariant BillModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Line& line = m_bill.line(static_cast<std::size_t>(index.row()));
    // Only the display is shortened. The edit role gives the full text, since an editor filled
    // with the cut text would write the cut back to the bill.
    const auto text = role == Qt::DisplayRole ? shown : fromStd;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case kHinmei:
            return text(line.name);
        case kTanka:
            return text(line.price);
        case kSuryo:
            return text(line.quantity);
        case kZeiritsu:
            // An editor gets the category as a number, the same form setData turns back into a
            // Category; the display gets its text.
            if (role == Qt::EditRole)
                return static_cast<int>(line.category);
            return fromStd(m_bill.categoryText(line.category));
        case kKingaku: {
            const BillCalc::LineResult result = m_bill.result(static_cast<std::size_t>(index.row()));
            // The amount stays blank unless the line is counted.
            return result.state == LineState::Counted ? fromStd(result.amount.currency()) : QString();
        }
        }
        break;
    case Qt::TextAlignmentRole:
        if (index.column() == kTanka || index.column() == kSuryo || index.column() == kKingaku)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case Qt::BackgroundRole:
        if (marked(index))
            return QColor(255, 200, 200);
        break;
    case Qt::ForegroundRole: // dark on the mark in a dark theme too
        if (marked(index))
            return QColor(Qt::black);
        break;
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        if (marked(index))
            return notANumber();
        break;
    default:
        break;
    }
    return {};
}

QVariant BillModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)) {
        static const char* const kNames[kColumns] = {"品名", "単価", "数量", "税率", "金額"};
        if (section >= 0 && section < kColumns)
            return QString::fromUtf8(kNames[section]);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags BillModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return index.column() == kKingaku ? flags : flags | Qt::ItemIsEditable;
}

// Changes nothing itself: it builds the new line from a copy and leaves the change to a
// LineCommand. The amount is refused because it is computed.
bool BillModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rowCount() || index.column() == kKingaku)
        return false;
    const Line& before = m_bill.line(static_cast<std::size_t>(index.row()));
    Line after = before;
    switch (index.column()) {
    case kHinmei:
        after.name = value.toString().toStdString();
        break;
    case kTanka:
        after.price = value.toString().toStdString();
        break;
    case kSuryo:
        after.quantity = value.toString().toStdString();
        break;
    case kZeiritsu: {
        const int category = value.toInt();
        if (category < 0 || category >= static_cast<int>(BillCalc::kCategories))
            return false;
        after.category = static_cast<Category>(category);
        break;
    }
    }
    // An unchanged value adds no undo step but still returns true. The reference `before` points
    // into the bill, and the command takes its own copy before the push replaces that line.
    if (after != before)
        m_undo.push(new LineCommand(this, index.row(), before, after, index.column()));
    return true;
}

void BillModel::insertLine(int row)
{
    // A row outside the table is brought to the nearest end: with 3 lines, row 9 becomes 3 and
    // appends, and row -1 becomes 0.
    m_undo.push(new InsertCommand(this, std::clamp(row, 0, rowCount()), {Line()}, false));
}

void BillModel::insertLines(int row, std::vector<Line> lines)
{
    if (!lines.empty())
        m_undo.push(new InsertCommand(this, std::clamp(row, 0, rowCount()), std::move(lines), false));
}

void BillModel::removeLine(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    const Line& line = m_bill.line(static_cast<std::size_t>(row));
    // The only line is blanked rather than removed, so a row to type in remains. If it is already
    // blank, no undo step is added.
    if (rowCount() == 1) {
        if (line != Line())
            m_undo.push(new LineCommand(this, row, line, Line(), kHinmei));
        return;
    }
    m_undo.push(new InsertCommand(this, row, {line}, true));
}

void BillModel::setOptions(Prices prices, Rounding rounding)
{
    if (prices != m_bill.prices() || rounding != m_bill.rounding())
        m_undo.push(new OptionsCommand(this, prices, rounding));
}

// False means the rate was refused, either because this category takes none or because the text
// fails the check. The rate already in force returns true without an undo step.
bool BillModel::changeRate(Category category, const QString& text)
{
    if (category == Category::Taishogai || TaxRate::check(text.toStdString()) != TaxRate::Check::Ok)
        return false;
    if (text.toStdString() != m_bill.rateText(category))
        m_undo.push(new RateCommand(this, category, text.toStdString()));
    return true;
}

void BillModel::replaceBill(std::vector<Line> lines, Prices prices, Rounding rounding, const Rates& rates,
                            const QString& fileName)
{
    if (lines.empty())
        lines.emplace_back();
    m_undo.push(new BillCommand(this, std::move(lines), prices, rounding, rates, fileName));
    // Must follow the push: the mark then lies on the new bill, and undoing back to the previous
    // one leaves the clean state.
    m_undo.setClean();
}

// Sets the bill without an undo step and emits neither edited nor changed, unlike applyBill.
void BillModel::restore(std::vector<Line> lines, Prices prices, Rounding rounding, const Rates& rates)
{
    if (lines.empty())
        lines.emplace_back();
    beginResetModel();
    m_bill.setPrices(prices);
    m_bill.setRounding(rounding);
    setRates(rates);
    m_bill.assign(std::move(lines));
    endResetModel();
    // Old commands hold rows and lines of the bill just replaced, so none may stay to be undone.
    // The file name is cleared too; knowFile can set it afterwards.
    m_undo.clear();
    m_fileName.clear();
    emit optionsChanged();
    emit ratesChanged();
}

BillModel::Rates BillModel::rates() const
{
    return {m_bill.rateText(Category::Hyojun), m_bill.rateText(Category::Keigen)};
}

// Emits nothing: restore and applyBill call it inside a model reset and emit ratesChanged once the
// bill is complete.
void BillModel::setRates(const Rates& rates)
{
    m_bill.setRate(Category::Hyojun, rates[0]);
    m_bill.setRate(Category::Keigen, rates[1]);
}

bool BillModel::hasContent() const
{
    return std::any_of(m_bill.lines().begin(), m_bill.lines().end(), [](const Line& l) { return l != Line(); });
}

// Uses the limit at which the display is cut, counted in bytes, so a cell reported here is one
// shown shortened.
bool BillModel::tooLongToEdit(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() > kSuryo)
        return false;
    const Line& line = m_bill.line(static_cast<std::size_t>(index.row()));
    const std::string& text = index.column() == kHinmei ? line.name : index.column() == kTanka ? line.price : line.quantity;
    return text.size() > kShownBytes;
}

// A blank bill is never unsaved, even after edits. One with content but no file name always is;
// with a name, the clean mark decides.
bool BillModel::unsaved() const { return hasContent() && (m_fileName.isEmpty() || !m_undo.isClean()); }

void BillModel::savedAs(const QString& name)
{
    m_fileName = name;
    m_undo.setClean();
}

void BillModel::knowFile(const QString& name, bool clean)
{
    m_fileName = name;
    if (clean)
        m_undo.setClean();
    else
        m_undo.resetClean(); // no undo leads back to what the file holds
}

void BillModel::applyLine(int row, const Line& line, int column)
{
    m_bill.replace(static_cast<std::size_t>(row), line);
    // The whole row is announced, since a new price or quantity also alters the amount and the
    // marks.
    emit dataChanged(index(row, 0), index(row, kColumns - 1));
    emit edited(row, column);
    emit changed();
}

void BillModel::applyInsert(int row, const std::vector<Line>& lines)
{
    // Qt wants the last row inclusive: 3 lines inserted at row 2 are announced as 2 to 4. The list
    // must therefore not be empty, which insertLines makes sure of.
    beginInsertRows({}, row, row + static_cast<int>(lines.size()) - 1);
    m_bill.insertLines(static_cast<std::size_t>(row), lines);
    endInsertRows();
    emit edited(row, kHinmei);
    emit changed();
}

void BillModel::applyRemove(int row, int count)
{
    beginRemoveRows({}, row, row + count - 1);
    m_bill.removeLines(static_cast<std::size_t>(row), static_cast<std::size_t>(count));
    endRemoveRows();
    // The removed row may have been the last: taking row 4 from five lines leaves rows 0 to 3, so
    // row 3 is reported.
    emit edited(std::min(row, rowCount() - 1), kHinmei);
    emit changed();
}

void BillModel::applyOptions(Prices prices, Rounding rounding)
{
    m_bill.setPrices(prices);
    m_bill.setRounding(rounding);
    // Without rows, the last index would be row -1, so nothing is announced.
    if (rowCount() > 0)
        emit dataChanged(index(0, kKingaku), index(rowCount() - 1, kKingaku));
    emit optionsChanged();
    emit changed();
}

void BillModel::applyRate(Category category, const std::string& text)
{
    m_bill.setRate(category, text);
    // The rate column shows the rate, the amount column follows it for 内税.
    if (rowCount() > 0)
        emit dataChanged(index(0, kZeiritsu), index(rowCount() - 1, kKingaku));
    emit ratesChanged();
    // Emitted only for a single rate set, undone or redone, not when a whole bill is replaced.
    emit rateApplied(category, fromStd(text));
    emit changed();
}

void BillModel::applyBill(const std::vector<Line>& lines, Prices prices, Rounding rounding, const Rates& rates,
                          const QString& fileName)
{
    beginResetModel();
    m_bill.setPrices(prices);
    m_bill.setRounding(rounding);
    setRates(rates);
    m_bill.assign(lines);
    endResetModel();
    // Set before the signals below, so that whoever answers them already finds the new bill's file
    // name.
    m_fileName = fileName;
    emit edited(0, kHinmei);
    emit optionsChanged();
    emit ratesChanged();
    emit changed();
}

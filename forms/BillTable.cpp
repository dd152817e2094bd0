#include "forms/BillTable.h"

#include "forms/BillCellEditor.h"
#include "forms/BillModel.h"
#include "toolkit/Accessible.h"
#include "toolkit/Beep.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QInputMethod>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

BillTable::BillTable(BillModel* model, QWidget* parent) : QTableView(parent), m_model(model)
{
    setModel(model);
    auto* editor = new BillCellEditor(model, this);
    editor->enterPressed = [this] { moveNext(); };
    editor->tabPressed = [this](bool forward) {
        if (!moveTab(forward))
            leave(forward);
    };
    setItemDelegate(editor);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::EditKeyPressed);
    setTabKeyNavigation(false); // Tab is handled here, cell by cell
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    horizontalHeader()->setSectionResizeMode(BillModel::kHinmei, QHeaderView::Stretch);
    horizontalHeader()->setMinimumSectionSize(fontMetrics().horizontalAdvance(QStringLiteral("品名")) + cellPadding());
    fitColumns();
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) { fitColumns(from.row(), to.row()); });
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { fitColumns(first, last); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        // Another bill: its own figures' widths, narrower ones too.
        for (int c = BillModel::kTanka; c < BillModel::kColumns; ++c)
            setColumnWidth(c, 0);
        fitColumns();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fitColumns(0, m_model->rowCount() - 1); });
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    setAccessibleName(QStringLiteral("明細"));
    // Entered, the current cell is told with its column (品名): a reader says it only on moving.
    toolkit::tellsColumnOnEntry(this);
    connect(model, &BillModel::edited, this, [this](int row, int column) {
        const QModelIndex at = m_model->index(row, column);
        setCurrentIndex(at);
        scrollTo(at);
    });
}

int BillTable::cellPadding() const
{
    // The style's margins around a cell's text, and a little air.
    return 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + fontMetrics().averageCharWidth() +
           2 * frameWidth();
}

void BillTable::fitColumns(int first, int last)
{
    // At least a usual figure, so that typing one does not widen its column at every digit; a
    // 税率 cell shows its list's longest choice and the arrow of its editor.
    const char* const usual[] = {"", "¥1,234,567", "1,234", "10% 軽減", "¥12,345,678"};
    const QFontMetrics metrics(font());
    const int arrow = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    if (last < 0)
        last = m_model->rowCount() - 1;
    // A long range (a bill opened, a rate changed) is measured where it shows: a long bill costs
    // no more than a short one. Scrolling measures the lines it brings.
    constexpr int kMeasured = 200;
    if (last - first >= kMeasured) {
        const int top = std::max(0, rowAt(0));
        const int bottom = rowAt(viewport()->height() - 1);
        first = std::max(first, top);
        last = std::min(last, (bottom < 0 ? top + kMeasured : bottom));
    }
    for (int c = BillModel::kTanka; c < BillModel::kColumns; ++c) {
        const QString header = m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        int width = std::max(horizontalHeader()->fontMetrics().horizontalAdvance(header) + cellPadding() +
                                 style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this) * 2,
                             metrics.horizontalAdvance(QString::fromUtf8(usual[c])) + cellPadding());
        if (c == BillModel::kZeiritsu)
            width += arrow;
        for (int r = std::max(0, first); r <= last && r < m_model->rowCount(); ++r)
            width = std::max(width, metrics.horizontalAdvance(m_model->index(r, c).data().toString()) + cellPadding() +
                                        (c == BillModel::kZeiritsu ? arrow : 0));
        if (width > columnWidth(c)) {
            setColumnWidth(c, width);
            updateGeometry(); // the window may grow to show it
        }
    }
}

QSize BillTable::sizeHint() const
{
    int width = 2 * frameWidth() + verticalHeader()->sizeHint().width() +
                style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) +
                // A 品名 of a usual length.
                fontMetrics().horizontalAdvance(QStringLiteral("ボールペン 黒 0.5mm")) + cellPadding();
    for (int c = BillModel::kTanka; c < BillModel::kColumns; ++c)
        width += columnWidth(c);
    const int height = 2 * frameWidth() + horizontalHeader()->sizeHint().height() + 10 * verticalHeader()->defaultSectionSize();
    return {width, height};
}

QModelIndex BillTable::current() const
{
    const QModelIndex at = currentIndex();
    return at.isValid() ? at : m_model->index(0, BillModel::kHinmei);
}

void BillTable::moveNext()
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

bool BillTable::moveTab(bool forward)
{
    // The cells typed in are 品名 to 税率; 金額 is computed.
    constexpr int kWidth = BillModel::kZeiritsu + 1;
    const QModelIndex at = currentIndex();
    const int place = at.isValid() ? at.row() * kWidth + std::min(at.column(), int(BillModel::kZeiritsu)) : -1;
    const int next = forward ? place + 1 : (at.isValid() ? place - 1 : -1);
    if (next < 0 || next >= m_model->rowCount() * kWidth)
        return false;
    setCurrentIndex(m_model->index(next / kWidth, next % kWidth));
    scrollTo(currentIndex());
    return true;
}

void BillTable::leave(bool forward) { QTableView::focusNextPrevChild(forward); }

void BillTable::commitEditing()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

bool BillTable::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // A text longer than a cell shows is replaced by typing over it, never opened whole in an
    // editor: F2 or a double click beeps.
    if (trigger != AnyKeyPressed && m_model->tooLongToEdit(index) && state() != EditingState) {
        if (trigger & editTriggers())
            toolkit::beep();
        return false;
    }
    return QTableView::edit(index, trigger, event);
}

bool BillTable::focusNextPrevChild(bool next)
{
    // Tab and Shift+Tab on the table itself; from an editor they come through BillCellEditor.
    if (hasFocus() && moveTab(next))
        return true;
    return QTableView::focusNextPrevChild(next);
}

void BillTable::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        moveNext();
        return;
    }
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) && (modifiers & Qt::ControlModifier)) {
        leave(event->key() == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier));
        return;
    }
    if (plain && event->key() == Qt::Key_Escape) {
        event->accept(); // nothing to cancel outside editing
        return;
    }
    if (plain && event->key() == Qt::Key_Delete && currentIndex().isValid()) {
        const int column = currentIndex().column();
        if (column == BillModel::kHinmei || column == BillModel::kTanka || column == BillModel::kSuryo)
            m_model->setData(currentIndex(), QString());
        else
            toolkit::beep();
        return;
    }
    QTableView::keyPressEvent(event);
}

void BillTable::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // Japanese input for 品名 only: the numbers are typed as they are read.
    setAttribute(Qt::WA_InputMethodEnabled, current.column() == BillModel::kHinmei);
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

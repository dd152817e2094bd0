#include "BillTable.h"

#include "Beep.h"
#include "BillCellEditor.h"
#include "BillModel.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QInputMethod>
#include <QKeyEvent>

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
    // Widths after the font: room for a usual figure, the rest to 品名.
    const char* const widest[] = {"", "¥1,234,567", "1,234", "10% 軽減 ▼", "¥12,345,678"};
    for (int c = BillModel::kTanka; c < BillModel::kColumns; ++c)
        setColumnWidth(c, fontMetrics().horizontalAdvance(QString::fromUtf8(widest[c])) + 2 * fontMetrics().height());
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    setAccessibleName(QStringLiteral("明細"));
    connect(model, &BillModel::edited, this, [this](int row, int column) {
        const QModelIndex at = m_model->index(row, column);
        setCurrentIndex(at);
        scrollTo(at);
    });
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

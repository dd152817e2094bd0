/*
 * Supplies the editors of the bill table's cells, a combo box for the tax rate column and Qt's
 * default editor elsewhere, and carries values between them and the model. Enter and Tab are taken
 * from the view: the filter commits the value, closes the editor and then leaves the next step to
 * the enterPressed and tabPressed callbacks.
 */
#include "forms/BillCellEditor.h"

#include "forms/BillModel.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

using BillCalc::Category;

BillCellEditor::BillCellEditor(BillModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

QWidget* BillCellEditor::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    if (index.column() == BillModel::kZeiritsu) {
        auto* box = new QComboBox(parent);
        // The position in this list is the value setEditorData reads and setModelData stores, so
        // the order must agree with the model's edit values.
        for (Category c : {Category::Hyojun, Category::Keigen, Category::Taishogai})
            box->addItem(QString::fromStdString(m_model->bill().categoryText(c)));
        box->setAccessibleName(QStringLiteral("税率"));
        return box;
    }
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (index.column() != BillModel::kHinmei)
        editor->setAttribute(Qt::WA_InputMethodEnabled, false);
    editor->setAccessibleName(m_model->headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString());
    return editor;
}

void BillCellEditor::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The combo box has to be ruled out first, as the cast below takes the editor for a line edit.
    if (auto* box = qobject_cast<QComboBox*>(editor))
        box->setCurrentIndex(index.data(Qt::EditRole).toInt());
    else if (m_model->tooLongToEdit(index))
        static_cast<QLineEdit*>(editor)->clear(); // typed over: what is typed replaces it
    else
        QStyledItemDelegate::setEditorData(editor, index);
}

void BillCellEditor::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* box = qobject_cast<QComboBox*>(editor))
        model->setData(index, box->currentIndex());
    else
        QStyledItemDelegate::setModelData(editor, model, index);
}

bool BillCellEditor::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(object, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Enter on the numeric keypad carries this modifier and would otherwise not count as plain.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool enter = modifiers == Qt::NoModifier && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
    // Shift+Tab arrives as Key_Backtab, normally with Shift still set, so Shift is allowed there.
    const bool tab = (key->key() == Qt::Key_Tab && modifiers == Qt::NoModifier) ||
                     (key->key() == Qt::Key_Backtab && (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier);
    if (!enter && !tab)
        return QStyledItemDelegate::eventFilter(object, event);
    auto* editor = static_cast<QWidget*>(object);
    // Commit comes before close, while the editor still holds the text. NoHint keeps the view from
    // moving to another cell itself, and the callbacks run last.
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (enter && enterPressed)
        enterPressed();
    if (tab && tabPressed)
        tabPressed(key->key() == Qt::Key_Tab);
    return true;
}

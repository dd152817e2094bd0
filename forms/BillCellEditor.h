// BillCellEditor: the editors of the cells of the bill window's table (BillTable over
// BillModel).
//
// A line edit for 品名, 単価 and 数量, with the input method for 品名 only (the numbers are typed
// as they are read), and a list of the three rates for 税率. Enter, Tab and Shift+Tab commit the
// cell at once and close its editor; the table then moves on, through the callbacks, the way
// it moves on those keys outside editing. Esc closes the editor and keeps the cell as it was.
#pragma once

#include <QStyledItemDelegate>

#include <functional>

class BillModel;

class BillCellEditor : public QStyledItemDelegate {
public:
    BillCellEditor(BillModel* model, QObject* parent);

    // Run after the key committed the cell and closed its editor.
    std::function<void()> enterPressed;
    std::function<void(bool forward)> tabPressed;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    BillModel* m_model;
};

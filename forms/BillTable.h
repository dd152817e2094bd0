// BillTable: the table of lines of the bill window (Grid1), a QTableView over BillModel with the
// keys of a spreadsheet.
//
// Typing starts editing a cell (BillCellEditor); Enter moves to the next cell and from the last
// cell of the last line to a new line; Tab and Shift+Tab move between the cells that can be
// typed in and leave the table past its first or last one; Ctrl+Tab and Ctrl+Shift+Tab leave
// it at once; Delete empties a cell; Esc outside editing does nothing. The window gives the
// table its context menu (the actions of its 編集 menu) and handles the commands. The figure
// columns are as wide as their longest text in the font in use; 品名 takes the rest.
#pragma once

#include <QTableView>

class BillModel;

class BillTable : public QTableView {
public:
    BillTable(BillModel* model, QWidget* parent);

    void moveNext();
    // The cell being edited keeps what was typed in it: before a command works on the bill
    // and before the window closes.
    void commitEditing();
    // The current cell, or the first one when there is none.
    QModelIndex current() const;

    // Room for the figure columns at their texts' width, a 品名 of a usual length and a few
    // lines; 品名 takes whatever width the window gives beyond the figures.
    QSize sizeHint() const override;

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    // To the next or the previous cell that can be typed in; false past the ends.
    bool moveTab(bool forward);
    void leave(bool forward);
    // The figure columns widened to their texts (header, figures of `first` to `last`), never
    // narrowed while the bill is edited, fitted afresh to another bill; all rows when `last`
    // is -1.
    void fitColumns(int first = 0, int last = -1);
    int cellPadding() const;

    BillModel* m_model;
};

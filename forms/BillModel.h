// BillModel: the table of the window 明細計算 over the exact bill of BillCalc, with its undo
// stack.
//
// Columns 品名, 単価, 数量, 税率 and 金額 (computed, read-only). Every edit of the bill (a cell, a
// line inserted or deleted, the options, a whole bill opened or started anew) is a command on
// the undo stack; the rates are settings and outside it. A cell that does not read as a number
// is marked and its line is left out of the totals; its text stays as typed. changed() follows
// every change, so the window updates its summary and saves the bill at once. The model only
// asks the bill for the lines the view shows, so a long bill costs no more to show than a short
// one.
#pragma once

#include "BillCalc.h"

#include <QAbstractTableModel>
#include <QUndoStack>

class BillModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kHinmei, kTanka, kSuryo, kZeiritsu, kKingaku, kColumns };

    explicit BillModel(QObject* parent = nullptr);

    const BillCalc::Bill& bill() const { return m_bill; }
    QUndoStack* undoStack() { return &m_undo; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A typed text for 品名, 単価 and 数量; a BillCalc::Category as an int for 税率.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Commands, each undoable.
    void insertLine(int row);
    // The only line left is emptied instead, so that there is always a line to type in.
    void removeLine(int row);
    void setOptions(BillCalc::Prices prices, BillCalc::Rounding rounding);
    void replaceBill(std::vector<BillCalc::Line> lines, BillCalc::Prices prices, BillCalc::Rounding rounding);

    // The bill read back when the window opens: no undo, no changed().
    void restore(std::vector<BillCalc::Line> lines, BillCalc::Prices prices, BillCalc::Rounding rounding);
    bool setRate(BillCalc::Category category, const QString& text);

    // What the commands do and undo.
    void applyLine(int row, const BillCalc::Line& line, int column);
    void applyInsert(int row, const BillCalc::Line& line);
    void applyRemove(int row);
    void applyOptions(BillCalc::Prices prices, BillCalc::Rounding rounding);
    void applyBill(const std::vector<BillCalc::Line>& lines, BillCalc::Prices prices, BillCalc::Rounding rounding);

signals:
    void changed();
    void optionsChanged();
    // Where an edit, its undo or its redo took place, for the view to go there.
    void edited(int row, int column);

private:
    bool marked(const QModelIndex& index) const;

    BillCalc::Bill m_bill;
    QUndoStack m_undo;
};

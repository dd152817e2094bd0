// BillSummary: the summary of the bill window, a read-only table under the lines.
//
// BillSummaryModel holds the figures of BillCalc's summary as texts: rows 標準 10%, 軽減 8%,
// 対象外 and 合計 (the rates as the bill has them), columns 税抜, 消費税, 明細ごとの税 (shown only
// where it differs from the tax rounded once) and 税込, all with headers, so that a screen
// reader reads a cell with its row and column, and a row read whole from the name of its first
// cell. The window calls update() after every change;
// only the cells whose text changed are reported to the view.
//
// BillSummaryView shows it: figures right-aligned, the bill's row in bold, the columns sharing
// the window's width, and a column never narrower than its longest figure: past the window's
// width the table scrolls sideways. It is as tall as its four rows, and Tab reaches it.
#pragma once

#include "core/BillCalc.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <array>

class BillSummaryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kRows = 4;    // standard, reduced, outside the tax, the bill
    static constexpr int kColumns = 4; // 税抜, 消費税, 明細ごとの税, 税込

    explicit BillSummaryModel(QObject* parent = nullptr);

    void update(const BillCalc::Bill& bill, const BillCalc::Summary& summary);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::array<std::array<QString, kColumns>, kRows> m_figures;
    std::array<QString, kRows> m_rowNames;
};

class BillSummaryView : public QTableView {
public:
    BillSummaryView(BillSummaryModel* model, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The columns after the figures and the width; the height after the scroll bar.
    void arrange();
    int contentWidth(int column) const;
    int tableHeight(bool scrolling) const;
};

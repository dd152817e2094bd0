// ReceivedInvoiceForm: the window 受け取った請求書の検算, a received e-invoice (JP PINT) shown as a
// bill and checked, opened from the bill window's ファイル menu (受け取った請求書を検算).
//
// Laid out with Qt layouts: the invoice's number, issuer and the summary of the check (how many
// of its items disagree, in red when any does) above two tables over CheckTableModel: 明細, the
// invoice's lines (品名, 単価, 数量, 税率, the amount stated and the one computed, 判定), and 検算,
// every other figure and item (項目, 記載, 計算, 判定). A row that disagrees, or lacks an item a
// qualified invoice must carry, is marked: its 判定 says so in words (不一致, 記載なし), in bold
// red, and the row is named first when the window opens. The window tells a screen reader the
// summary and what disagrees as it opens (toolkit::announce), with the focus in 検算 on the
// first row that disagrees.
//
// The reading and the check are the core's (ReceivedInvoice, InvoiceCheck): a hostile file or
// one that is no invoice is refused in a message box with the reason, and no window opens.
#pragma once

#include "core/InvoiceCheck.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QWidget>

#include <vector>

class QLabel;
class QTableView;

// Rows of texts under their headers; a flagged row's last column (判定) is drawn bold and red.
class CheckTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Row {
        QStringList cells;
        bool flagged = false;
        QString tip; // the finding as the list writes it
    };
    explicit CheckTableModel(QStringList headers, QObject* parent = nullptr);
    void setRows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList m_headers;
    std::vector<Row> m_rows;
};

class ReceivedInvoiceForm : public QWidget {
    Q_OBJECT
public:
    // Asks for the file (the file dialog) and opens it over `parent`; null when the user
    // cancelled or the file was refused (told in a message box).
    static ReceivedInvoiceForm* ask(QWidget* parent);
    // The file opened and checked, shown over `parent`; null when refused (told in a message box).
    static ReceivedInvoiceForm* open(QWidget* parent, const QString& file);

    const InvoiceCheck::Report& report() const { return m_report; }
    CheckTableModel* lines() const { return m_lines; }
    CheckTableModel* checks() const { return m_checks; }
    // What the window tells a screen reader as it opens.
    QString spoken() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    ReceivedInvoiceForm(const QString& file, const ReceivedInvoice::Invoice& invoice, QWidget* parent);

    InvoiceCheck::Report m_report;
    CheckTableModel* m_lines;
    CheckTableModel* m_checks;
    QTableView* m_lineTable;
    QTableView* m_checkTable;
    QLabel* m_summary;
    bool m_told = false;
};

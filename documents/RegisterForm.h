// RegisterForm: the window 発行済み書類, the register of issued documents (DocumentRegister),
// opened from the bill window's ファイル menu (Ctrl+Shift+R).
//
// Laid out with Qt layouts: a search row (取引年月日 from–to, 税込合計 from–to, 取引先, 種類, and
// 検索, the default button, so Enter in any field searches; ends the wrong way round are told), the table of the records found
// (ichiran, over RegisterModel), newest first, with 番号, 種類, 発行日, 取引年月日, 宛名, 合計,
// 消費税 10 % and 8 %, 状態, the number found under it, and the buttons for the record chosen:
// 開く (its kept PDF in the desktop's viewer), 控えを保存 (a copy of it elsewhere), 再印刷 (the kept
// PDF sent to the printer as it is), 訂正 (a new bill from it, whose documents name it as the one
// they correct), 取消 (asks for the reason), and CSV 書き出し for the accountant (the records
// found, UTF-8 with a BOM), and 台帳の場所 (the PostgreSQL server the register is kept on, set in
// the settings once the server answers; empty for the SQLite file). A search key that cannot be read is told in a message box and the
// search is not made. The records are never edited here: a correction is a new document.
// 控えを保存 saves the kept e-invoice instead, exactly as issued, when the name chosen ends in
// .xml and the record was issued as one too.
//
// The figures' and the dates' columns are as wide as what they show, 宛名 and 状態 share the
// rest and wrap their words; the window opens at the size of its content within the screen (or
// the size the user gave it), Esc and Ctrl+W close it. The number found is spoken after each
// search and is the table's name; what a command did (saved, printed) is shown under the table
// and spoken, and an empty register says there how documents come into it.
#pragma once

#include "documents/DocumentRegister.h"
#include "documents/RegisterWords.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// The records of a search, as the table shows them: read a page at a time as the table scrolls
// down to them, so a register of any size opens at once.
class RegisterModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kBango, kShurui, kHakkobi, kTorihikibi, kAtena, kGokei, kZei10, kZei8, kJotai, kColumns };
    static constexpr int kPage = 200;
    using QAbstractTableModel::QAbstractTableModel;
    ~RegisterModel() override;
    // The search on the register (kept for the pages after the first); the number it finds.
    qint64 setQuery(std::unique_ptr<DocumentRegister> reg, const DocumentRegister::Query& query);
    void clear();
    // The records read so far, newest first.
    const std::vector<DocumentRegister::Row>& rows() const { return m_rows; }
    qint64 found() const { return m_found; }
    const DocumentRegister::Query& query() const { return m_query; }
    // What the register said when a search failed; empty when it answered.
    QString problem() const { return m_reg ? registerProblemText(m_reg->problem()) : QString(); }

    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::unique_ptr<DocumentRegister> m_reg;
    DocumentRegister::Query m_query;
    qint64 m_found = 0;
    std::vector<DocumentRegister::Row> m_rows;
};

class RegisterForm : public QWidget {
    Q_OBJECT
public:
    // `correct`: starts a new bill from the record (訂正); the bill window gives it.
    explicit RegisterForm(std::function<void(const DocumentRegister::Row&)> correct, QWidget* parent = nullptr);

    // Searches with the keys as typed; false (and told) when one cannot be read or the register
    // cannot be opened.
    bool search();

    QTableView* table() const { return m_table; }
    RegisterModel* model() const { return m_model; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The size the content asks for: the columns' figures, a usual 宛名 and 状態, a dozen rows.
    QSize contentSize();
    // Shown under the table and spoken: what a command did.
    void tell(const QString& text);
    std::optional<DocumentRegister::Row> chosen();
    // The record's kept PDF, checked against its SHA-256; a damaged one is told, nullopt.
    std::optional<QByteArray> keptCopy(const DocumentRegister::Row& row);
    void openCopy();
    void saveCopy();
    void reprint();
    void correct();
    void cancelRecord();
    void exportCsv();
    void chooseServer();
    void showChosen();
    // The window's title names the register in use.
    void showWhere();

    std::function<void(const DocumentRegister::Row&)> m_correct;
    QLineEdit* m_from;
    QLineEdit* m_to;
    QLineEdit* m_min;
    QLineEdit* m_max;
    QLineEdit* m_who;
    QComboBox* m_kind;
    QLabel* m_till[2];
    QPushButton* m_search;
    QTableView* m_table;
    RegisterModel* m_model;
    QLabel* m_found;
    QLabel* m_note;
    QList<QPushButton*> m_recordButtons;
    QPushButton* m_cancel = nullptr;
    QSize m_opened; // the size it opened at: kept only once the user changes it
};

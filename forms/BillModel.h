// BillModel: the table of the window 明細計算 over the exact bill of BillCalc, with its undo
// stack.
//
// Columns 品名, 単価, 数量, 税率 and 金額 (computed, read-only). Every edit of the bill (a cell, a
// line inserted or deleted, rows pasted, the options, a rate, a whole bill opened or started
// anew) is a command on the undo stack. The model also knows the bill's file: the one it was
// opened from or last saved to, which follows undo and redo, and whether the bill has changes
// that are not in it (the undo stack's clean state). A cell that does not read as a number
// is marked and its line is left out of the totals; its text stays as typed. changed() follows
// every change, so the window updates its summary and saves the bill at once. The model only
// asks the bill for the lines the view shows, so a long bill costs no more to show than a short
// one.
#pragma once

#include "core/BillCalc.h"

#include <QAbstractTableModel>
#include <QUndoStack>

#include <array>
#include <string>

class BillModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kHinmei, kTanka, kSuryo, kZeiritsu, kKingaku, kColumns };
    // A cell shows at most this many bytes of its text, then "…", so that a line of ten
    // megabytes costs no more to show than a short one; its text stays whole in the bill, its
    // files and the clipboard (the edit role), and is replaced, not edited, in its cell.
    static constexpr std::size_t kShownBytes = 16384;

    explicit BillModel(QObject* parent = nullptr);
    ~BillModel() override;

    // The standard and the reduced rate, as texts.
    using Rates = std::array<std::string, 2>;

    const BillCalc::Bill& bill() const { return m_bill; }
    QUndoStack* undoStack() { return &m_undo; }
    Rates rates() const;

    // The file the bill was opened from or saved to; empty for a bill that has none.
    const QString& fileName() const { return m_fileName; }
    // The cell's text is longer than it shows: typing over it replaces it, it is not edited.
    bool tooLongToEdit(const QModelIndex& index) const;
    // A line has something in it.
    bool hasContent() const;
    // Something is typed that is not in the bill's file (with no file: anything typed).
    bool unsaved() const;
    // The bill was saved to `name`, which becomes its file.
    void savedAs(const QString& name);
    // After restore(): the bill is of the file `name`, with no changes that are not in it
    // (`clean`) or with some.
    void knowFile(const QString& name, bool clean);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A typed text for 品名, 単価 and 数量; a BillCalc::Category as an int for 税率.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Commands, each undoable.
    void insertLine(int row);
    // Lines pasted in before `row`, as one command.
    void insertLines(int row, std::vector<BillCalc::Line> lines);
    // The only line left is emptied instead, so that there is always a line to type in.
    void removeLine(int row);
    void setOptions(BillCalc::Prices prices, BillCalc::Rounding rounding);
    // The rate of Hyojun or Keigen; false, and nothing changes, for a rate the bill refuses.
    bool changeRate(BillCalc::Category category, const QString& text);
    // A bill opened from `fileName`, or a new one with an empty name: its file is clean.
    void replaceBill(std::vector<BillCalc::Line> lines, BillCalc::Prices prices, BillCalc::Rounding rounding,
                     const Rates& rates, const QString& fileName);

    // The bill read back when the window opens: no undo, no changed(). A rate that the bill
    // refuses leaves the one in use.
    void restore(std::vector<BillCalc::Line> lines, BillCalc::Prices prices, BillCalc::Rounding rounding,
                 const Rates& rates);

    // What the commands do and undo.
    void applyLine(int row, const BillCalc::Line& line, int column);
    void applyInsert(int row, const std::vector<BillCalc::Line>& lines);
    void applyRemove(int row, int count);
    void applyOptions(BillCalc::Prices prices, BillCalc::Rounding rounding);
    void applyRate(BillCalc::Category category, const std::string& text);
    void applyBill(const std::vector<BillCalc::Line>& lines, BillCalc::Prices prices, BillCalc::Rounding rounding,
                   const Rates& rates, const QString& fileName);

signals:
    void changed();
    void optionsChanged();
    // The rates shown have changed: a rate changed, undone or redone, or a bill opened.
    void ratesChanged();
    // A rate command set the rate, done, undone or redone: the rate the user has chosen.
    void rateApplied(BillCalc::Category category, const QString& text);
    // Where an edit, its undo or its redo took place, for the view to go there.
    void edited(int row, int column);

private:
    bool marked(const QModelIndex& index) const;
    void setRates(const Rates& rates);

    BillCalc::Bill m_bill;
    QUndoStack m_undo;
    QString m_fileName;
};

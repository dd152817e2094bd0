// BillForm: the window 明細計算, a bill of several lines at the standard and the reduced rate,
// the tax rounded once per rate.
//
// The table of lines (Grid1 over BillModel), the bill's options (税抜 or 税込 prices in Frame1,
// the rounding in Frame2), the two rates (Text1, Text2) beside their rows of the summary, and
// the summary itself: per rate the totals before and after tax and the tax rounded once, with
// the per-line figure beside it when it differs, then the bill's totals and the number of
// lines left out. The computation is BillCalc; the files and the clipboard are BillCsv.
//
// Opened without waiting from the main window's menu item meisai (Ctrl+R) and created only
// then; its place and size and the two rates are settings, the bill in progress is saved on
// every change (BillStore) and read back when the window opens. Enter moves to the next cell,
// from the last cell of the last line to a new line; Ctrl+D deletes a line; Ctrl+Z and Ctrl+Y
// undo and redo.
#pragma once

#include "BillModel.h"
#include "BillStore.h"
#include "Controls.h"
#include "Form.h"
#include "Help.h"
#include "SettingsStore.h"

#include <QPoint>

#include <utility>
#include <vector>

class BillTable;
class QRadioButton;

class BillForm : public toolkit::Form {
    Q_OBJECT
public:
    BillForm();
    // Place and size, rates and the bill in progress, from the last time.
    void load();

    BillModel* model() const { return m_model; }
    // Saves the window's size, and its place where the window system lets it be known.
    void savePlace();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arrange();
    void restoreBill();
    void saveBill();
    void showSummary();
    void showOptions();
    void optionClick();
    bool rateKeyPress(toolkit::TextBox* box, QChar c);
    void rateChange(BillCalc::Category category);
    void shinkiClick();
    void hirakuClick();
    void hozonClick();
    void kopiClick();
    void helpClick();

    SettingsStore m_store;
    BillStore m_bills; // the bill in progress
    BillModel* m_model;
    BillTable* m_grid1;
    toolkit::TextBox* m_rates[2]; // Text1 standard, Text2 reduced
    QRadioButton* m_options[5];   // Option1, Option2 prices; Option3 to Option5 rounding
    toolkit::HelpService* m_help;
    // The controls below the table, with their places at the smallest size: they follow the
    // window's lower edge as the table grows.
    std::vector<std::pair<QWidget*, QPoint>> m_below;
    bool m_loading = true; // nothing is saved before the stored bill is read
    bool m_showingOptions = false;
    bool m_toldSaveFailed = false;
};

// BillForm: the window 明細計算, a bill of several lines at the standard and the reduced rate,
// the tax rounded once per rate.
//
// Laid out with Qt layouts, since nothing fixes its geometry: the table of lines (Grid1, a
// BillTable over BillModel) takes the room; below it a note about the file opened, the bill's
// options (税抜 or 税込 prices in Frame1, the rounding in Frame2), the two rates (Text1, Text2)
// and the summary (a BillSummaryView over BillSummaryModel), then the number of lines left out.
// The computation is BillCalc, the files BillFile, the clipboard BillClipboard, the bill in
// progress on disk and what is kept with it BillSession; the handlers here read the controls,
// call them and show the outcome.
//
// Opened without waiting from the main window's menu item meisai (Ctrl+R) and created only
// then, beside the main window the first time; its place and size and the two rates are
// settings. The bill in progress is saved on every change and read back when the window opens,
// so closing it asks nothing but which bill stays when another window of the program saved its
// own meanwhile (asked at any save); while that save fails, a bar over the table says so once
// (no message box, which would take the keys being typed) and stays until saving works again,
// and a failure on closing is told in a message box.
// The bill's own file (its name in the title, marked while changes are not in it) is saved by
// Ctrl+S and Ctrl+Shift+S, whose failure a message box tells, and Ctrl+N and Ctrl+O ask before
// replacing a bill with unsaved lines. A rate takes effect on Enter or on leaving its field, as
// an undoable change of the bill; every dialog and message box gives the focus back to where it
// was.
#pragma once

#include "documents/DocumentRegister.h"
#include "forms/BillModel.h"
#include "forms/Documents.h"
#include "settings/BillSession.h"
#include "settings/SettingsStore.h"
#include "toolkit/Controls.h"
#include "toolkit/Form.h"
#include "toolkit/Help.h"
#include "toolkit/MessageBox.h"


#include <string_view>

class BillSummaryModel;
class BillSummaryView;
class BillTable;
class QLabel;
class QRadioButton;
class QTimer;

class BillForm : public toolkit::Form {
    Q_OBJECT
public:
    BillForm();
    // Place and size, rates and the bill in progress, from the last time.
    void load();

    BillModel* model() const { return m_model; }
    // Saves the window's size, and its place where the window system lets it be known.
    void savePlace();
    // Whether the window may close (or the program end): the bill in progress written, or the
    // user chose to close without it (or saved it under a name of its own) when it cannot be.
    bool mayClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    // 訂正 from 発行済み書類: a new bill from the record, whose documents correct it.
    void startCorrection(const DocumentRegister::Row& record);
    void buildActions();
    void place();
    void restoreBill();
    // The documents, loaded with their module at the first command that needs them; null when
    // it cannot be loaded.
    documents::BillDocuments* billDocuments();
    // The fields of 書類の設定, as the documents keep them (as they were read, before).
    documents::BillDocuments::Fields documentFields() const;
    void setDocumentFields(const documents::BillDocuments::Fields& fields);
    // The bill's file was read or written as `bytes`: kept with the bill in progress.
    void fileKnown(const QString& name, std::string_view bytes);
    void keepSession();
    // Ctrl+S over the bill's own file.
    bool saveOver();
    void saveBill();
    void showSaveBar(const QString& message);
    // What a save of the bill in progress came to, told to the user: a failure once, a bill
    // another window saved meanwhile as a question.
    void storeBill(BillStore::Saved saved, bool closing);
    void billChanged();
    // Wider, within the screen, when the figures have outgrown the window: each shown whole.
    void fitWidth();
    void showTitle();
    void showRates();
    void showOptions();
    void optionClick();
    bool rateKeyPress(toolkit::TextBox* box, QChar c);
    void rateCommit(BillCalc::Category category);
    BillModel::Rates storedRates() const;
    // The note after a bill is read: the rates of the file against those in the settings, the
    // file's character set.
    void showNote(const QString& note);
    // Whether the bill may be replaced: nothing unsaved, or saved now, or the user said so.
    bool mayReplace();
    bool writeFile(const QString& name);
    bool saveAs();
    void newBill();
    void newSale();
    void openFile();
    void saveFile();
    void cutCells();
    void copyCells();
    void pasteCells();
    void copyBillAsText();
    void showHelp();
    void kensanClick();
    // A message box, with the focus back where it was once it closes, or on `returnTo`.
    void tell(const toolkit::MessageText& message, const QStringList& values = {}, QWidget* returnTo = nullptr);

    SettingsStore m_store;
    BillSession m_session; // the bill in progress on disk, and what is kept with it
    BillModel* m_model;
    BillTable* m_table;
    BillSummaryModel* m_summary;
    BillSummaryView* m_summaryView;
    QLabel* m_note;
    QLabel* m_saveBar;       // over the table while the bill in progress cannot be saved
    QTimer* m_saveBarTimer;  // hides the bar a while after saving works again
    QLabel* m_leftOut;
    toolkit::TextBox* m_rates[2]; // Text1 standard, Text2 reduced
    QRadioButton* m_options[5];   // Option1, Option2 prices; Option3 to Option5 rounding
    toolkit::HelpService* m_help;
    // The documents, once their module is loaded (billDocuments()); until then, or when it
    // cannot be (m_noDocuments says why), the fields of 書類の設定 are kept as they were read.
    documents::BillDocuments* m_invoice = nullptr;
    QString m_noDocuments;
    documents::BillDocuments::Fields m_keptFields;
    QString m_spokenTotal; // the 合計 税込 last told to assistive technology
    bool m_loading = true; // nothing is saved before the stored bill is read
    bool m_showingOptions = false;
    bool m_committingRate = false;
    bool m_toldSaveFailed = false;
    bool m_closeDecided = false;   // the user answered the question on closing
};

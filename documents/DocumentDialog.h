// DocumentDialog: 書類の設定, what the bill's next document says besides the bill: its kind
// (請求書, 領収書, 納品書), the retail form 適格簡易請求書 (no recipient), the issue date, the
// date or period of the transaction, the recipient with 御中 or 様, the subject and the note,
// the amount received of a 領収書, the withholding, and the paper of a PDF file.
//
// Built with Qt layouts. OK checks what the core would refuse (a received amount that is not
// whole yen or less than the amount to pay, a period that ends before it starts) and says so
// in a message box; the fields stay as typed.
#pragma once

#include "core/BillCalc.h"
#include "core/Invoice.h"
#include "documents/print/InvoicePainter.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;

class DocumentDialog : public QDialog {
    Q_OBJECT
public:
    DocumentDialog(QWidget* parent, const BillCalc::Bill& bill, const Invoice::Document& document, print::Paper paper);

    Invoice::Document document() const; // the fields, on the document it was opened with
    print::Paper paper() const;

    void accept() override;

private:
    void kindChange();
    Invoice::Kind kind() const; // the one chosen

    const BillCalc::Bill& m_bill;
    Invoice::Document m_document;
    QComboBox* m_kind;
    QCheckBox* m_simplified;
    QDateEdit* m_issued;
    QDateEdit* m_dealFrom;
    QCheckBox* m_period;
    QDateEdit* m_dealTo;
    QLineEdit* m_recipient;
    QComboBox* m_honorific;
    QLineEdit* m_subject;
    QPlainTextEdit* m_note;
    QLineEdit* m_received;
    QCheckBox* m_withholding;
    QComboBox* m_paper;
};

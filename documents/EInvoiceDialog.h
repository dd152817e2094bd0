// EInvoiceDialog: デジタルインボイスとして保存, what the e-invoice needs besides the document: the
// recipient's Peppol ID (where the service provider sends it), the issuer's own (needed without a
// registration number; the registration number serves otherwise), and where the document is
// saved: as the e-invoice alone, or as PDF and e-invoice, one document with one number.
//
// Built with Qt layouts. OK checks the IDs' form (PintWriter::isEndpoint) and says what is wrong
// in a message box; the fields stay as typed.
#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;

class EInvoiceDialog : public QDialog {
    Q_OBJECT
public:
    enum class Forms { EInvoice, Both };
    EInvoiceDialog(QWidget* parent, const QString& recipientId, const QString& issuerId, Forms forms);

    QString recipientId() const;
    QString issuerId() const;
    Forms forms() const;

    void accept() override;

private:
    QLineEdit* m_recipientId;
    QLineEdit* m_issuerId;
    QComboBox* m_forms;
};

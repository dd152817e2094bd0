// InvoiceOutput: the bill window's documents (請求書, 領収書, 納品書): 印刷プレビュー, 印刷,
// PDF として保存, デジタルインボイスとして保存 (JP PINT, alone or with the PDF: one document, one
// number), 書類の設定 and 発行者の設定, for the bill the window shows.
//
// It keeps the document's own fields (DocumentDialog) with the bill in progress (fields() and
// setFields(), which the window stores and gives back at its next start) and takes the issuer
// from the stored profile (IssuerProfile) each time, so a change in either is seen at once. The
// pages are InvoicePainter's, on Qt's print preview, the printer the user chooses (CUPS on
// Debian) or a PDF file. Every document printed or saved is recorded in the register of issued
// documents (DocumentRegister, through Issuing), which numbers it: the record is made only once
// the file is whole on disk or the printer took the job; printing it again unchanged keeps its
// number. A PDF (saved, or printed to a file) is drawn in memory and written whole (SafeFile): a
// full disk leaves the old file and tells why. Before a document that is not yet a qualified
// invoice, or that has characters its font cannot draw, is printed or saved, the user is told
// what it lacks; it is made all the same.
// 発行済み書類 (RegisterForm) opens over the bill window, made the first time it is asked for.
#pragma once

#include "core/BillCalc.h"
#include "core/Invoice.h"
#include "documents/Issuing.h"
#include "documents/print/InvoicePainter.h"
#include "forms/Documents.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QPageSize;
class QPrinter;
class QWidget;
class RegisterForm;

class InvoiceOutput : public QObject, public documents::BillDocuments {
    Q_OBJECT
public:
    InvoiceOutput(QWidget* window, std::function<const BillCalc::Bill&()> bill);

    void preview() override;
    void print() override;
    void savePdf() override;
    void saveEInvoice() override;
    void editDocument() override;
    void editIssuer() override;
    void showRegister(std::function<void(const DocumentRegister::Row&)> correct) override;
    void startCorrection(const DocumentRegister::Row& record) override;

    // The document as it would be made now, numbered.
    Invoice::Document document() const;

    Fields fields() const override;
    void setFields(const Fields& fields) override;

private:
    // What the document still lacks to be a qualified invoice, and the characters typed into it
    // that its font cannot draw, told before it is made; it is made all the same.
    void warnBeforeMaking(const Invoice::Document& document) const;
    // Printed by `printer` and recorded in the register of issued documents.
    void printed(const Invoice::Document& document, const issuing::Printer& printer);
    // What the register's check found, asked of the user before a document is issued: false
    // when the user does not go on (nothing issued).
    bool registerSeen();
    // The correction is made: the next document is none.
    void endCorrection();
    // Whether `document` is issued, and as what: the register's findings seen (registerSeen()),
    // then, for a bill whose document is issued already, the user's word on whether this is the
    // same document again (its copy) or a new one (another sale); nullopt when the user stops.
    std::optional<issuing::Again> mayIssue(const Invoice::Document& document);
    // A document issued: the correction it made ended, and the note beside it told.
    void issued(const issuing::Issued& issued);
    void paintRequested(QPrinter* printer);
    // The document as a PDF file written whole (SafeFile) and recorded, or the failure told.
    void savePdfTo(const QString& name, const QPageSize& size, const Invoice::Document& d);

    QWidget* m_window;
    std::function<const BillCalc::Bill&()> m_bill;
    Invoice::Document m_document; // the fields of the dialog; issuer and number are filled in later
    bool m_datesChosen = false;   // until the user sets them, the dates are today's
    print::Paper m_paper = print::Paper::A4;
    std::optional<qint64> m_replaces; // 訂正: the record the documents made now correct
    // デジタルインボイスとして保存's fields, kept with the bill in progress.
    QString m_recipientId, m_issuerId;
    bool m_bothForms = false;
    QPointer<RegisterForm> m_register;
};

/*
 * Prints, previews and saves the documents made from a bill window's bill, and opens the two
 * dialogs that set them up. Each action asks document() for a fresh copy of the kept settings,
 * completed with dates, issuer and a number, and reads the bill as it stands at that moment. Paper
 * and PDF go through the issuing functions, which settle the final number and record the document;
 * a preview on the screen only draws. A correction begun with startCorrection() stays pending in
 * m_replaces until a new document has been issued.
 */
#include "InvoiceOutput.h"

#include "DocumentDialog.h"
#include "FileDialog.h"
#include "IssuerDialog.h"
#include "IssuerProfile.h"
#include "Issuing.h"
#include "MessageBox.h"

#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPointer>
#include <QPaintEngine>
#include <QPrinter>
#include <QWidget>

namespace {

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

Invoice::Date today()
{
    const QDate d = QDate::currentDate();
    return {d.year(), d.month(), d.day()};
}

// The messages of the bill window's documents.
namespace InvoiceText {
constexpr char kTitle[] = "エラー";
constexpr toolkit::MessageText kNotQualified{"この書類はまだ適格請求書の記載事項を満たしていません。\n%1\n"
                                             "発行者の設定と書類の設定で補えます。",
                                             toolkit::kExclamation, "明細計算"};
constexpr toolkit::MessageText kCannotPrint{"%1", toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kNotRecorded{"%1", toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kCannotSave{"「%1」に保存できません。\n%2", toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kCannotSaveProfile{"発行者の設定を保存できません。", toolkit::kExclamation, kTitle};
} // namespace InvoiceText

// Back to the control that had the focus before a dialog, in the window it belongs to.
class FocusKeeper {
public:
    // Null when no control has the focus, and the destructor then does nothing. A keeper is
    // declared first in its function: locals are destroyed in reverse order, so the focus goes
    // back after the dialog is gone.
    FocusKeeper() : m_focus(QApplication::focusWidget()) {}
    ~FocusKeeper()
    {
        if (!m_focus)
            return;
        QWidget* window = m_focus->window();
        // The window comes before the control, since a control in an inactive window gets the
        // keyboard only once that window is active.
        window->activateWindow();
        QApplication::setActiveWindow(window);
        m_focus->setFocus(Qt::OtherFocusReason);
    }

private:
    // Becomes null by itself if the control is deleted while the dialog is open.
    QPointer<QWidget> m_focus;
};

} // namespace

// The bill is kept as a function, so each m_bill() gives the window's bill of that moment. The
// window is also the QObject parent and deletes this object with itself.
InvoiceOutput::InvoiceOutput(QWidget* window, std::function<const BillCalc::Bill&()> bill)
    : QObject(window), m_window(window), m_bill(std::move(bill))
{
}

Invoice::Document InvoiceOutput::document() const
{
    Invoice::Document d = m_document;
    // Until the user picks dates, the document follows the calendar: issued today, for a deal of
    // today, with no end date.
    if (!m_datesChosen) {
        d.issued = today();
        d.dealFrom = d.issued;
        d.dealTo.reset();
    }
    d.issuer = IssuerProfile::load();
    DocumentRegister reg;
    // Asked last, because the fingerprint is computed from the document with its dates and issuer
    // filled in. The number is a forecast for the screen, the job name and the file name; issuing
    // takes the real one.
    d.number = reg.numberFor(print::fingerprint(m_bill(), d));
    return d;
}

// Lists each missing item on a line of its own. It informs only: print() and savePdf() carry on
// after the message.
bool InvoiceOutput::warnIfNotQualified(const Invoice::Figures& figures) const
{
    if (figures.missing.empty())
        return false;
    QStringList items;
    for (Invoice::Missing m : figures.missing)
        items << QStringLiteral("・") + fromStd(Invoice::missingText(m));
    toolkit::msgBox(m_window, InvoiceText::kNotQualified, {items.join(QLatin1Char('\n'))});
    return true;
}

// Issues on paper, with `printer` doing the drawing. A failure or a reprint leaves m_replaces set,
// so a pending correction still applies to the next new document.
void InvoiceOutput::printed(const Invoice::Document& document, const issuing::Printer& printer)
{
    DocumentRegister reg;
    const issuing::Issued issued = issuing::toPrinter(reg, m_bill(), document, m_paper, printer, m_replaces);
    if (!issued.ok)
        toolkit::msgBox(m_window, issued.written ? InvoiceText::kNotRecorded : InvoiceText::kCannotPrint, {issued.problem});
    else if (!issued.reprint)
        m_replaces.reset(); // the correction is made
}

void InvoiceOutput::startCorrection(const DocumentRegister::Row& record)
{
    m_replaces = record.id;
    m_document.simplified = record.kind == QStringLiteral("適格簡易請求書");
    // Every other kind becomes Seikyusho, 適格簡易請求書 included, which differs only by the `simplified`
    // flag set above.
    m_document.kind = record.kind == QStringLiteral("領収書")   ? Invoice::Kind::Ryoshusho
                      : record.kind == QStringLiteral("納品書") ? Invoice::Kind::Nohinsho
                                                              : Invoice::Kind::Seikyusho;
    m_document.recipient = record.recipient.toStdString();
    m_document.subject = record.subject.toStdString();
}

void InvoiceOutput::paintRequested(QPrinter* printer)
{
    const Invoice::Document d = document();
    // The preview draws on a picture engine of its own; its print button draws on the printer,
    // which issues the document: the number taken then is the one on the paper.
    if (printer->paintEngine() && printer->paintEngine()->type() != QPaintEngine::Picture) {
        // The drawing is handed over as a function because the number is taken first; it must draw
        // the `numbered` document it is given, not `d`, whose number is only the forecast.
        printed(d, [printer](const Invoice::Document& numbered, const Invoice::Figures& figures) {
            return print::render(*printer, numbered, figures);
        });
        return;
    }
    print::render(*printer, d, Invoice::figures(m_bill(), d));
}

void InvoiceOutput::preview()
{
    const FocusKeeper focus;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(print::pageSize(m_paper));
    QPrintPreviewDialog dialog(&printer, m_window);
    dialog.setWindowTitle(QStringLiteral("印刷プレビュー"));
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, &InvoiceOutput::paintRequested);
    // The dialog's own print button prints (paintRequested on the printer) and closes it.
    dialog.exec();
}

void InvoiceOutput::print()
{
    const FocusKeeper focus;
    const Invoice::Document d = document();
    const Invoice::Figures figures = Invoice::figures(m_bill(), d);
    warnIfNotQualified(figures);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(print::pageSize(m_paper));
    // Set before the dialog opens, so the job name carries the forecast number.
    printer.setDocName(fromStd(Invoice::kindText(d.kind) + " " + Invoice::numberText(d.number)));
    QPrintDialog dialog(&printer, m_window);
    dialog.setWindowTitle(QStringLiteral("印刷"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    printed(d, [&printer](const Invoice::Document& numbered, const Invoice::Figures& drawn) {
        return print::render(printer, numbered, drawn);
    });
}

void InvoiceOutput::savePdf()
{
    const FocusKeeper focus;
    const Invoice::Document d = document();
    const Invoice::Figures figures = Invoice::figures(m_bill(), d);
    warnIfNotQualified(figures);
    // The number is padded to six digits: 42 gives a name ending in "-000042.pdf", and a longer
    // number is kept whole.
    const QString suggested =
        fromStd(Invoice::kindText(d.kind)) + QStringLiteral("-%1.pdf").arg(d.number, 6, 10, QLatin1Char('0'));
    QString name = toolkit::saveFileName(m_window, QStringLiteral("PDF として保存"), suggested,
                                         QStringLiteral("PDF ファイル (*.pdf)"));
    if (name.isEmpty())
        return;
    // Only a name with no suffix at all gets one: "bill" becomes "bill.pdf", while "bill.v2" stays
    // as typed.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".pdf");
    DocumentRegister reg;
    const issuing::Issued issued = issuing::toPdf(reg, m_bill(), d, m_paper, name, m_replaces);
    if (!issued.ok)
        toolkit::msgBox(m_window, InvoiceText::kCannotSave, {name, issued.problem});
    else if (!issued.reprint)
        m_replaces.reset(); // the correction is made
}

void InvoiceOutput::editDocument()
{
    const FocusKeeper focus;
    DocumentDialog dialog(m_window, m_bill(), document(), m_paper);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const Invoice::Document chosen = dialog.document();
    // Dates left at today do not count as chosen, so a dialog accepted unchanged on the 5th still
    // gives a document dated the 6th on the next day. Once set, the flag stays set, and the dates
    // in m_document are used as they are.
    m_datesChosen = m_datesChosen || chosen.issued != today() || chosen.dealFrom != today() || chosen.dealTo;
    // The issuer and number that come along with it do not matter, as document() replaces both
    // each time.
    m_document = chosen;
    m_paper = dialog.paper();
}

void InvoiceOutput::editIssuer()
{
    const FocusKeeper focus;
    IssuerDialog dialog(m_window);
    // The dialog does not save by itself on OK. Nothing needs refreshing here afterwards, since
    // document() loads the issuer anew.
    if (dialog.exec() == QDialog::Accepted && !dialog.save())
        toolkit::msgBox(m_window, InvoiceText::kCannotSaveProfile);
}

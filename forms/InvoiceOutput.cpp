#include "InvoiceOutput.h"

#include "DocumentDialog.h"
#include "DocumentFont.h"
#include "FileDialog.h"
#include "IssuerDialog.h"
#include "IssuerProfile.h"
#include "MessageBox.h"
#include "SafeFile.h"

#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QPaintEngine>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPointer>
#include <QGuiApplication>
#include <QScreen>
#include <QPrinter>
#include <QWidget>

#include <algorithm>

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
constexpr toolkit::MessageText kCannotPrint{"印刷できませんでした。", toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kCannotSave{"「%1」に保存できません: %2。\nファイルは書き換えていません。"
                                           "別の場所を選んで、もう一度保存できます。",
                                           toolkit::kExclamation, kTitle};
constexpr char kCannotDraw[] = "PDF を作れませんでした";
constexpr toolkit::MessageText kCannotSaveProfile{"発行者の設定を保存できません: %1。\n%2", toolkit::kExclamation,
                                                  kTitle};
constexpr toolkit::MessageText kCannotSaveNumber{"書類は作りましたが、書類番号を保存できません: %1。\n%2\n"
                                                 "保存できるようになるまで、次の番号はこのプログラムの中にだけあります。",
                                                 toolkit::kExclamation, kTitle};
constexpr toolkit::MessageText kNoFont{"%1", toolkit::kExclamation, kTitle};
} // namespace InvoiceText

// Without a Japanese face the pages would be boxes: said instead, and nothing is made.
bool noFontTold(QWidget* window)
{
    if (print::haveDocumentFont())
        return false;
    toolkit::msgBox(window, InvoiceText::kNoFont, {print::noFontText()});
    return true;
}

// Back to the control that had the focus before a dialog, in the window it belongs to.
class FocusKeeper {
public:
    FocusKeeper() : m_focus(QApplication::focusWidget()) {}
    ~FocusKeeper()
    {
        if (!m_focus)
            return;
        QWidget* window = m_focus->window();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        m_focus->setFocus(Qt::OtherFocusReason);
    }

private:
    QPointer<QWidget> m_focus;
};

// The preview as large as a page at a readable size and its tool bar need, within the screen
// and centred on it.
void placePreview(QWidget* dialog)
{
    const QScreen* screen = dialog->parentWidget() ? dialog->parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize room = area.size() - QSize(16, 48); // a frame and a title not known yet
    const int pageHeight = room.height() * 9 / 10;
    QSize size(std::max(dialog->sizeHint().width(), pageHeight * 3 / 4), pageHeight);
    size = size.boundedTo(room);
    dialog->resize(size);
    QRect place(QPoint(), size + QSize(16, 48));
    place.moveCenter(area.center());
    dialog->move(place.topLeft());
}

} // namespace

InvoiceOutput::InvoiceOutput(QWidget* window, std::function<const BillCalc::Bill&()> bill)
    : QObject(window), m_window(window), m_bill(std::move(bill))
{
}

Invoice::Document InvoiceOutput::document() const
{
    Invoice::Document d = m_document;
    if (!m_datesChosen) {
        d.issued = today();
        d.dealFrom = d.issued;
        d.dealTo.reset();
    }
    d.issuer = IssuerProfile::load();
    d.number = IssuerProfile::numberFor(fromStd(Invoice::fingerprint(m_bill(), d)));
    return d;
}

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

void InvoiceOutput::made(const Invoice::Document& document) const
{
    if (!IssuerProfile::made(fromStd(Invoice::fingerprint(m_bill(), document)), document.number)) {
        const SafeFile::Result& failure = SettingsStore::lastFailure();
        toolkit::msgBox(m_window, InvoiceText::kCannotSaveNumber, {failure.cause(), failure.path});
    }
}

void InvoiceOutput::paintRequested(QPrinter* printer) const
{
    const Invoice::Document d = document();
    const Invoice::Figures figures = Invoice::figures(m_bill(), d);
    // The preview draws its pages on a picture; its own print button draws on the printer.
    QPaintEngine* engine = printer->paintEngine();
    if (engine && engine->type() == QPaintEngine::Picture) {
        print::render(*printer, d, figures);
        return;
    }
    // Printed to a file from the preview: drawn in memory and written whole, as PDF として保存
    // does, never by the printer straight into the file.
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty())
        m_printed = writePdf(printer->outputFileName(), printer->pageLayout().pageSize(), d, figures);
    else
        m_printed = print::render(*printer, d, figures);
}

void InvoiceOutput::preview()
{
    const FocusKeeper focus;
    if (noFontTold(m_window))
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(print::pageSize(m_paper));
    QPrintPreviewDialog dialog(&printer, m_window);
    dialog.setWindowTitle(QStringLiteral("印刷プレビュー"));
    placePreview(&dialog);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, &InvoiceOutput::paintRequested);
    const Invoice::Document d = document(); // as it was shown and printed
    // The dialog's own print button prints and closes it with Accepted; the document takes its
    // number only when it was printed or its file written whole.
    m_printed = false;
    if (dialog.exec() == QDialog::Accepted && m_printed)
        made(d);
}

void InvoiceOutput::print()
{
    const FocusKeeper focus;
    if (noFontTold(m_window))
        return;
    const Invoice::Document d = document();
    const Invoice::Figures figures = Invoice::figures(m_bill(), d);
    warnIfNotQualified(figures);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(print::pageSize(m_paper));
    printer.setDocName(fromStd(Invoice::kindText(d.kind) + " " + Invoice::numberText(d.number)));
    QPrintDialog dialog(&printer, m_window);
    dialog.setWindowTitle(QStringLiteral("印刷"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Printed to a file: drawn in memory and written whole, as PDF として保存 does, rather
    // than by the printer straight into the file.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        if (writePdf(printer.outputFileName(), printer.pageLayout().pageSize(), d, figures))
            made(d);
        return;
    }
    if (!print::render(printer, d, figures)) {
        toolkit::msgBox(m_window, InvoiceText::kCannotPrint);
        return;
    }
    made(d);
}

void InvoiceOutput::savePdf()
{
    const FocusKeeper focus;
    if (noFontTold(m_window))
        return;
    const Invoice::Document d = document();
    const Invoice::Figures figures = Invoice::figures(m_bill(), d);
    warnIfNotQualified(figures);
    const QString suggested =
        fromStd(Invoice::kindText(d.kind)) + QStringLiteral("-%1.pdf").arg(d.number, 6, 10, QLatin1Char('0'));
    QString name = toolkit::saveFileName(m_window, QStringLiteral("PDF として保存"), suggested,
                                         QStringLiteral("PDF ファイル (*.pdf)"));
    if (name.isEmpty())
        return;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".pdf");
    if (writePdf(name, print::pageSize(m_paper), d, figures))
        made(d);
}

bool InvoiceOutput::writePdf(const QString& name, const QPageSize& size, const Invoice::Document& d,
                             const Invoice::Figures& figures) const
{
    // The document takes its number only once its file is whole on disk.
    const std::optional<QByteArray> bytes = print::pdf(size, d, figures);
    if (!bytes) {
        toolkit::msgBox(m_window, InvoiceText::kCannotSave, {name, QString::fromUtf8(InvoiceText::kCannotDraw)});
        return false;
    }
    const SafeFile::Result written = SafeFile::write(name, *bytes);
    if (!written.ok()) {
        toolkit::msgBox(m_window, InvoiceText::kCannotSave, {name, written.cause()});
        return false;
    }
    return true;
}

void InvoiceOutput::editDocument()
{
    const FocusKeeper focus;
    DocumentDialog dialog(m_window, m_bill(), document(), m_paper);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const Invoice::Document chosen = dialog.document();
    m_datesChosen = m_datesChosen || chosen.issued != today() || chosen.dealFrom != today() || chosen.dealTo;
    m_document = chosen;
    m_paper = dialog.paper();
    if (fieldsChanged)
        fieldsChanged();
}

namespace {

std::string dateField(const Invoice::Date& date)
{
    return std::to_string(date.year) + "-" + std::to_string(date.month) + "-" + std::to_string(date.day);
}

std::optional<Invoice::Date> readDate(const std::string& text)
{
    const QDate date = QDate::fromString(QString::fromStdString(text), QStringLiteral("yyyy-M-d"));
    if (!date.isValid())
        return std::nullopt;
    return Invoice::Date{date.year(), date.month(), date.day()};
}

} // namespace

InvoiceOutput::Fields InvoiceOutput::fields() const
{
    const Invoice::Document& d = m_document;
    Fields f{{"document.kind", std::to_string(static_cast<int>(d.kind))},
             {"document.simplified", d.simplified ? "1" : "0"},
             {"document.recipient", d.recipient},
             {"document.honorific", std::to_string(static_cast<int>(d.honorific))},
             {"document.subject", d.subject},
             {"document.note", d.note},
             {"document.received", d.received},
             {"document.withholding", d.withholding ? "1" : "0"},
             {"document.paper", std::to_string(static_cast<int>(m_paper))}};
    if (m_datesChosen) {
        f["document.issued"] = dateField(d.issued);
        f["document.dealFrom"] = dateField(d.dealFrom);
        if (d.dealTo)
            f["document.dealTo"] = dateField(*d.dealTo);
    }
    return f;
}

void InvoiceOutput::setFields(const Fields& f)
{
    const auto field = [&](const char* name) -> const std::string* {
        const auto found = f.find(name);
        return found == f.end() ? nullptr : &found->second;
    };
    // A choice among `count`, as its number.
    const auto choice = [&](const char* name, int count) -> std::optional<int> {
        const std::string* text = field(name);
        if (!text || text->size() != 1 || (*text)[0] < '0' || (*text)[0] >= '0' + count)
            return std::nullopt;
        return (*text)[0] - '0';
    };
    Invoice::Document& d = m_document;
    if (const auto kind = choice("document.kind", 3))
        d.kind = static_cast<Invoice::Kind>(*kind);
    if (const auto simplified = choice("document.simplified", 2))
        d.simplified = *simplified == 1;
    if (const auto honorific = choice("document.honorific", 2))
        d.honorific = static_cast<Invoice::Honorific>(*honorific);
    if (const auto withholding = choice("document.withholding", 2))
        d.withholding = *withholding == 1;
    if (const auto paper = choice("document.paper", 2))
        m_paper = static_cast<print::Paper>(*paper);
    for (auto [name, text] : {std::pair{"document.recipient", &d.recipient}, std::pair{"document.subject", &d.subject},
                              std::pair{"document.note", &d.note}, std::pair{"document.received", &d.received}})
        if (const std::string* value = field(name))
            *text = *value;
    const std::string* issued = field("document.issued");
    const std::string* from = field("document.dealFrom");
    if (issued && from && readDate(*issued) && readDate(*from)) {
        m_datesChosen = true;
        d.issued = *readDate(*issued);
        d.dealFrom = *readDate(*from);
        d.dealTo.reset();
        if (const std::string* to = field("document.dealTo"))
            d.dealTo = readDate(*to);
    }
}

void InvoiceOutput::editIssuer()
{
    const FocusKeeper focus;
    IssuerDialog dialog(m_window);
    if (dialog.exec() == QDialog::Accepted && !dialog.save()) {
        const SafeFile::Result& failure = SettingsStore::lastFailure();
        toolkit::msgBox(m_window, InvoiceText::kCannotSaveProfile, {failure.cause(), failure.path});
    }
}

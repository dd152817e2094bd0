/*
 * Makes a PDF document from a saved bill without a display. The CSV is read into a calculation
 * that already holds the stored rates; a document dated today gets the stored issuer and a number
 * looked up by fingerprint, and the page is written from both. The number is recorded only after
 * the file is written, so that order must stay.
 */
#include "PdfExport.h"

#include "BillCsv.h"
#include "BillStore.h"
#include "InvoicePainter.h"
#include "IssuerProfile.h"
#include "SettingsStore.h"

#include <QDate>
#include <QGuiApplication>

#include <cstdio>

namespace pdfexport {
namespace {

void tell(const QString& text) { std::fputs((QStringLiteral("kalvena: ") + text + QLatin1Char('\n')).toUtf8().constData(), stderr); }

} // namespace

int run(int argc, char** argv, const QString& pdf, const QString& bill)
{
    // No display is needed or used, whatever DISPLAY or WAYLAND_DISPLAY say.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform in this constructor, so the variable must be set before it.
    QGuiApplication app(argc, argv);

    const auto content = BillStore::readFile(bill);
    if (!content) {
        tell(QStringLiteral("明細「%1」を読めません。").arg(bill));
        return 1;
    }
    const SettingsStore store;
    BillCalc::Bill calc;
    calc.setRate(BillCalc::Category::Hyojun, store.read(Key::HyojunZeiritsu).toStdString());
    calc.setRate(BillCalc::Category::Keigen, store.read(Key::KeigenZeiritsu).toStdString());
    BillCsv::Outcome read = BillCsv::read(content->toStdString(), BillCsv::Form::Csv, calc);
    if (!read.contents) {
        tell(QStringLiteral("「%1」は明細の CSV ファイルとして読めません（%2 行目）。").arg(bill).arg(read.line));
        return 1;
    }
    calc.assign(std::move(read.contents->lines));
    // Only the lines were moved out above; prices and rounding are still there, with defaults
    // where the file gives none.
    calc.setPrices(read.contents->prices.value_or(BillCalc::Prices::Zeinuki));
    calc.setRounding(read.contents->rounding.value_or(BillCalc::Rounding::Kirisute));

    Invoice::Document document;
    const QDate today = QDate::currentDate();
    document.issued = {today.year(), today.month(), today.day()};
    document.dealFrom = document.issued;
    document.issuer = IssuerProfile::load();
    // Taken before the number is set; the same fingerprint later goes to made().
    const QString print = print::fingerprint(calc, document);
    document.number = IssuerProfile::numberFor(print);
    const Invoice::Figures figures = Invoice::figures(calc, document);

    // An empty text means success.
    if (const QString problem = print::writePdf(pdf, print::Paper::A4, document, figures); !problem.isEmpty()) {
        tell(QStringLiteral("「%1」に書けません: %2").arg(pdf, problem));
        return 1;
    }
    IssuerProfile::made(print, document.number);
    // Missing items are only warnings: the file exists and the status stays 0.
    for (Invoice::Missing missing : figures.missing)
        tell(QStringLiteral("注意: %1（適格請求書の記載事項が足りません）").arg(QString::fromStdString(Invoice::missingText(missing))));
    return 0;
}

} // namespace pdfexport

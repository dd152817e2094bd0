// InvoicePainter: the one layout of the bill's documents (請求書, 領収書, 納品書), drawn on a
// QPainter, so the printer, the print preview and the PDF file show the same pages.
//
// The page reads as Japanese invoices do: the title and the number at the top, the recipient
// top left with the amount to pay in a box under it, the issuer and its registration number top
// right, the table of lines (reduced-rate lines marked ※), then on the last page the per-rate
// block, the withholding, the bank account and the note. A long bill goes on over further pages,
// each with the table's header row again, and every page carries its number (1 / 3). Nothing is
// cut: a 品名 too long for a page goes on over the next, the totals are always on the last page
// (with lines above them), and the recipient and the issuer's name wrap, drawn smaller when long. Whatever
// the document still lacks to be a qualified invoice is written on the page in red, so it shows
// in the preview before anything is printed. The paper is white and the ink black whatever the
// desktop's theme.
//
// The figures come from Invoice::figures (core), which takes them from the bill's own summary;
// nothing is computed here. Any portrait paper works; the program offers A4 and B5 (JIS).
#pragma once

#include "core/Invoice.h"

#include <QByteArray>
#include <QPageSize>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QRectF;

namespace print {

enum class Paper { A4, B5 };
QPageSize pageSize(Paper paper);

class InvoicePainter {
public:
    // paperMm: the whole sheet in millimetres, portrait.
    InvoicePainter(Invoice::Document document, Invoice::Figures figures, QSizeF paperMm);

    int pageCount() const { return static_cast<int>(m_pages.size()); }
    // The page pageIndex (from 0) on the sheet `paper`, in the painter's coordinates.
    void paint(QPainter& painter, const QRectF& paper, int pageIndex) const;

    const Invoice::Document& document() const { return m_document; }
    const Invoice::Figures& figures() const { return m_figures; }

private:
    struct Page {
        std::size_t first = 0, count = 0; // the lines on the page
        // A line too tall for a page goes on over the next: the lines of its 品名 that earlier
        // pages drew (of the first line here), and those drawn here of the last (-1: the rest).
        int skip = 0, take = -1;
    };
    void paginate();
    // The height of line i's row from its 品名's line `skip`, `take` of them (-1: the rest);
    // its figures are drawn with its first part.
    double pieceHeight(std::size_t i, int skip, int take) const;
    double totalsHeight() const;
    void paintHeader(QPainter& p, double& y) const;
    void paintTable(QPainter& p, double& y, const Page& page) const;
    double paintTotals(QPainter* p, double y) const;

    Invoice::Document m_document;
    Invoice::Figures m_figures;
    QSizeF m_paper; // in tenths of a millimetre, the unit of the layout
    std::vector<double> m_heights; // each line's row, which grows with a long 品名
    std::vector<int> m_names;              // the lines each 品名 takes
    std::vector<double> m_figureHeights;   // the tallest of each line's figures
    double m_nameLine = 0;                 // a line of a 品名
    double m_tableTop = 0;                 // below the header on the first page, which grows with it
    std::vector<Page> m_pages;
};

// Sets the device to the whole sheet (no margins of the device's own) and draws every page.
// False when the device could not be painted on (an unwritable file, a printer that refused).
bool render(QPagedPaintDevice& device, const Invoice::Document& document, const Invoice::Figures& figures);
// For the preview and the print dialog: the printer as the user set it up.
bool render(QPrinter& printer, const Invoice::Document& document, const Invoice::Figures& figures);

// The characters typed into the document (its fields, the issuer's, the lines) that the
// document's face has no glyph for, each once, in the order they come: the page shows each as a
// box, which has no text under it. Empty when every one is drawn.
QString charactersNotShown(const Invoice::Document& document, const Invoice::Figures& figures);

// The document as the bytes of a PDF file on paper of this size, drawn in memory (the caller
// writes the file), its text under the pages mended to the characters drawn (mendText); nullopt
// when it could not be drawn, or when the machine has no Japanese face (haveDocumentFont()).
std::optional<QByteArray> pdf(const QPageSize& size, const Invoice::Document& document,
                              const Invoice::Figures& figures);

} // namespace print

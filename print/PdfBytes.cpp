/*
 * Draws the document through render onto a QPdfWriter whose output collects in a memory buffer,
 * and returns those bytes.
 */
#include "PdfBytes.h"

#include <QBuffer>
#include <QPdfWriter>

namespace print {

std::optional<QByteArray> pdfBytes(Paper paper, const Invoice::Document& document, const Invoice::Figures& figures)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    {
        // The writer lives in its own scope because it must be destroyed, and the PDF finished,
        // before the buffer is closed.
        QPdfWriter pdf(&buffer);
        pdf.setPageSize(pageSize(paper));
        pdf.setPageOrientation(QPageLayout::Portrait);
        pdf.setTitle(QString::fromStdString(Invoice::kindText(document.kind) + " " + Invoice::numberText(document.number)));
        pdf.setCreator(QStringLiteral("Kalvena"));
        if (!render(pdf, document, figures))
            return std::nullopt;
    }
    buffer.close();
    return bytes;
}

} // namespace print

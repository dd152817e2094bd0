// The document as the bytes of a PDF file, rendered in memory: what is written to the file and
// what the register of issued documents keeps, the same bytes.
#pragma once

#include "InvoicePainter.h"

#include <QByteArray>
#include <optional>

namespace print {

// nullopt when the pages could not be drawn.
std::optional<QByteArray> pdfBytes(Paper paper, const Invoice::Document& document, const Invoice::Figures& figures);

} // namespace print

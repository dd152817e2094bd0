// The documents module's entry (Documents.h): the bill window's documents, kalvena --pdf and
// kalvena --register.
#include "core/ProgramInfo.h"
#include "documents/InvoiceOutput.h"
#include "documents/PdfExport.h"
#include "documents/RegisterList.h"
#include "forms/Documents.h"

namespace {

documents::BillDocuments* billDocuments(QWidget* window, std::function<const BillCalc::Bill&()> bill)
{
    return new InvoiceOutput(window, std::move(bill));
}

} // namespace

extern "C" [[gnu::visibility("default")]] const documents::Module* kalvena_documents()
{
    static const documents::Module module{program::kVersion, &billDocuments, &pdfexport::run, &registerlist::run,
                                              &pdfexport::runPint};
    return &module;
}

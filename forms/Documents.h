// The bill's documents (請求書, 領収書, 納品書: InvoiceOutput), the register of issued ones
// (発行済み書類: RegisterForm, DocumentRegister) and the command line's --pdf, --pint, --copy and
// --register live in a module of their own, documents.so in the program's library folder (its
// code is the folder documents/), because what they link (Qt's printing and SQL, qpdf,
// HarfBuzz's subsetter, and theirs) would otherwise all be loaded and bound before the main
// window could appear. The program loads it at the first document command of a bill window
// (preview, print, PDF, e-invoice, 書類の設定, 発行者の設定, 発行済み書類), not when the window
// opens, or when the command line asks for a document; the module uses the program's own copy
// of everything else (the settings, the toolkit, core), which the executable exports. Where the
// documents are linked in (the tests), module() gives them without loading anything.
#pragma once

#include "core/BillCalc.h"
#include "documents/DocumentRegister.h"

#include <QString>

#include <functional>
#include <map>
#include <string>

class QWidget;
namespace commandline {
struct Search;
enum class Again;
struct Outcome;
}

namespace documents {

// What the bill window asks of its documents.
class BillDocuments {
public:
    virtual ~BillDocuments() = default;

    virtual void preview() = 0;
    virtual void print() = 0;
    virtual void savePdf() = 0;
    // デジタルインボイスとして保存: the document as an e-invoice (JP PINT), or as PDF and e-invoice.
    virtual void saveEInvoice() {}
    virtual void editDocument() = 0;
    virtual void editIssuer() = 0;
    // 発行済み書類, over the bill window; `correct` is run with a record the user chose to correct.
    virtual void showRegister(std::function<void(const DocumentRegister::Row&)> correct) = 0;
    // 訂正: the next document made corrects the record (its kind, recipient and subject are
    // taken over; the bill is the window's).
    virtual void startCorrection(const DocumentRegister::Row& record) = 0;

    // The fields of 書類の設定 as names and texts, to be kept with the bill in progress, and back;
    // a field missing or not read keeps its value.
    using Fields = std::map<std::string, std::string>;
    virtual Fields fields() const = 0;
    virtual void setFields(const Fields& fields) = 0;
    // Run after 書類の設定 was changed.
    std::function<void()> fieldsChanged;
};

struct Module {
    // The program's version the module was built with: a module of another is not used.
    const char* version;
    // The documents of the bill `bill` gives, for the bill window `window`, which owns them.
    BillDocuments* (*billDocuments)(QWidget* window, std::function<const BillCalc::Bill&()> bill);
    // kalvena --pdf and kalvena --register: their exit status.
    int (*pdf)(int argc, char** argv, const QString& pdf, const QString& bill, commandline::Again again, bool japanese);
    int (*registerList)(int argc, char** argv, const commandline::Search& search, bool japanese);
    // kalvena --pint (with --pdf: both forms of one document): its exit status.
    int (*pint)(int argc, char** argv, const commandline::Outcome& outcome, bool japanese);
};

// The module, loaded on the first call. Null when it cannot be loaded, with the path and the
// loader's reason in `problem`.
const Module* module(QString* problem = nullptr);

} // namespace documents

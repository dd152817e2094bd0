// UblNames: the XML namespaces of UBL 2.1, in which every e-invoice written or read stands. The
// names are OASIS's, fixed byte for byte: a document under any other is no invoice to a Peppol
// service provider, so they are written here once and used from here.
#pragma once

#include <string>
#include <string_view>

namespace Ubl {

// The common part of every UBL 2.1 namespace; a document's own is this, its name and "-2".
inline constexpr std::string_view kPrefix = "urn:oasis:names:specification:ubl:schema:xsd:";
inline constexpr std::string_view kInvoice = "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2";
inline constexpr std::string_view kCreditNote = "urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2";
inline constexpr std::string_view kAggregate = "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2";
inline constexpr std::string_view kBasic = "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2";

// The namespace of the UBL document named `document` ("Invoice", "CreditNote", "Order").
inline std::string documentNamespace(std::string_view document)
{
    return std::string(kPrefix) + std::string(document) + "-2";
}

// The root element's declarations: the document's namespace as the default, cac and cbc.
inline std::string rootDeclarations(std::string_view document)
{
    return "xmlns=\"" + documentNamespace(document) + "\" xmlns:cac=\"" + std::string(kAggregate) + "\" xmlns:cbc=\"" +
           std::string(kBasic) + "\"";
}

} // namespace Ubl

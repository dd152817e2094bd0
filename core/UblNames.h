// UblNames: the XML namespaces of UBL 2.1, in which every e-invoice written or read stands. The
// names are OASIS's, fixed byte for byte: a document under any other is no invoice to a Peppol
// service provider, so they are written here once and used from here.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace Ubl {

// The common part of every UBL 2.1 namespace, OASIS's fixed name; a document's own is this, its
// name and "-2". The only place it is written in the program.
inline constexpr std::string_view kPrefix = "urn:oasis:names:specification:ubl:schema:xsd:";

// Parts joined at compile time into one constant.
template <const std::string_view&... parts>
struct Joined {
    static constexpr auto text = [] {
        std::array<char, (parts.size() + ...)> joined{};
        std::size_t at = 0;
        ((std::copy(parts.begin(), parts.end(), joined.begin() + at), at += parts.size()), ...);
        return joined;
    }();
    static constexpr std::string_view value{text.data(), text.size()};
};

inline constexpr std::string_view kInvoiceName = "Invoice-2", kCreditNoteName = "CreditNote-2",
                                  kAggregateName = "CommonAggregateComponents-2", kBasicName = "CommonBasicComponents-2";
inline constexpr std::string_view kInvoice = Joined<kPrefix, kInvoiceName>::value;
inline constexpr std::string_view kCreditNote = Joined<kPrefix, kCreditNoteName>::value;
inline constexpr std::string_view kAggregate = Joined<kPrefix, kAggregateName>::value;
inline constexpr std::string_view kBasic = Joined<kPrefix, kBasicName>::value;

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

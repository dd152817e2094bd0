// XmlPull: a small, strict reader of XML documents that arrive from outside (a received e-invoice),
// one event at a time, free of any library.
//
// It reads the part of XML that data documents use and refuses everything else with a reason:
// - UTF-8 only (a byte-order mark may stand first; an encoding declaration must name UTF-8),
//   checked byte for byte;
// - no document type declaration at all: a DOCTYPE is refused before anything in it is read, so
//   no entity is ever declared or expanded, and no file or address named in it is ever opened.
//   The only references are the five predefined entities and character references;
// - elements, attributes, namespaces (an unbound prefix is an error), text, CDATA sections;
//   comments and processing instructions are passed over;
// - at most `maxDepth` elements open at once. The reader keeps one record per open element and
//   calls nothing recursively, so its memory is bounded by the depth, whatever the document;
// - at most kMaxAttributes attributes on an element and kMaxNamespaces namespace declarations
//   in scope at once, so that the time an element costs is bounded too (data documents use a
//   few of each).
// The document must be well formed: one root element, every tag closed in order, nothing but
// blanks, comments and processing instructions outside it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace XmlPull {

enum class Event {
    Start, // an element opens: ns(), local(), attribute()
    End,   // the element opened last closes (after an empty element's Start too)
    Text,  // character data of the open element, references decoded: text()
    Done,  // the root element closed and nothing follows it
    Error, // the document is refused: problem(); every later call gives Error again
};

enum class Problem {
    None,
    NotUtf8,       // bytes that are not UTF-8, or another encoding declared
    Doctype,       // a document type declaration (DTD)
    Entity,        // a reference to an entity other than the five predefined ones
    TooDeep,       // more than maxDepth elements open at once
    TooMany,       // more than kMaxAttributes attributes, or kMaxNamespaces declarations in scope
    Malformed,     // anything else that is not well-formed XML
};

inline constexpr std::size_t kMaxAttributes = 64;
inline constexpr std::size_t kMaxNamespaces = 64;

class Reader {
public:
    Reader(std::string_view document, std::size_t maxDepth);

    Event next();

    // Start: the element's namespace (empty for none) and local name.
    std::string_view ns() const { return m_ns; }
    std::string_view local() const { return m_local; }
    // Start: the value of the attribute without a prefix named `name` (decoded); empty when absent.
    std::string attribute(std::string_view name) const;
    // Text: the decoded characters appended to `out` (a run of text may come as several Text
    // events); decoded only when asked, so text nobody reads costs no copy.
    void appendText(std::string& out) const;

    Problem problem() const { return m_problem; }
    // Where the problem was found: the line (from 1) of the document.
    std::size_t line() const;
    std::size_t depth() const { return m_open.size(); }

private:
    struct Open {
        std::string_view qname;
        std::size_t bindings; // m_bindings' size before this element's declarations
    };
    struct Binding {
        std::string_view prefix;
        std::string uri;
    };
    struct Attribute {
        std::string_view qname;
        std::string value;
    };

    Event fail(Problem problem);
    Event startTag();
    Event endTag();
    Event textRun();
    bool skipMisc(); // comments, PIs, blanks before or after the root; false on error
    bool comment();
    bool processingInstruction();
    bool decode(std::string_view raw, std::string* out);
    bool name(std::string_view& out);
    const std::string* resolve(std::string_view prefix) const;
    bool checkDeclaration();

    std::string_view m_doc;
    std::size_t m_pos = 0;
    std::size_t m_maxDepth;
    bool m_rootSeen = false;
    bool m_pendingEnd = false; // an empty element's End follows its Start
    bool m_done = false;
    Problem m_problem = Problem::None;

    std::vector<Open> m_open;
    std::vector<Binding> m_bindings;
    std::vector<Attribute> m_attributes;
    std::string m_ns;
    std::string_view m_local;
    std::string_view m_raw; // the last Text's characters as written
    bool m_rawIsCdata = false;
};

} // namespace XmlPull

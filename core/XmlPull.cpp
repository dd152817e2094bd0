/*
 * Reads an XML document held in memory as a sequence of events, one for each call of next(): the
 * start and end of an element, a run of text, the end of the document or an error. The constructor
 * checks the bytes and the XML declaration once, so that the parsing after it can go byte by byte.
 * All steps share one cursor, m_pos, a stack of open elements and a stack of namespace bindings
 * that grows and shrinks with it. The first problem found is kept in m_problem, and from then on
 * next() returns nothing but Error.
 */
#include "core/XmlPull.h"

#include <algorithm>
#include <cstdint>

namespace XmlPull {
namespace {

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Takes any byte from 0x80 up, so a Japanese name passes without a table of letters; that each
// such byte belongs to a whole character is settled beforehand by validText. The colon passes here
// too, and name() checks its place.
bool isNameStart(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool isNameChar(unsigned char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Whether the bytes are UTF-8 holding only characters XML allows (no control characters but
// tab and the line ends, no surrogates, nothing past U+10FFFF, no U+FFFE or U+FFFF).
bool validText(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return false;
            ++p;
            continue;
        }
        int extra;
        std::uint32_t code;
        // The lead bytes C0 and C1 could only start overlong forms, and those above F4 only values
        // past U+10FFFF, so they fall through to the refusal. As the two-byte range begins at C2,
        // the overlong test below needs no case for it.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The lead byte and its `extra` continuation bytes must all be there: with E3 and one more
        // byte left, 2 <= 2 refuses the cut-off character before p[2] is read.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF)
            return false;
        p += extra + 1;
    }
    return true;
}

// Expects a code that isXmlChar has accepted, as it checks nothing itself. U+65E5 takes the
// three-byte branch: 0x65E5 >> 12 is 6, giving E6, then the two groups of six bits give 97 and A5.
void appendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A numeric reference is plain ASCII in the document, so validText cannot see which character it
// names; this applies the same limits to the number, refusing &#0; and &#xD800; for example.
bool isXmlChar(std::uint32_t code)
{
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Folds ASCII letters only, whatever the locale. The sizes are compared first because std::equal
// would otherwise read past the end of a shorter `b`.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

// Empty for a name without a colon, which is also the key under which startTag stores the default
// namespace.
std::string_view prefixOf(std::string_view qname)
{
    const auto colon = qname.find(':');
    return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

std::string_view localOf(std::string_view qname)
{
    const auto colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

} // namespace

Reader::Reader(std::string_view document, std::size_t maxDepth) : m_doc(document), m_maxDepth(maxDepth)
{
    if (m_doc.substr(0, 3) == "\xEF\xBB\xBF")
        m_pos = 3;
    // checkDeclaration may have set NotUtf8 itself, for another encoding named; Malformed is put
    // in only when it failed without giving a reason.
    if (!validText(m_doc.substr(m_pos)))
        m_problem = Problem::NotUtf8;
    else if (!checkDeclaration() && m_problem == Problem::None)
        m_problem = Problem::Malformed;
}

// Counts the line feeds before the cursor, so CRLF counts once. After an error it gives the line
// where the cursor stopped, which for a bad reference in a text run is the line where the run
// starts.
std::size_t Reader::line() const
{
    const std::size_t upTo = std::min(m_pos, m_doc.size());
    return 1 + static_cast<std::size_t>(std::count(m_doc.begin(), m_doc.begin() + static_cast<std::ptrdiff_t>(upTo), '\n'));
}

// Keeps a problem already set: decode and skipMisc store the exact one (Entity, Doctype) before
// their callers come here with the general Malformed.
Event Reader::fail(Problem problem)
{
    if (m_problem == Problem::None)
        m_problem = problem;
    return Event::Error;
}

// <?xml version="1.0" encoding="UTF-8" standalone="yes"?>, if there is one: the encoding, if
// named, must be UTF-8.
bool Reader::checkDeclaration()
{
    const std::string_view rest = m_doc.substr(m_pos);
    // The blank after the five characters tells a declaration from an instruction whose name
    // merely begins the same way, such as <?xml-stylesheet ...?>, which is left for skipMisc.
    if (rest.substr(0, 5) != "<?xml" || rest.size() < 6 || !isBlank(rest[5]))
        return true;
    const auto end = rest.find("?>");
    if (end == std::string_view::npos)
        return false;
    std::string_view body = rest.substr(5, end - 5);
    // Each turn takes one key="value" pair off the front of `body`, with blanks allowed around the
    // equals sign and either kind of quote, until only blanks are left.
    while (true) {
        while (!body.empty() && isBlank(body.front()))
            body.remove_prefix(1);
        if (body.empty())
            break;
        const auto eq = body.find('=');
        if (eq == std::string_view::npos)
            return false;
        std::string_view key = body.substr(0, eq);
        while (!key.empty() && isBlank(key.back()))
            key.remove_suffix(1);
        body.remove_prefix(eq + 1);
        while (!body.empty() && isBlank(body.front()))
            body.remove_prefix(1);
        if (body.empty() || (body.front() != '"' && body.front() != '\''))
            return false;
        const auto close = body.find(body.front(), 1);
        if (close == std::string_view::npos)
            return false;
        const std::string_view value = body.substr(1, close - 1);
        body.remove_prefix(close + 1);
        if (key == "encoding" && !equalsNoCase(value, "UTF-8") && !equalsNoCase(value, "UTF8")) {
            m_problem = Problem::NotUtf8;
            return false;
        }
        if (key != "version" && key != "encoding" && key != "standalone")
            return false;
    }
    // `end` counts from the cursor, and 2 steps over the "?>". The cursor moves only on success.
    m_pos += end + 2;
    return true;
}

// Looks the name up as written, prefix included, among the attributes of the latest start tag. An
// absent attribute and an empty one both give an empty string.
std::string Reader::attribute(std::string_view wanted) const
{
    for (const Attribute& attribute : m_attributes)
        if (attribute.qname == wanted)
            return attribute.value;
    return {};
}

void Reader::appendText(std::string& out) const
{
    // In a CDATA section an ampersand is an ordinary character, so &amp; there stays five
    // characters; in a text run it becomes one.
    if (m_rawIsCdata)
        out.append(m_raw);
    else
        const_cast<Reader*>(this)->decode(m_raw, &out); // checked when the text was read
}

// Searches from the newest binding back, so that an inner declaration hides an outer one of the
// same prefix. Null means the prefix is not bound, which differs from a default namespace bound to
// the empty string by xmlns="".
const std::string* Reader::resolve(std::string_view prefix) const
{
    for (auto it = m_bindings.rbegin(); it != m_bindings.rend(); ++it)
        if (it->prefix == prefix)
            return &it->uri;
    return nullptr;
}

// Leaves the cursor behind the characters it took, even when it returns false for a misplaced
// colon; callers treat false as the end of the parse and do not try another reading.
bool Reader::name(std::string_view& out)
{
    const std::size_t start = m_pos;
    if (m_pos >= m_doc.size() || !isNameStart(static_cast<unsigned char>(m_doc[m_pos])))
        return false;
    while (m_pos < m_doc.size() && isNameChar(static_cast<unsigned char>(m_doc[m_pos])))
        ++m_pos;
    out = m_doc.substr(start, m_pos - start);
    // At most one colon, not first or last.
    const auto colon = out.find(':');
    return colon == std::string_view::npos ||
           (colon > 0 && colon + 1 < out.size() && out.find(':', colon + 1) == std::string_view::npos);
}

// Character data with its references decoded into `out` (appended), or only checked when `out`
// is null. False for a reference that is not one of the five entities or a character's number.
bool Reader::decode(std::string_view raw, std::string* out)
{
    while (!raw.empty()) {
        const auto amp = raw.find('&');
        // Without an ampersand `amp` is npos, and substr then takes the whole rest.
        if (out)
            out->append(raw.substr(0, amp));
        if (amp == std::string_view::npos)
            return true;
        raw.remove_prefix(amp + 1);
        const auto semi = raw.find(';');
        // The longest reference accepted below is #x with eight digits, ten characters, so a
        // semicolon further off than 12 belongs to something else and the ampersand stands bare.
        if (semi == std::string_view::npos || semi > 12) {
            m_problem = Problem::Malformed;
            return false;
        }
        const std::string_view ref = raw.substr(0, semi);
        raw.remove_prefix(semi + 1);
        if (ref == "lt")
            { if (out) *out += '<'; }
        else if (ref == "gt")
            { if (out) *out += '>'; }
        else if (ref == "amp")
            { if (out) *out += '&'; }
        else if (ref == "quot")
            { if (out) *out += '"'; }
        else if (ref == "apos")
            { if (out) *out += '\''; }
        else if (ref.size() >= 2 && ref[0] == '#') {
            const bool hex = ref[1] == 'x';
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            // Eight digits at most keep `code` from overflowing 32 bits: the largest values are
            // FFFFFFFF in hexadecimal and 99999999 in decimal. Both go on to be refused by
            // isXmlChar.
            if (digits.empty() || digits.size() > 8) {
                m_problem = Problem::Malformed;
                return false;
            }
            std::uint32_t code = 0;
            for (char c : digits) {
                int value;
                if (c >= '0' && c <= '9')
                    value = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    value = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    value = c - 'A' + 10;
                else {
                    m_problem = Problem::Malformed;
                    return false;
                }
                code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(value);
            }
            if (!isXmlChar(code)) {
                m_problem = Problem::Malformed;
                return false;
            }
            if (out)
                appendUtf8(*out, code);
        } else {
            m_problem = Problem::Entity;
            return false;
        }
    }
    return true;
}

// XML allows no "--" inside a comment, so the first one found after the opening must be the
// closing "-->"; <!-- a -- b --> is refused. The search starts behind the opening four characters,
// so their own hyphens cannot serve as the end.
bool Reader::comment()
{
    // at "<!--"
    const auto end = m_doc.find("--", m_pos + 4);
    if (end == std::string_view::npos || end + 2 >= m_doc.size() || m_doc[end + 2] != '>')
        return false;
    m_pos = end + 3;
    return true;
}

bool Reader::processingInstruction()
{
    // at "<?"
    m_pos += 2;
    std::string_view target;
    // The target xml, in any case, is reserved for the declaration, which the constructor has
    // already passed over. One that comes later, or after a blank or a comment, is therefore an
    // error.
    if (!name(target) || equalsNoCase(target, "xml"))
        return false;
    const auto end = m_doc.find("?>", m_pos);
    if (end == std::string_view::npos)
        return false;
    m_pos = end + 2;
    return true;
}

// Passes over what may stand outside the root element. True means that the cursor is at the end of
// the document or at something else, which next() must judge; false means an error.
bool Reader::skipMisc()
{
    while (m_pos < m_doc.size()) {
        const char c = m_doc[m_pos];
        if (isBlank(c)) {
            ++m_pos;
        } else if (m_doc.compare(m_pos, 4, "<!--") == 0) {
            if (!comment())
                return false;
        } else if (m_doc.compare(m_pos, 2, "<?") == 0) {
            if (!processingInstruction())
                return false;
        } else if (m_doc.compare(m_pos, 9, "<!DOCTYPE") == 0) {
            m_problem = Problem::Doctype;
            return false;
        } else {
            return true;
        }
    }
    return true;
}

Event Reader::next()
{
    if (m_problem != Problem::None)
        return Event::Error;
    if (m_done)
        return Event::Done;
    // An empty element such as <a/> gives Start on one call and its End on this one, without
    // moving the cursor, so the caller sees the same events as for <a></a>. Its namespace bindings
    // end here, as endTag does it for the others.
    if (m_pendingEnd) {
        m_pendingEnd = false;
        const Open open = m_open.back();
        m_open.pop_back();
        m_bindings.resize(open.bindings);
        return Event::End;
    }
    // Outside every element only one root may come, so a second root, or any text beside it, is
    // Malformed. A document that ends without a root is Malformed too.
    if (m_open.empty()) {
        if (!skipMisc())
            return fail(Problem::Malformed);
        if (m_pos >= m_doc.size()) {
            if (!m_rootSeen)
                return fail(Problem::Malformed);
            m_done = true;
            return Event::Done;
        }
        if (m_rootSeen || m_doc[m_pos] != '<')
            return fail(Problem::Malformed);
        return startTag();
    }
    // Comments and instructions give no event, so the loop goes on to what follows them. They
    // still split the text: a<!--x-->b comes as two Text events, which the caller must join. The
    // longer openings are tested before the bare "<!", which would otherwise take them.
    while (m_pos < m_doc.size()) {
        if (m_doc[m_pos] != '<')
            return textRun();
        if (m_doc.compare(m_pos, 2, "</") == 0)
            return endTag();
        if (m_doc.compare(m_pos, 4, "<!--") == 0) {
            if (!comment())
                return fail(Problem::Malformed);
            continue;
        }
        if (m_doc.compare(m_pos, 9, "<![CDATA[") == 0) {
            const auto end = m_doc.find("]]>", m_pos + 9);
            if (end == std::string_view::npos)
                return fail(Problem::Malformed);
            m_raw = m_doc.substr(m_pos + 9, end - m_pos - 9);
            m_rawIsCdata = true;
            m_pos = end + 3;
            return Event::Text;
        }
        if (m_doc.compare(m_pos, 9, "<!DOCTYPE") == 0)
            return fail(Problem::Doctype);
        if (m_doc.compare(m_pos, 2, "<!") == 0)
            return fail(Problem::Malformed);
        if (m_doc.compare(m_pos, 2, "<?") == 0) {
            if (!processingInstruction())
                return fail(Problem::Malformed);
            continue;
        }
        return startTag();
    }
    return fail(Problem::Malformed); // the document ends inside an element
}

// Blanks between elements come as Text too. A run that reaches the end of the document is still
// given out, and the next call then fails because the element was never closed.
Event Reader::textRun()
{
    const auto end = m_doc.find('<', m_pos);
    const std::string_view raw = m_doc.substr(m_pos, end == std::string_view::npos ? std::string_view::npos : end - m_pos);
    if (raw.find("]]>") != std::string_view::npos)
        return fail(Problem::Malformed);
    // Decoded without output, only to check the references, so that a bad one is reported by this
    // event and appendText can rely on the run.
    if (!decode(raw, nullptr))
        return fail(Problem::Malformed);
    m_raw = raw;
    m_rawIsCdata = false;
    m_pos += raw.size();
    return Event::Text;
}

Event Reader::startTag()
{
    // at "<"
    ++m_pos;
    std::string_view qname;
    if (!name(qname))
        return fail(Problem::Malformed);
    // m_open does not hold this element yet: with a depth limit of 2, the root and its child pass
    // and a grandchild is refused.
    if (m_open.size() >= m_maxDepth)
        return fail(Problem::TooDeep);
    m_attributes.clear();
    // Remembered before this tag adds its own declarations; cutting m_bindings back to this size
    // at the element's end removes just those.
    const std::size_t bindingsBefore = m_bindings.size();
    bool empty = false;
    while (true) {
        // If the cursor has not moved past a blank by the time an attribute is due, two of them
        // touch, as in b="1"c="2". The ends > and /> are tested first, as they need no blank
        // before them.
        const std::size_t before = m_pos;
        while (m_pos < m_doc.size() && isBlank(m_doc[m_pos]))
            ++m_pos;
        if (m_pos >= m_doc.size())
            return fail(Problem::Malformed);
        if (m_doc[m_pos] == '>') {
            ++m_pos;
            break;
        }
        if (m_doc.compare(m_pos, 2, "/>") == 0) {
            m_pos += 2;
            empty = true;
            break;
        }
        if (m_pos == before) // attributes are separated by blanks
            return fail(Problem::Malformed);
        if (m_attributes.size() >= kMaxAttributes)
            return fail(Problem::TooMany);
        std::string_view attributeName;
        if (!name(attributeName))
            return fail(Problem::Malformed);
        while (m_pos < m_doc.size() && isBlank(m_doc[m_pos]))
            ++m_pos;
        if (m_pos >= m_doc.size() || m_doc[m_pos] != '=')
            return fail(Problem::Malformed);
        ++m_pos;
        while (m_pos < m_doc.size() && isBlank(m_doc[m_pos]))
            ++m_pos;
        if (m_pos >= m_doc.size() || (m_doc[m_pos] != '"' && m_doc[m_pos] != '\''))
            return fail(Problem::Malformed);
        const char quote = m_doc[m_pos];
        const auto close = m_doc.find(quote, m_pos + 1);
        if (close == std::string_view::npos)
            return fail(Problem::Malformed);
        const std::string_view raw = m_doc.substr(m_pos + 1, close - m_pos - 1);
        m_pos = close + 1;
        // Checked on the raw value, before decoding, so that a < written as &lt; is accepted.
        if (raw.find('<') != std::string_view::npos)
            return fail(Problem::Malformed);
        for (const Attribute& seen : m_attributes)
            if (seen.qname == attributeName)
                return fail(Problem::Malformed);
        Attribute attribute{attributeName, {}};
        if (!decode(raw, &attribute.value))
            return fail(Problem::Malformed);
        // Attribute values are normalised: each blank character counts as a space.
        std::replace_if(attribute.value.begin(), attribute.value.end(), [](char c) { return isBlank(c); }, ' ');
        const bool declaration = attributeName == "xmlns" || prefixOf(attributeName) == "xmlns";
        // The limit is on the bindings in force at one time, those of all open elements together,
        // not on the ones in this tag.
        if (declaration && m_bindings.size() >= kMaxNamespaces)
            return fail(Problem::TooMany);
        // An empty value is allowed here, unlike for a prefix: it takes the elements inside out of
        // any outer default namespace.
        if (attributeName == "xmlns") {
            m_bindings.push_back({{}, attribute.value});
        } else if (prefixOf(attributeName) == "xmlns") {
            const std::string_view prefix = localOf(attributeName);
            // A prefix cannot be bound to nothing, and xmlns cannot be bound at all. The last test
            // ties the prefix xml to its fixed namespace both ways: neither may be declared
            // without the other.
            if (attribute.value.empty() || prefix == "xmlns" || (prefix == "xml") != (attribute.value == kXmlNamespace))
                return fail(Problem::Malformed);
            m_bindings.push_back({prefix, attribute.value});
        }
        m_attributes.push_back(std::move(attribute));
    }
    // Every prefix, of the element and of its attributes, must be bound.
    for (const Attribute& attribute : m_attributes) {
        // Done only after the whole tag is read, because a declaration may follow its first use:
        // <a:x a:y="1" xmlns:a="u"> is valid. The prefixes xml and xmlns need no declaration.
        const std::string_view prefix = prefixOf(attribute.qname);
        if (!prefix.empty() && prefix != "xmlns" && prefix != "xml" && !resolve(prefix))
            return fail(Problem::Malformed);
    }
    const std::string_view prefix = prefixOf(qname);
    if (prefix == "xmlns")
        return fail(Problem::Malformed);
    if (prefix == "xml") {
        m_ns.assign(kXmlNamespace);
    } else {
        // An element without a prefix and without a default namespace is in none, and m_ns becomes
        // empty; only a written prefix must be found.
        const std::string* uri = resolve(prefix);
        if (!uri && !prefix.empty())
            return fail(Problem::Malformed);
        m_ns = uri ? *uri : std::string();
    }
    m_local = localOf(qname);
    // The name is kept as written, since endTag compares it with its prefix: <a:x> is not closed
    // by </b:x>, even if both prefixes stand for one namespace.
    m_open.push_back({qname, bindingsBefore});
    m_rootSeen = true;
    m_pendingEnd = empty;
    return Event::Start;
}

// Takes the element and its bindings off the stacks but leaves m_ns, m_local and m_attributes as
// the latest start tag set them. After </b></a> they still describe the last element started, not
// a, so a caller must keep track itself of which element has ended.
Event Reader::endTag()
{
    // at "</"
    m_pos += 2;
    std::string_view qname;
    if (!name(qname))
        return fail(Problem::Malformed);
    while (m_pos < m_doc.size() && isBlank(m_doc[m_pos]))
        ++m_pos;
    if (m_pos >= m_doc.size() || m_doc[m_pos] != '>')
        return fail(Problem::Malformed);
    ++m_pos;
    if (m_open.empty() || m_open.back().qname != qname)
        return fail(Problem::Malformed);
    m_bindings.resize(m_open.back().bindings);
    m_open.pop_back();
    return Event::End;
}

} // namespace XmlPull

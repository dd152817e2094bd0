#include "core/TextEncoding.h"

#include <iconv.h>

#include <algorithm>

namespace TextEncoding {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::size_t kNoProblem = static_cast<std::size_t>(-1);

// Where well-formed UTF-8 ends: the offset of the first byte that is a stray continuation byte
// or starts an overlong form, a surrogate, a value above U+10FFFF or a cut-off sequence;
// kNoProblem when there is none.
std::size_t firstBadUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned min = 0;
        unsigned value = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2, min = 0x80, value = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, min = 0x800, value = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, value = c & 0x07;
        } else {
            return i;
        }
        if (i + length > text.size())
            return i;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return i;
            value = value << 6 | (next & 0x3F);
        }
        if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return i;
        i += length;
    }
    return kNoProblem;
}

// The text from Shift_JIS as UTF-8, through the C library's CP932 converter; else the offset of
// the first byte that is not Shift_JIS, or 0 when the converter is missing.
struct Decoded {
    std::string text;
    std::size_t bad = kNoProblem;
};
Decoded fromShiftJis(std::string_view text)
{
    Decoded decoded;
    const iconv_t converter = iconv_open("UTF-8", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        decoded.bad = 0;
        return decoded;
    }
    // A byte becomes at most three: half-width katakana are one byte in Shift_JIS.
    decoded.text.resize(text.size() * 3 + 4);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* out = decoded.text.data();
    std::size_t outLeft = decoded.text.size();
    while (inLeft > 0) {
        if (iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1))
            continue;
        // EILSEQ: a byte that is no character; EINVAL: a character cut off by the end.
        decoded.bad = static_cast<std::size_t>(in - text.data());
        break;
    }
    iconv_close(converter);
    decoded.text.resize(decoded.text.size() - outLeft);
    return decoded;
}

} // namespace

std::size_t lineAt(std::string_view text, std::size_t offset)
{
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
            ++line;
    return line;
}

void decode(std::string_view text, Text& out)
{
    const bool marked = text.substr(0, kBom.size()) == kBom;
    if (marked)
        text.remove_prefix(kBom.size());
    const std::size_t badUtf8 = firstBadUtf8(text);
    if (badUtf8 == kNoProblem) {
        out.utf8 = text;
        return;
    }
    std::size_t bad = badUtf8;
    if (!marked) {
        Decoded sjis = fromShiftJis(text);
        if (sjis.bad == kNoProblem) {
            out.decoded = std::move(sjis.text);
            out.utf8 = out.decoded;
            out.encoding = Encoding::ShiftJis;
            return;
        }
        bad = std::max(bad, sjis.bad);
    }
    out.badLine = lineAt(text, bad);
}

} // namespace TextEncoding

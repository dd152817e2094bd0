// TextEncoding: the encoding of a text read from a file or the clipboard, and the text as UTF-8.
//
// A text with a UTF-8 byte-order mark is UTF-8 (the mark taken off). A text without one that
// is not well-formed UTF-8 is read as Shift_JIS (Windows code page 932, with its NEC and IBM
// extensions, 0x5C a backslash), which spreadsheet programs on Japanese Windows write, through
// the C library's iconv and its CP932 module. When it is neither, the text is refused at the
// first bad byte of the reading that went further, which is most likely the one it was meant in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace TextEncoding {

enum class Encoding { Utf8, ShiftJis };

struct Text {
    std::string_view utf8; // the text as UTF-8: a part of the text given, or of `decoded`
    std::string decoded;   // holds utf8 when converted
    Encoding encoding = Encoding::Utf8;
    std::size_t badLine = 0; // the line of the first bad byte, 0 when the text reads
};
// `out.utf8` may point into `text`, which must outlive it. `out` is not to be copied (utf8 may
// point into its own `decoded`).
void decode(std::string_view text, Text& out);

// Counted from 1: the lines before the offset end in CRLF, LF or a lone CR.
std::size_t lineAt(std::string_view text, std::size_t offset);

} // namespace TextEncoding

// mendText: a step on a PDF file's bytes (bytes in, bytes out) after Qt's PDF writer, which gives
// no text to a glyph of a character beyond the Basic Multilingual Plane (𠮷, U+20BB7). The
// document faces draw such a character with a glyph that a private-use code point maps to as
// well (DocumentFont.h), so the file's text map (each font's ToUnicode CMap) gives that glyph the
// private-use code point; here each such entry is given the character itself. The file is read
// and written with qpdf; only the text maps of the document faces change, and a file without
// such characters comes back as it went in.
#pragma once

#include <QByteArray>

namespace print {

QByteArray mendText(const QByteArray& pdf);

} // namespace print

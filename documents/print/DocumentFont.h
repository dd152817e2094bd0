// DocumentFont: the one Japanese face of the bill's documents, for the PDF file, the printer and
// the print preview alike, chosen once per run and the same under every locale.
//
// The face is found through fontconfig by its PostScript name, which no locale translates (the
// family names do: IPAGothic is 「IPAゴシック」 under ja_JP), in this order:
//   NotoSansCJKjp-Regular (Noto Sans CJK JP, with its own bold), IPAexGothic, IPAGothic,
//   IPAPGothic, VL-Gothic-Regular,
// then any other face fontconfig says covers Japanese (the first by file name, so the choice does
// not change from run to run). With none, nothing is drawn, and haveDocumentFont() says so.
//
// The documents never draw with the face as installed. Qt's PDF writer gives each glyph of a
// font the text of the lowest BMP code point that the font's character map sends to it, and a
// Japanese face shares glyphs between characters: 行 (U+884C) with the Kangxi radical ⾏
// (U+2F8F) and the compatibility ideograph 行 (U+FA08), the space with the tab, ¥ with ￥. Its
// layout tables also replace glyphs: Noto Sans CJK draws the digits of a Latin run (No. 000041,
// T7000012050002, 03-0000-0000) with glyphs that no character maps to, so they got no text at
// all. So the face is copied in memory with its outlines and metrics as they are, without its
// layout tables (GSUB, GPOS, GDEF: a document needs none of their substitutions), and with a
// character map that sends each glyph one character only: the ideograph before its radical and
// compatibility forms, a printing character before a control character, else the lower code
// point. The characters left over go, in the same order, into further small faces (HarfBuzz's
// subsetter) tried after it, so every character of the face still draws, each from a face where
// its glyph means only it. The copies are registered with Qt under names of their own, so they
// never stand in for the machine's fonts, and keep the face's PostScript name, which the PDF
// shows. Qt's writer gives no text at all to a character beyond the BMP (𠮷, U+20BB7): its glyph
// is mapped from an unused private-use code point as well, whose text mendText (ToUnicode.h)
// turns into the character when the file is written.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>

#include <optional>

namespace print {

// The documents' font at a size in the layout's units; bold where the face has a bold of its own
// (a bold made up by smearing the regular outlines comes out as blots in the preview).
QFont documentFont(int pixelSize, bool bold = false);

// Whether the machine offers a Japanese face; the first call (any of these) chooses it.
bool haveDocumentFont();
// The chosen face's PostScript name (NotoSansCJKjp-Regular…); empty with none.
QString documentFontName();
// Whether the face has a glyph for the character: one it has not shows as a box, which has no text.
bool documentFontShows(char32_t c);
// The character beyond the BMP that `code`, a private-use code point, stands for in the text of
// the copy named `postscript` (see mendText).
std::optional<char32_t> aliasedCharacter(const QByteArray& postscript, char16_t code);

} // namespace print

// qpdf's own pointers are std::shared_ptr throughout (its PointerHolder gone).
#define POINTERHOLDER_TRANSITION 4
#include "documents/print/ToUnicode.h"

#include "documents/print/DocumentFont.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <QRegularExpression>
#include <QString>

#include <map>
#include <optional>

namespace print {
namespace {

// A text map as Qt writes it: code ranges and single codes to UTF-16 texts, in hexadecimal.
// Parsed into each code's text; nullopt for anything else, which is then left as it is.
std::optional<std::map<unsigned, QString>> readCMap(const QByteArray& cmap)
{
    std::map<unsigned, QString> out;
    // Each pair of bytes makes one UTF-16 unit, high byte first, and an odd byte at the end is
    // dropped: <D842DFB7> becomes two units, the surrogate pair of the one character 𠮷.
    const auto text = [](const QByteArray& hex) {
        const QByteArray bytes = QByteArray::fromHex(hex);
        QString s;
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
            s += QChar(char16_t((uchar(bytes[i]) << 8) | uchar(bytes[i + 1])));
        return s;
    };
    // The back-reference ties each begin to its own kind of end and the lazy match stops at the
    // first, so several sections stay apart; the dot has to match line ends because a section runs
    // over several lines.
    static const QRegularExpression section(QStringLiteral("begin(bfrange|bfchar)(.*?)end\\1"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression token(QStringLiteral("<([0-9A-Fa-f]*)>|\\[|\\]"));
    for (auto s = section.globalMatch(QString::fromLatin1(cmap)); s.hasNext();) {
        const QRegularExpressionMatch m = s.next();
        const bool range = m.captured(1) == QLatin1String("bfrange");
        QStringList tokens;
        for (auto t = token.globalMatch(m.captured(2)); t.hasNext();)
            tokens << t.next().captured(0);
        for (qsizetype i = 0; i < tokens.size();) {
            // Strips the angle brackets. An index past the end gives an empty string, so a bracket
            // where a code belongs, or a range without its last code, fails toUInt and the whole
            // map is refused.
            const auto hex = [&](qsizetype at) { return tokens.value(at).mid(1, tokens.value(at).size() - 2).toLatin1(); };
            bool ok = false;
            const unsigned first = hex(i).toUInt(&ok, 16);
            if (!ok)
                return std::nullopt;
            if (!range) {
                out[first] = text(hex(i + 1));
                i += 2;
                continue;
            }
            const unsigned last = hex(i + 1).toUInt(&ok, 16);
            if (!ok || last < first || last - first > 0xFFFF)
                return std::nullopt;
            // The array form has one text for each code: <0003> <0005> [<0041> <0042> <0043>]
            // gives 3 A, 4 B and 5 C. The closing bracket must come right after the last of them,
            // so an array of another length is refused.
            if (tokens.value(i + 2) == QLatin1String("[")) {
                qsizetype at = i + 3;
                for (unsigned code = first; code <= last; ++code, ++at)
                    out[code] = text(hex(at));
                if (tokens.value(at) != QLatin1String("]"))
                    return std::nullopt;
                i = at + 1;
            } else {
                QString start = text(hex(i + 2));
                if (start.isEmpty())
                    return std::nullopt;
                // Only the last UTF-16 unit counts up along the range: <0010> <0012> <3042> gives
                // 3042, 3043 and 3044. The empty text was refused above because back() needs a
                // unit to work on.
                for (unsigned code = first; code <= last; ++code) {
                    out[code] = start;
                    start.back() = QChar(char16_t(start.back().unicode() + 1));
                }
                i += 3;
            }
        }
    }
    return out;
}

// Writes every code singly, so ranges that readCMap took apart stay apart. The CMap format allows
// at most 100 entries in a block, so 250 codes go out as blocks of 100, 100 and 50. Each UTF-16
// unit takes four digits, which makes a surrogate pair eight.
QByteArray writeCMap(const std::map<unsigned, QString>& map)
{
    QByteArray out = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    auto it = map.begin();
    while (it != map.end()) {
        // Gathered before it is written, since the entry count has to stand in front of
        // beginbfchar.
        QByteArray block;
        int count = 0;
        for (; it != map.end() && count < 100; ++it, ++count) {
            block += '<' + QByteArray::number(it->first, 16).rightJustified(4, '0').toUpper() + "> <";
            for (QChar c : it->second)
                block += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
            block += ">\n";
        }
        out += QByteArray::number(count) + " beginbfchar\n" + block + "endbfchar\n";
    }
    return out + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

} // namespace

QByteArray mendText(const QByteArray& pdf)
{
    try {
        QPDF file;
        file.processMemoryFile("document", pdf.constData(), static_cast<size_t>(pdf.size()));
        bool changed = false;
        for (QPDFObjectHandle font : file.getAllObjects()) {
            if (!font.isDictionary() || !font.getKey("/Type").isNameAndEquals("/Font") || !font.hasKey("/ToUnicode")
                || !font.getKey("/BaseFont").isName())
                continue;
            // getName() keeps the slash of a PDF name; mid(1) drops it before the face is looked
            // up.
            const QByteArray name = QByteArray::fromStdString(font.getKey("/BaseFont").getName()).mid(1);
            QPDFObjectHandle stream = font.getKey("/ToUnicode");
            if (!stream.isStream())
                continue;
            const std::shared_ptr<Buffer> data = stream.getStreamData();
            std::optional<std::map<unsigned, QString>> map =
                readCMap(QByteArray(reinterpret_cast<const char*>(data->getBuffer()), static_cast<qsizetype>(data->getSize())));
            // Skips this font alone; the maps of the others can still be mended.
            if (!map)
                continue;
            bool mended = false;
            for (auto& [code, text] : *map) {
                // A private-use code point of the Basic Multilingual Plane is a single unit, so
                // texts of several units, such as ligatures and surrogate pairs, are passed over,
                // and so are empty ones.
                if (text.size() != 1)
                    continue;
                if (const std::optional<char32_t> c = aliasedCharacter(name, text[0].unicode())) {
                    text = QString::fromUcs4(&*c, 1);
                    mended = true;
                }
            }
            if (!mended)
                continue;
            // The new map is plain text, so the stream's old filter and its parameters are cleared
            // with nulls; left in place, they would make a reader try to decompress it. The writer
            // below compresses it again.
            stream.replaceStreamData(writeCMap(*map).toStdString(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
            changed = true;
        }
        // Hands back the very bytes that came in, since even an unchanged file would be laid out
        // anew by the writer.
        if (!changed)
            return pdf;
        QPDFWriter writer(file);
        writer.setOutputMemory();
        writer.setCompressStreams(true);
        writer.write();
        const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(out->getBuffer()), static_cast<qsizetype>(out->getSize()));
    } catch (const std::exception&) {
        return pdf; // a file qpdf cannot read is left as Qt wrote it
    }
}

} // namespace print

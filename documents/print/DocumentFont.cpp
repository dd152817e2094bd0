#include "documents/print/DocumentFont.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QStringList>

#include <fontconfig/fontconfig.h>
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace print {
namespace {

// The faces tried first, by PostScript name, in this order.
constexpr std::array kPreferred{"NotoSansCJKjp-Regular", "IPAexGothic", "IPAGothic", "IPAPGothic", "VL-Gothic-Regular"};
// The copies' family names: the first face, then the faces of the characters left over.
const QString kFamily = QStringLiteral("Kalvena Document");

struct Face {
    QByteArray file;
    int index = 0;
    QByteArray postscript;
    QByteArray family; // fontconfig's first family name, to find the bold of the same face
    int weight = FC_WEIGHT_REGULAR;
};

QByteArray fcString(FcPattern* p, const char* object)
{
    FcChar8* value = nullptr;
    return FcPatternGetString(p, object, 0, &value) == FcResultMatch ? QByteArray(reinterpret_cast<const char*>(value))
                                                                      : QByteArray();
}

int fcInt(FcPattern* p, const char* object, int fallback)
{
    int value = fallback;
    FcPatternGetInteger(p, object, 0, &value);
    return value;
}

// Every upright, scalable, not variable face that fontconfig says covers Japanese.
std::vector<Face> japaneseFaces()
{
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
    std::unique_ptr<FcLangSet, decltype(&FcLangSetDestroy)> ja(FcLangSetCreate(), FcLangSetDestroy);
    FcLangSetAdd(ja.get(), reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddLangSet(pattern.get(), FC_LANG, ja.get());
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
        FcObjectSetBuild(FC_FILE, FC_INDEX, FC_POSTSCRIPT_NAME, FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_VARIABLE, nullptr),
        FcObjectSetDestroy);
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> set(FcFontList(nullptr, pattern.get(), objects.get()),
                                                                FcFontSetDestroy);
    std::vector<Face> faces;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        FcBool variable = FcFalse;
        FcPatternGetBool(p, FC_VARIABLE, 0, &variable);
        if (variable || fcInt(p, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN)
            continue;
        Face face{fcString(p, FC_FILE), fcInt(p, FC_INDEX, 0), fcString(p, FC_POSTSCRIPT_NAME), fcString(p, FC_FAMILY),
                  fcInt(p, FC_WEIGHT, FC_WEIGHT_REGULAR)};
        if (!face.file.isEmpty())
            faces.push_back(std::move(face));
    }
    // In the order of the files, not of fontconfig's cache, so that the choice is the same each run.
    std::sort(faces.begin(), faces.end(),
              [](const Face& a, const Face& b) { return std::pair(a.file, a.index) < std::pair(b.file, b.index); });
    return faces;
}

// A character that shares its glyph with another gives way to it when it is one of these:
// control characters, the CJK and Kangxi radicals, the CJK compatibility ideographs.
bool givesWay(hb_codepoint_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0xF900 && c <= 0xFAFF)
           || (c >= 0x2F800 && c <= 0x2FA1F);
}

using Mapping = std::vector<std::pair<hb_codepoint_t, hb_codepoint_t>>; // character, glyph; by character

void put16(QByteArray& out, unsigned v)
{
    out.append(char(v >> 8));
    out.append(char(v));
}
void put32(QByteArray& out, quint32 v)
{
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}

// A character map of one format 12 subtable (every code point, BMP or not), for Unicode on both
// platforms that name it.
QByteArray cmapTable(const Mapping& mapping)
{
    QByteArray groups;
    quint32 count = 0;
    for (std::size_t i = 0; i < mapping.size();) {
        std::size_t j = i + 1;
        while (j < mapping.size() && mapping[j].first == mapping[j - 1].first + 1 && mapping[j].second == mapping[j - 1].second + 1)
            ++j;
        put32(groups, mapping[i].first);
        put32(groups, mapping[j - 1].first);
        put32(groups, mapping[i].second);
        ++count;
        i = j;
    }
    QByteArray out;
    put16(out, 0); // version
    put16(out, 2);
    for (const auto& [platform, encoding] : {std::pair{0, 4}, std::pair{3, 10}}) {
        put16(out, platform);
        put16(out, encoding);
        put32(out, 4 + 2 * 8);
    }
    put16(out, 12);
    put16(out, 0);
    put32(out, 16 + quint32(groups.size()));
    put32(out, 0); // language
    put32(out, count);
    return out + groups;
}

// The names: the copy's own family and the face's PostScript name (Windows platform, English).
QByteArray nameTable(const QString& family, bool bold, const QByteArray& postscript)
{
    const QString style = bold ? QStringLiteral("Bold") : QStringLiteral("Regular");
    const std::pair<int, QString> names[] = {{1, family},
                                             {2, style},
                                             {3, QString::fromLatin1(postscript)},
                                             {4, family + QLatin1Char(' ') + style},
                                             {6, QString::fromLatin1(postscript)}};
    QByteArray records, strings;
    for (const auto& [id, text] : names) {
        QByteArray utf16;
        for (QChar c : text)
            put16(utf16, c.unicode());
        put16(records, 3);
        put16(records, 1);
        put16(records, 0x409);
        put16(records, id);
        put16(records, utf16.size());
        put16(records, strings.size());
        strings += utf16;
    }
    QByteArray out;
    put16(out, 0);
    put16(out, std::size(names));
    put16(out, 6 + records.size());
    return out + records + strings;
}

hb_blob_t* blobOf(const QByteArray& bytes)
{
    return hb_blob_create(bytes.constData(), bytes.size(), HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr);
}

// The tables that make glyphs stand for others, or move them: a document needs none.
bool layoutTable(hb_tag_t tag)
{
    for (hb_tag_t t : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
                       HB_TAG('m', 'o', 'r', 'x'), HB_TAG('m', 'o', 'r', 't'), HB_TAG('k', 'e', 'r', 'x'),
                       HB_TAG('k', 'e', 'r', 'n'), HB_TAG('B', 'A', 'S', 'E'), HB_TAG('J', 'S', 'T', 'F'),
                       HB_TAG('D', 'S', 'I', 'G')})
        if (tag == t)
            return true;
    return false;
}

// `face` as a font file of its own with `mapping` as its character map and the given names,
// without the layout tables; every other table as it is.
QByteArray rebuilt(hb_face_t* face, const Mapping& mapping, const QString& family, bool bold, const QByteArray& postscript)
{
    hb_face_t* out = hb_face_builder_create();
    std::vector<hb_tag_t> tags(hb_face_get_table_tags(face, 0, nullptr, nullptr));
    unsigned count = static_cast<unsigned>(tags.size());
    hb_face_get_table_tags(face, 0, &count, tags.data());
    tags.resize(count);
    for (hb_tag_t tag : tags) {
        if (layoutTable(tag) || tag == HB_TAG('c', 'm', 'a', 'p') || tag == HB_TAG('n', 'a', 'm', 'e'))
            continue;
        hb_blob_t* table = hb_face_reference_table(face, tag);
        hb_face_builder_add_table(out, tag, table);
        hb_blob_destroy(table);
    }
    for (const auto& [tag, bytes] : {std::pair{HB_TAG('c', 'm', 'a', 'p'), cmapTable(mapping)},
                                     std::pair{HB_TAG('n', 'a', 'm', 'e'), nameTable(family, bold, postscript)}}) {
        hb_blob_t* table = blobOf(bytes);
        hb_face_builder_add_table(out, tag, table);
        hb_blob_destroy(table);
    }
    hb_blob_t* blob = hb_face_reference_blob(out);
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    QByteArray bytes(data, length);
    hb_blob_destroy(blob);
    hb_face_destroy(out);
    return bytes;
}

// The character map of `face`: each character with its glyph.
Mapping characterMap(hb_face_t* face)
{
    hb_font_t* font = hb_font_create(face);
    hb_set_t* unicodes = hb_set_create();
    hb_face_collect_unicodes(face, unicodes);
    Mapping mapping;
    mapping.reserve(hb_set_get_population(unicodes));
    for (hb_codepoint_t c = HB_SET_VALUE_INVALID; hb_set_next(unicodes, &c);) {
        hb_codepoint_t glyph = 0;
        if (hb_font_get_nominal_glyph(font, c, &glyph) && glyph != 0)
            mapping.emplace_back(c, glyph);
    }
    hb_set_destroy(unicodes);
    hb_font_destroy(font);
    return mapping;
}

// The face's characters split so that in each part a glyph has one character: the first part
// takes each glyph's foremost character, the next the one after it, and so on.
std::vector<Mapping> oneCharacterPerGlyph(const Mapping& mapping, hb_codepoint_t glyphCount)
{
    std::unordered_map<hb_codepoint_t, std::vector<hb_codepoint_t>> byGlyph;
    for (const auto& [c, glyph] : mapping)
        byGlyph[glyph].push_back(c);
    std::vector<Mapping> parts;
    for (auto& [glyph, characters] : byGlyph) {
        std::stable_sort(characters.begin(), characters.end(),
                         [](hb_codepoint_t a, hb_codepoint_t b) { return !givesWay(a) && givesWay(b); });
        for (std::size_t k = 0; k < characters.size(); ++k) {
            if (parts.size() <= k)
                parts.emplace_back();
            parts[k].emplace_back(characters[k], glyph);
        }
    }
    for (Mapping& part : parts)
        std::sort(part.begin(), part.end());
    // Qt draws a tab with the space's glyph where the face maps no tab, and the glyph then reads
    // as a tab, the lower code point: the tab goes to a glyph of its own, one no character shows.
    if (!parts.empty() && std::none_of(parts[0].begin(), parts[0].end(), [](const auto& m) { return m.first == '\t'; })) {
        std::vector<bool> shown(glyphCount, false);
        for (const auto& [c, glyph] : mapping)
            if (glyph < glyphCount)
                shown[glyph] = true;
        for (hb_codepoint_t g = glyphCount; g-- > 1;)
            if (!shown[g]) {
                const std::pair<hb_codepoint_t, hb_codepoint_t> tab{'\t', g};
                parts[0].insert(std::lower_bound(parts[0].begin(), parts[0].end(), tab), tab);
                break;
            }
    }
    return parts;
}

// Qt's PDF writer gives text only to glyphs of BMP characters: a character beyond it (𠮷,
// U+20BB7) is drawn with a glyph that a private-use code point of the BMP maps to as well, one the
// face does not use, and mendText turns that code point in the file's text into the character.
struct Aliases {
    std::vector<std::pair<hb_codepoint_t, hb_codepoint_t>> byCharacter; // character, alias; by character
    std::vector<bool> taken = std::vector<bool>(0xF900 - 0xE000, false);
    hb_codepoint_t next = 0xE000;

    hb_codepoint_t of(hb_codepoint_t c)
    {
        const auto it = std::lower_bound(byCharacter.begin(), byCharacter.end(), std::pair(c, hb_codepoint_t(0)));
        if (it != byCharacter.end() && it->first == c)
            return it->second;
        while (next < 0xF900 && taken[next - 0xE000])
            ++next;
        if (next >= 0xF900)
            return 0; // more than the private-use area holds: drawn without text
        byCharacter.insert(it, {c, next});
        return next++;
    }
    // The mapping with each character beyond the BMP's glyph mapped from its alias too.
    Mapping with(Mapping mapping)
    {
        const std::size_t count = mapping.size();
        const auto has = [&](hb_codepoint_t c) {
            return std::binary_search(mapping.begin(), mapping.begin() + count, std::pair(c, hb_codepoint_t(0)),
                                      [](const auto& a, const auto& b) { return a.first < b.first; });
        };
        for (std::size_t i = 0; i < count; ++i)
            if (mapping[i].first > 0xFFFF)
                if (const hb_codepoint_t alias = of(mapping[i].first); alias && !has(alias))
                    mapping.emplace_back(alias, mapping[i].second);
        std::sort(mapping.begin(), mapping.end());
        return mapping;
    }
};

// The copies of one face (regular or bold) as font files: the whole face first, then the small
// faces of the characters left over (subset with HarfBuzz: only their glyphs).
std::vector<QByteArray> copies(const Face& source, bool bold, Aliases& aliases, std::vector<char32_t>* characters)
{
    std::vector<QByteArray> files;
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(source.file.constData());
    if (!blob)
        return files;
    hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(source.index));
    hb_blob_destroy(blob);
    const Mapping all = characterMap(face);
    if (characters)
        for (const auto& [c, glyph] : all)
            characters->push_back(c);
    for (const auto& [c, glyph] : all)
        if (c >= 0xE000 && c < 0xF900)
            aliases.taken[c - 0xE000] = true;
    const std::vector<Mapping> parts = oneCharacterPerGlyph(all, hb_face_get_glyph_count(face));
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const QString family = k == 0 ? kFamily : kFamily + QStringLiteral(" %1").arg(k + 1);
        const QByteArray postscript = k == 0 ? source.postscript : source.postscript + '-' + QByteArray::number(int(k + 1));
        if (k == 0) {
            files.push_back(rebuilt(face, aliases.with(parts[0]), family, bold, postscript));
            continue;
        }
        hb_subset_input_t* input = hb_subset_input_create_or_fail();
        if (!input)
            break;
        for (const auto& [c, glyph] : parts[k])
            hb_set_add(hb_subset_input_unicode_set(input), c);
        hb_set_t* dropped = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
        for (hb_tag_t tag : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F')})
            hb_set_add(dropped, tag);
        hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NOTDEF_OUTLINE | HB_SUBSET_FLAGS_NO_PRUNE_UNICODE_RANGES);
        hb_face_t* made = hb_subset_or_fail(face, input);
        hb_subset_input_destroy(input);
        if (!made)
            break;
        // Read back as a file, whose tables can be listed.
        hb_blob_t* bytes = hb_face_reference_blob(made);
        hb_face_destroy(made);
        hb_face_t* subset = hb_face_create(bytes, 0);
        hb_blob_destroy(bytes);
        // The subset's own map, kept to the part's characters (its glyphs are numbered anew).
        Mapping mapping;
        const Mapping all = characterMap(subset);
        std::set_intersection(all.begin(), all.end(), parts[k].begin(), parts[k].end(), std::back_inserter(mapping),
                              [](const auto& a, const auto& b) { return a.first < b.first; });
        files.push_back(rebuilt(subset, aliases.with(mapping), family, bold, postscript));
        hb_face_destroy(subset);
    }
    hb_face_destroy(face);
    return files;
}

struct Chosen {
    QStringList families; // the copies, in the order they are tried
    bool bold = false;
    QString postscript;
    std::vector<char32_t> characters; // the face's, in order
    Aliases aliases;
    QList<QByteArray> postscripts; // of the copies
};

Chosen choose()
{
    const std::vector<Face> faces = japaneseFaces();
    const Face* regular = nullptr;
    for (const char* name : kPreferred) {
        const auto it = std::find_if(faces.begin(), faces.end(), [&](const Face& f) { return f.postscript == name; });
        if (it != faces.end()) {
            regular = &*it;
            break;
        }
    }
    if (!regular) {
        const auto it = std::find_if(faces.begin(), faces.end(), [](const Face& f) {
            return f.weight >= FC_WEIGHT_BOOK && f.weight <= FC_WEIGHT_MEDIUM;
        });
        if (it == faces.end())
            return {};
        regular = &*it;
    }
    const auto boldFace = std::find_if(faces.begin(), faces.end(), [&](const Face& f) {
        return f.family == regular->family && f.weight == FC_WEIGHT_BOLD;
    });

    Chosen chosen;
    for (bool bold : {false, true}) {
        if (bold && boldFace == faces.end())
            break;
        const Face& source = bold ? *boldFace : *regular;
        const std::vector<QByteArray> files = copies(source, bold, chosen.aliases, bold ? nullptr : &chosen.characters);
        for (std::size_t k = 0; k < files.size(); ++k) {
            const int id = QFontDatabase::addApplicationFontFromData(files[k]);
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (id < 0 || families.isEmpty()) {
                if (bold || k > 0)
                    break; // the document does without the bold, or without these few characters
                return {};
            }
            chosen.postscripts.append(k == 0 ? source.postscript : source.postscript + '-' + QByteArray::number(int(k + 1)));
            if (!bold)
                chosen.families.append(families.first());
            else if (k == 0)
                chosen.bold = true;
        }
    }
    chosen.postscript = QString::fromLatin1(regular->postscript);
    return chosen;
}

const Chosen& chosen()
{
    static const Chosen c = choose();
    return c;
}

} // namespace

QFont documentFont(int pixelSize, bool bold)
{
    QFont f;
    if (!chosen().families.isEmpty())
        f.setFamilies(chosen().families);
    f.setPixelSize(pixelSize);
    f.setBold(bold && chosen().bold);
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferNoHinting); // the same glyphs at any scale
    return f;
}

bool haveDocumentFont() { return !chosen().families.isEmpty(); }

QString documentFontName() { return chosen().postscript; }

std::optional<char32_t> aliasedCharacter(const QByteArray& postscript, char16_t code)
{
    if (code < 0xE000 || code >= 0xF900 || !chosen().postscripts.contains(postscript))
        return std::nullopt;
    for (const auto& [c, alias] : chosen().aliases.byCharacter)
        if (alias == code)
            return c;
    return std::nullopt;
}

bool documentFontShows(char32_t c)
{
    return std::binary_search(chosen().characters.begin(), chosen().characters.end(), c);
}

} // namespace print

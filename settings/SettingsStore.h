// SettingsStore: the per-user settings, application "Morvel", section "Setting".
//
// Every value is text. Each read and each save opens the store afresh, so a value saved by one
// window is seen by the next read anywhere. Values are read by QSettings from the file that its
// native format uses for the user scope on Linux, $XDG_CONFIG_HOME/Morvel/Morvel.conf (default
// ~/.config), opened by name, so no other file is read as a fallback. A save does not use
// QSettings' own sync(), which on a nearly full disk renames an empty or cut-off file over the
// settings and reports success: under QSettings' lock it edits the file's lines in that same
// format, keeping every other line (comments, keys this program does not know) as it was, and
// writes it whole through a temporary file and a rename (SafeFile), so a crash or a full disk
// leaves the previous or the new file. A file that cannot be read is never written over. A file
// in UTF-16, with a byte-order mark or without (as some Windows editors save it), is read converted
// and saved whole in UTF-8; one that does not convert is neither read nor written. A save that cannot reach the disk (read-only folder, full disk) leaves the file as
// it was; its value stays visible to later reads in the same run, and lastFailure() says why. A
// line that a hand edit left running on (a quote not closed, a backslash before the line break)
// ends where its line does, in reads and in the next save, so that it cannot carry the keys
// below it away.
#pragma once

#include "core/Rounding.h"
#include "settings/SafeFile.h"

#include <QString>

#include <array>
#include <optional>

// The bill window 明細計算 adds its place and size in twips (MeisaiTp, MeisaiLf, MeisaiWd,
// MeisaiHt: the size inside the frame) and its two rates, stored as typed. The issuer of the
// bill's documents (IssuerProfile) adds its profile as typed (HakkoshaMei, TorokuBango,
// HakkoshaJusho, HakkoshaDenwa, Furikomisaki), the next document number (TsugiBango) and the
// last document made (ZenkaiShosho: its fingerprint; ZenkaiBango: its number); the register of
// issued documents (DocumentRegister) takes the numbers over and adds the PostgreSQL server it
// is kept on (DaichoSetsuzoku: libpq's connection words, never a password; empty for the SQLite
// file in the data folder) and the last number it held (DaichoSaigo: the register's place, a
// tab, the number), so that a register found empty, missing or shorter is told, not taken for a
// new one; its window 発行済み書類 adds the size the user gave it, in twips inside the frame
// (HakkozumiWd, HakkozumiHt).
enum class Key {
    Tp, Lf, Henkan, Keisan, Zeiritsu, Jidokin, Text1, Text2, Text3,
    MeisaiTp, MeisaiLf, MeisaiWd, MeisaiHt, HyojunZeiritsu, KeigenZeiritsu,
    HakkoshaMei, TorokuBango, HakkoshaJusho, HakkoshaDenwa, Furikomisaki, TsugiBango, ZenkaiShosho, ZenkaiBango,
    DaichoSetsuzoku, HakkozumiWd, HakkozumiHt, DaichoSaigo
};

inline constexpr std::array<const char*, 27> kKeyNames{
    "Tp", "Lf", "Henkan", "Keisan", "Zeiritsu", "Jidokin", "Text1", "Text2", "Text3",
    "MeisaiTp", "MeisaiLf", "MeisaiWd", "MeisaiHt", "HyojunZeiritsu", "KeigenZeiritsu",
    "HakkoshaMei", "TorokuBango", "HakkoshaJusho", "HakkoshaDenwa", "Furikomisaki", "TsugiBango", "ZenkaiShosho",
    "ZenkaiBango", "DaichoSetsuzoku", "HakkozumiWd", "HakkozumiHt", "DaichoSaigo"};

// The values of "Henkan", "Keisan" and "Jidokin".
namespace SettingValue {
inline constexpr char kZeinuki[] = "Zeinuki";
inline constexpr char kZeikomi[] = "Zeikomi";
inline constexpr char kShishagonyu[] = "4sha5nyu";
inline constexpr char kKirisute[] = "Kirisute";
inline constexpr char kOn[] = "1";
inline constexpr char kOff[] = "0";
// The remembered amounts' default: a backslash and a zero, which reads as zero yen.
inline constexpr char kNoAmount[] = "\\0";

// "Keisan" as the calculation's rounding: "4sha5nyu" is Shishagonyu, and every other text (the
// default "Kirisute", or a hand-edited one) is Kirisute.
Rounding rounding(const QString& stored);
// The value "Keisan" stores for the main window's two roundings. Kiriage is not one of them
// and has no stored value; it stores as Kirisute, which is how it would read back.
QString keisan(Rounding rounding);
} // namespace SettingValue

class SettingsStore {
public:
    static constexpr char kApplication[] = "Morvel";
    static constexpr char kSection[] = "Setting";

    // The stored text, or the fallback when nothing is stored under the key.
    QString read(Key key, const QString& fallback) const;
    QString read(Key key, double fallback) const; // fallback written by numberToText
    QString read(Key key, float fallback) const;  // fallback written by shortToText
    // With the key's own default: "Zeinuki", "Kirisute", 5, "0", "\0", 10 and 8 for the bill's
    // rates, 1 for the next document number. The places and sizes have no fixed default (it
    // depends on the screen); for them and the issuer's profile this gives the empty text.
    QString read(Key key) const;

    // Stores the text; returns whether it reached the disk. When it did not, lastFailure() says
    // why and the file is as it was.
    bool save(Key key, const QString& text) const;
    // Why the last save failed; ok() when it worked.
    static SafeFile::Result& lastFailure();

    // The amount memory: the three field texts after a calculation.
    void saveAmounts(const QString& text1, const QString& text2, const QString& text3) const;

    // Why the settings file cannot be read (it exists, but is not a file, may not be read, or is
    // in an encoding that does not convert); nullopt when it reads or there is none. Reads of
    // such a file give the defaults, so nothing that depends on the stored values (a document's
    // issuer and number) is made from them.
    struct Unreadable {
        enum class Why { NotAFile, NoPermission, Encoding, System } why = Why::System;
        int error = 0; // System: the error number of the open that failed
    };
    static std::optional<Unreadable> unreadable();

    // The file the store lives in.
    static QString fileName();
    // The folder of the user's settings instead of the standard one (for tests).
    static void setUserFolder(const QString& folder);

private:
    static QString& folderOverride();
};

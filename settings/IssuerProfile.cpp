/*
 * Reads and writes the issuer's details and the document numbering through short-lived
 * SettingsStore objects, holding no state of its own. numberFor() picks a number by comparing
 * fingerprints, and made() later stores the pair that the next comparison reads. Stored numbers
 * pass through positive(), which turns unusable text into the caller's fallback.
 */
#include "settings/IssuerProfile.h"

namespace IssuerProfile {
namespace {

std::string text(Key key) { return SettingsStore().read(key).toStdString(); }
QString fromStd(const std::string& text) { return QString::fromStdString(text); }

long long positive(const QString& text, long long fallback)
{
    bool ok = false;
    const long long value = text.trimmed().toLongLong(&ok);
    // Far below the largest value, so that one more never overflows.
    return ok && value >= 1 && value < 1'000'000'000'000'000LL ? value : fallback;
}

} // namespace

Invoice::Issuer load()
{
    // Filled by position, so this order must match the order of the members in Invoice::Issuer.
    return {text(Key::HakkoshaMei), text(Key::TorokuBango), text(Key::HakkoshaJusho), text(Key::HakkoshaDenwa),
            text(Key::Furikomisaki)};
}

bool save(const Invoice::Issuer& issuer)
{
    const SettingsStore store;
    bool saved = store.save(Key::HakkoshaMei, fromStd(issuer.name));
    // save() stands before && so that an earlier failure never skips the remaining fields.
    saved = store.save(Key::TorokuBango, fromStd(issuer.registration)) && saved;
    saved = store.save(Key::HakkoshaJusho, fromStd(issuer.address)) && saved;
    saved = store.save(Key::HakkoshaDenwa, fromStd(issuer.telephone)) && saved;
    saved = store.save(Key::Furikomisaki, fromStd(issuer.bankAccount)) && saved;
    return saved;
}

long long nextNumber() { return positive(SettingsStore().read(Key::TsugiBango), 1); }

std::optional<QString> unusableNextNumber()
{
    const QString stored = SettingsStore().read(Key::TsugiBango).trimmed();
    if (positive(stored, 0) > 0)
        return std::nullopt;
    // An absent key reads as "1" and is usable; a key stored empty comes back here as an empty
    // string, not nullopt.
    return stored;
}

bool setNextNumber(long long number)
{
    return SettingsStore().save(Key::TsugiBango, QString::number(positive(QString::number(number), 1)));
}

long long numberFor(const QString& fingerprint)
{
    const SettingsStore store;
    // An absent fingerprint reads as empty too, so an empty one must not count as a match.
    if (!fingerprint.isEmpty() && store.read(Key::ZenkaiShosho) == fingerprint)
        if (const long long last = positive(store.read(Key::ZenkaiBango), 0); last > 0)
            return last;
    return nextNumber();
}

bool made(const QString& fingerprint, long long number)
{
    const SettingsStore store;
    const bool reprint = store.read(Key::ZenkaiShosho) == fingerprint &&
                         positive(store.read(Key::ZenkaiBango), 0) == number;
    // The next number first: should the disk fill meanwhile, a number is skipped, never issued twice.
    bool saved = true;
    // With 12 as the next number, making 12 stores 13, while making 9 leaves 12.
    if (!reprint && number >= nextNumber())
        saved = setNextNumber(number + 1);
    saved = store.save(Key::ZenkaiShosho, fingerprint) && saved;
    saved = store.save(Key::ZenkaiBango, QString::number(number)) && saved;
    return saved;
}

} // namespace IssuerProfile

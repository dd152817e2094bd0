// IssuerProfile: the issuer of the bill's documents (請求書, 領収書, 納品書) and their numbering,
// kept in the settings store (SettingsStore) under romanised keys, as typed.
//
// The documents the program issues are numbered by the register of issued documents
// (DocumentRegister), which takes these numbers over on its first start and keeps TsugiBango up
// to date; numberFor() and made() are the numbering of the settings alone, as it was before.
//
// The number of a document is decided when it is printed or exported: a document that is the
// same as the last one made (same bill, same kind, dates, recipient and texts: the same
// fingerprint) is a reprint and keeps the last number; any other takes the next number, which
// then advances. The window and the command line share this, so a script that writes the same
// bill twice gets the same number twice.
#pragma once

#include "core/Invoice.h"
#include "settings/SettingsStore.h"

#include <QString>

namespace IssuerProfile {

Invoice::Issuer load();
// Returns whether every value reached the disk.
bool save(const Invoice::Issuer& issuer);

// The next document number as stored; 1 when nothing is stored or the text is not a positive
// whole number.
long long nextNumber();
bool setNextNumber(long long number);
// The stored next number when it cannot be used (not a whole number from 1 to 999999999999999,
// as a hand edit can leave it): no document is numbered from it, and it is never reset.
// nullopt when it can.
std::optional<QString> unusableNextNumber();

// The number a document with this fingerprint would have if it were made now.
long long numberFor(const QString& fingerprint);
// After the document was made, and only once it was written whole or the printer took it:
// remembers it as the last one, and the next number moves past it unless it was a reprint.
// Returns whether that reached the disk (SettingsStore::lastFailure() says why not).
bool made(const QString& fingerprint, long long number);

} // namespace IssuerProfile

// BillJournal: the journal of the bill in progress (BillStore writes it): the changes made since its whole file was
// last written, one entry a change, appended to a file of their own and replayed over the
// whole file when it is read again. The journal starts with a header naming the file it
// follows (its size and checksum), so a journal left beside a newer file is not replayed over
// it; every entry carries its own length and checksum, so replaying stops at an entry cut off
// by a crash and keeps everything before it.
//
// Plain C++ over the bill's records (CsvRecords), beside the store that writes it.
#pragma once

#include "core/BillCalc.h"
#include "core/BillFile.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace BillCsv {

namespace Journal {

// Lines [at, at + removed) replaced by `inserted`, and the options and rates after the change.
struct Change {
    std::size_t at = 0;
    std::size_t removed = 0;
    std::vector<BillCalc::Line> inserted;
    BillCalc::Prices prices = BillCalc::NewBill::prices;
    BillCalc::Rounding rounding = BillCalc::NewBill::rounding;
    std::string standardRate{BillCalc::NewBill::standardRate}, reducedRate{BillCalc::NewBill::reducedRate};
};

// The change that makes `before` into the bill: the lines between their common beginning and
// common end, compared text by text, and the options and rates. nullopt when nothing changed.
std::optional<Change> difference(const Contents& before, const BillCalc::Bill& bill);
// The change made to `contents`; false, and nothing changed, when its lines are not there.
bool apply(const Change& change, Contents& contents);

std::string header(std::string_view base); // `base`: the whole file's bytes
std::string entry(const Change& change);

struct Replayed {
    bool follows = false;    // the header names `base`; nothing is replayed otherwise
    std::size_t applied = 0; // entries applied
    std::size_t length = 0;  // the bytes of the header and the entries applied
    bool cutOff = false;     // it ends in an incomplete or damaged entry, which was left out
    // The entry left out is whole (its length is there) but does not read, or its lines are
    // not in the bill: the journal is damaged, not cut off by a crash while it was written.
    bool damaged = false;
};
// Applies the journal's entries in order to `contents`, read from `base`.
Replayed replay(std::string_view journal, std::string_view base, Contents& contents);

} // namespace Journal

} // namespace BillCsv

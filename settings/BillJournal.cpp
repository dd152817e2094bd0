/*
 * Records the changes to a bill as text entries that follow a base text, and plays them back.
 * difference() reduces an edit to one replaced run of lines plus the settings, and entry() writes
 * that with its length and checksum. header() ties a journal to its base. replay() checks that
 * header, then reads and applies entries until one fails. Positions count in the lines as the
 * earlier entries left them, so entries have to be applied in the order they were made.
 */
#include "settings/BillJournal.h"

#include "core/CsvRecords.h"
#include "core/TaxRate.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace BillCsv::Journal {

using BillCalc::Bill;
using BillCalc::Category;
using BillCalc::Line;
using BillCalc::Prices;
using BillCalc::Rounding;

namespace {

std::uint64_t checksum(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ULL; // FNV-1a
    for (char c : text) {
        // Without the cast a byte above 127 would be negative where char is signed, and would flip
        // the upper bits too.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// Sixteen digits with leading zeros, filled from the right: 255 gives 00000000000000ff. The fixed
// form lets checksums be compared as text.
std::string hex(std::uint64_t value)
{
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        out[static_cast<std::size_t>(i)] = "0123456789abcdef"[value & 15];
    return out;
}

constexpr std::string_view kMagic = "#meisai-journal 1 ";

void record(std::string& out, std::initializer_list<std::string_view> fields)
{
    CsvRecords::appendRecord(out, fields, ',', "\n");
}

std::optional<std::size_t> readCount(std::string_view text)
{
    // Eighteen digits stay below 10^18, so the sum cannot overflow 64 bits. Signs, spaces and an
    // empty text are refused.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::size_t value = 0;
    for (char c : text)
        value = value * 10 + static_cast<std::size_t>(c - '0');
    return value;
}

// Empty parts are kept: "a,,b" gives three. The parts are views into `text`, and readEntry()
// relies on that to find where the checksum starts.
std::vector<std::string_view> split(std::string_view text, char sep)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(sep);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

// One entry from the start of `text`: the change and the entry's length; nullopt when it is cut
// off or damaged.
std::optional<std::pair<Change, std::size_t>> readEntry(std::string_view text)
{
    const std::size_t end = text.find('\n');
    if (text.empty() || text.front() != '+' || end == std::string_view::npos)
        return std::nullopt;
    const std::vector<std::string_view> head = split(text.substr(1, end - 1), ',');
    if (head.size() != 5)
        return std::nullopt;
    const auto at = readCount(head[0]), removed = readCount(head[1]), count = readCount(head[2]),
               bytes = readCount(head[3]);
    // The length is compared with what follows the head line, so an entry whose payload is cut
    // short stops here.
    if (!at || !removed || !count || !bytes || *bytes > text.size() - end - 1)
        return std::nullopt;
    // The head from after the plus sign up to and including the comma before the checksum, such as
    // "3,1,2,40,". entry() sums the same stretch, then the payload.
    const std::string_view signed_ = text.substr(1, head[4].data() - text.data() - 1);
    const std::string_view payload = text.substr(end + 1, *bytes);
    if (hex(checksum(std::string(signed_) + std::string(payload))) != head[4])
        return std::nullopt;

    Change change;
    change.at = *at;
    change.removed = *removed;
    CsvRecords::Reader reader(payload, ',');
    std::vector<std::string> fields;
    CsvRecords::Fault fault;
    if (!reader.next(fields, fault) || fields.size() != 4 || fields[0].size() != 1 || fields[1].size() != 1)
        return std::nullopt;
    const char prices = fields[0][0], rounding = fields[1][0];
    // The casts below take the digits as they are, so only values in range may pass.
    if (prices < '0' || prices > '1' || rounding < '0' || rounding > '2')
        return std::nullopt;
    change.prices = static_cast<Prices>(prices - '0');
    change.rounding = static_cast<Rounding>(rounding - '0');
    change.standardRate = fields[2];
    change.reducedRate = fields[3];
    if (TaxRate::check(change.standardRate) != TaxRate::Check::Ok ||
        TaxRate::check(change.reducedRate) != TaxRate::Check::Ok)
        return std::nullopt;
    // The count is read from the text, so the payload's size caps it: a huge number must not
    // reserve memory for lines that cannot be there.
    change.inserted.reserve(std::min<std::size_t>(*count, payload.size()));
    while (reader.next(fields, fault)) {
        if (fields.size() != 4 || fields[3].size() != 1 || fields[3][0] < '0' || fields[3][0] > '2')
            return std::nullopt;
        change.inserted.push_back({std::move(fields[0]), std::move(fields[1]), std::move(fields[2]),
                                   static_cast<Category>(fields[3][0] - '0')});
    }
    // The loop ends at a fault as well as at the end of the payload, so the fault is checked here,
    // and the lines have to match the count in the head.
    if (fault.kind != CsvRecords::Fault::Kind::None || change.inserted.size() != *count)
        return std::nullopt;
    return std::pair{std::move(change), end + 1 + *bytes};
}

// The digit is the enum's own value, and readEntry() takes 0 to 2. Reordering the categories would
// change what existing journals mean.
char categoryCode(Category category) { return static_cast<char>('0' + static_cast<int>(category)); }

// The text holds the start of an entry that runs past its end: the head line without its line
// end, or a length longer than what follows. What a crash while appending leaves.
bool cutOffEntry(std::string_view text)
{
    // `text` must not be empty; replay() calls this only with something left to read.
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos)
        return true;
    const std::vector<std::string_view> head = split(text.substr(1, end - 1), ',');
    const std::optional<std::size_t> bytes = head.size() == 5 ? readCount(head[3]) : std::nullopt;
    return text.front() == '+' && bytes && *bytes > text.size() - end - 1;
}

} // namespace

// Skips the lines equal at the start and at the end, and replaces what lies between. From A B C D
// to A X C D, `common` is 1 and `tail` 2, so one line is removed at 1 and X goes in.
std::optional<Change> difference(const Contents& before, const Bill& bill)
{
    const std::vector<Line>& old = before.lines;
    const std::vector<Line>& now = bill.lines();
    std::size_t common = 0;
    const std::size_t shorter = std::min(old.size(), now.size());
    while (common < shorter && old[common] == now[common])
        ++common;
    std::size_t tail = 0;
    // The bound keeps a line from counting in both runs: from A to A A the start takes the one old
    // line and the tail stays 0.
    while (tail < shorter - common && old[old.size() - 1 - tail] == now[now.size() - 1 - tail])
        ++tail;
    Change change;
    change.at = common;
    change.removed = old.size() - common - tail;
    change.inserted.assign(now.begin() + static_cast<std::ptrdiff_t>(common),
                           now.end() - static_cast<std::ptrdiff_t>(tail));
    change.prices = bill.prices();
    change.rounding = bill.rounding();
    change.standardRate = bill.rateText(Category::Hyojun);
    change.reducedRate = bill.rateText(Category::Keigen);
    // A change of settings alone still makes a Change, with no lines in it.
    if (change.removed == 0 && change.inserted.empty() && before.prices == change.prices &&
        before.rounding == change.rounding && before.standardRate == change.standardRate &&
        before.reducedRate == change.reducedRate)
        return std::nullopt;
    return change;
}

bool apply(const Change& change, Contents& contents)
{
    std::vector<Line>& lines = contents.lines;
    // Tested before anything is altered, so a refused change leaves the contents as they were.
    // Subtracting avoids the overflow that at + removed could have.
    if (change.at > lines.size() || change.removed > lines.size() - change.at)
        return false;
    const auto at = lines.begin() + static_cast<std::ptrdiff_t>(change.at);
    // Lines are overwritten as far as both counts go, then the rest is erased or inserted. With 3
    // removed and 1 inserted, one is overwritten and two are erased.
    const std::size_t common = std::min(change.removed, change.inserted.size());
    std::copy_n(change.inserted.begin(), common, at);
    if (change.removed > common)
        lines.erase(at + static_cast<std::ptrdiff_t>(common), at + static_cast<std::ptrdiff_t>(change.removed));
    else
        lines.insert(at + static_cast<std::ptrdiff_t>(common), change.inserted.begin() + static_cast<std::ptrdiff_t>(common),
                     change.inserted.end());
    contents.prices = change.prices;
    contents.rounding = change.rounding;
    contents.standardRate = change.standardRate;
    contents.reducedRate = change.reducedRate;
    return true;
}

std::string header(std::string_view base)
{
    return std::string(kMagic) + std::to_string(base.size()) + " " + hex(checksum(base)) + "\n";
}

std::string entry(const Change& change)
{
    // The payload is built first, because the head carries its size and checksum.
    std::string payload;
    record(payload, {std::string(1, static_cast<char>('0' + static_cast<int>(change.prices))),
                     std::string(1, static_cast<char>('0' + static_cast<int>(change.rounding))), change.standardRate,
                     change.reducedRate});
    for (const Line& line : change.inserted)
        record(payload, {line.name, line.price, line.quantity, std::string(1, categoryCode(line.category))});
    const std::string signed_ = std::to_string(change.at) + "," + std::to_string(change.removed) + "," +
                                std::to_string(change.inserted.size()) + "," + std::to_string(payload.size()) + ",";
    return "+" + signed_ + hex(checksum(signed_ + payload)) + "\n" + payload;
}

// `contents` should hold the base's lines and settings on entry. If the header does not match,
// nothing is applied and `follows` is not set.
Replayed replay(std::string_view journal, std::string_view base, Contents& contents)
{
    Replayed replayed;
    const std::string expected = header(base);
    if (journal.substr(0, expected.size()) != expected)
        return replayed;
    replayed.follows = true;
    std::size_t at = expected.size();
    // Moves on only after an entry has been applied, so it marks the end of the usable part of the
    // journal.
    replayed.length = at;
    while (at < journal.size()) {
        auto read = readEntry(journal.substr(at));
        if (!read || !apply(read->first, contents)) {
            replayed.cutOff = true;
            // An entry that reads well but does not fit the lines counts as damage, as does one
            // that fails without being merely cut off.
            replayed.damaged = read || !cutOffEntry(journal.substr(at));
            break;
        }
        at += read->second;
        replayed.length = at;
        ++replayed.applied;
    }
    return replayed;
}

} // namespace BillCsv::Journal

// BillFile: the bill's file, its lines, options and summary as CSV (files) and as tab-separated
// text (the clipboard), and back.
//
// Both forms hold the same records (CsvRecords); CSV is UTF-8 with a byte-order mark and CRLF line ends, the
// form Japanese spreadsheet programs open; the tab-separated text has neither, as a spreadsheet
// pastes it into columns. Fields holding the separator, a quote or a line break are quoted,
// quotes doubled (RFC 4180), so any 品名 survives the round trip.
//   品名,単価,数量,税率,金額            the header
//   りんご,120,3,8% 軽減,360           one record a line, the texts as typed, 金額 computed
//                                       (empty for a line left out)
//                                       an empty record
//   価格,税抜（外税）                  the bill's options
//   端数処理,切り捨て
//
//   区分,税抜,消費税,明細ごとの税,税込  the summary, for the reader of the file
//   10%,…  8% 軽減,…  対象外,…  合計,…
//   計算から除いた行,0
// Amounts are plain whole numbers ("-500"), which every spreadsheet reads as numbers. A text
// cell that a spreadsheet would take for a formula (it begins with = + - @, a tab or a CR) is
// written with an apostrophe in front ('=HYPERLINK(…)), and so is one beginning with an
// apostrophe; reading takes that one apostrophe off, so the text comes back as typed. A number
// in 単価 or 数量 ("-500", "-1.5") is written as it is.
//
// Reading takes either form, with or without the byte-order mark, CRLF, LF or CR, and is
// lenient with hand-made files: the columns are found by the header's names in any order (単価
// is required; a missing 数量 is 1, a missing 税率 the standard rate), 金額 and the summary are
// computed again rather than read, empty records between lines are skipped, and a file
// without the options leaves them unset (open() gives them a new bill's). A 税率 reads as
// 対象外 (also 非課税, 不課税, 免税), as reduced when it says 軽減 or ※, as standard when it
// says 標準 or is empty, and a bare
// number ("10", "8%") as the rate it equals; a number equal to neither rate is refused
// (UnknownRate), never taxed at another rate. The rates a bare number is compared with are the
// file's own (標準税率 and 軽減税率 among the options) when it gives them, else the bill's.
// Numbers may be written in full-width digits and signs (１２３４, ￥１，２３４, －５, ０．５):
// they read as their ASCII forms.
//
// A text that is not UTF-8 is read as Shift_JIS (TextEncoding), which spreadsheet programs on
// Japanese Windows write; writing is always UTF-8. A record after the options or the summary
// that is neither (a row appended in a spreadsheet) is a line of the bill again. Rows pasted
// from a spreadsheet are read by BillClipboard, the journal of the bill in progress is
// BillJournal's (settings/).
#pragma once

#include "core/BillCalc.h"
#include "core/TextEncoding.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace BillCsv {

enum class Form {
    Csv, // files: byte-order mark, ',' and CRLF
    Tsv, // the clipboard: tab and LF
};

std::string write(const BillCalc::Bill& bill, Form form);

// The largest bill file read or written (the same limit both ways, so a bill that is saved
// always opens again): no bill a person keeps comes near it.
constexpr std::size_t kMaxBytes = std::size_t(64) << 20;

enum class Problem {
    None,
    NotUtf8,        // the text is neither UTF-8 nor Shift_JIS; line is where the first bad byte is
    UnclosedQuote,  // a quoted field runs to the end of the text
    TextAfterQuote, // a closing quote followed by something other than a separator or line end
    NoHeader,       // the first record has no column 単価
    UnknownRate,    // a 税率 that is none of the rates
    UnknownOption,  // a 価格 or 端数処理 value that is none of the options, or a rate that is
                    // not one (標準税率, 軽減税率: a number from 0 to 500)
};

using Encoding = TextEncoding::Encoding;

struct Contents {
    std::vector<BillCalc::Line> lines;
    std::optional<BillCalc::Prices> prices;     // when the text gives it
    std::optional<BillCalc::Rounding> rounding; // when the text gives it
    // The rates when the text gives them (標準税率, 軽減税率), as written there ("10", "８").
    std::optional<std::string> standardRate, reducedRate;
    Encoding encoding = Encoding::Utf8; // what the text was read as
};

struct Outcome {
    std::optional<Contents> contents; // set when problem is None
    Problem problem = Problem::None;
    std::size_t line = 0; // where the problem is, counted in lines of the text from 1
};

// `form` gives the separator; `bill` the rates that a bare number in 税率 is compared with when
// the text does not give its own.
Outcome read(std::string_view text, Form form, const BillCalc::Bill& bill);

// The rates a bill read from a text is computed at, standard then reduced: each rate the text
// gives (narrowed: １０ is 10), else the rate of `inUse`, the bill it was read with. The same rule
// by which read() compared the bare numbers in 税率, so the lines are classified and taxed at
// the same rates, in the window and in a document made from the file alike.
std::array<std::string, 2> ratesFor(const Contents& contents, const BillCalc::Bill& inUse);

// A bill file as every part of the program opens it (the window's 開く, the bill in progress at
// start, a document made from the command line), so that one file always gives one bill: read
// with `ratesInUse` (standard, reduced: the rates of the settings) for the bare numbers in 税率,
// and what the file leaves out taken as a new bill has it: 税抜（外税）, 切り捨て, and the rates in
// use. Which of them were taken is said, for the note that tells the user.
struct Opened {
    Problem problem = Problem::None;
    std::size_t line = 0; // where the problem is
    Contents contents;    // when it reads: every option and both rates set
    bool defaultPrices = false, defaultRounding = false; // taken from a new bill
    bool defaultRates = false; // the file gives neither rate: both are the rates in use
};
Opened open(std::string_view text, const std::array<std::string, 2>& ratesInUse);
// The bill `contents` describe, once open() has set its options and rates.
BillCalc::Bill billOf(const Contents& contents);

// How many of the bill's lines a file or the clipboard holds: all but the blank lines at the
// end (the empty line that Enter adds is not written).
std::size_t writtenLines(const BillCalc::Bill& bill);
// The bill's lines, options and rates as its file reads back (writtenLines() lines).
Contents contentsOf(const BillCalc::Bill& bill);

// The words the files and the window share.
std::string pricesText(BillCalc::Prices prices);     // 税抜（外税）, 税込（内税）
std::string roundingText(BillCalc::Rounding rounding); // 切り捨て, 四捨五入, 切り上げ

} // namespace BillCsv

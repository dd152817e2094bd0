// kalvena --register: the register of issued documents (発行済み書類) listed with no display,
// searched as the window searches it: --from and --to (取引年月日, 2026-12-01 or 2026/12/01),
// --min and --max (合計 in whole yen, 1,000 or ¥1000 as well), --who (part of the recipient's
// name, full-width and half-width alike), combined. The list is tab-separated, newest first,
// with the count after it and the numbers taken without a record (未使用, 未完了); --csv writes
// the accountant's CSV instead (UTF-8 with a BOM, as the window exports it). --copy-to SERVER
// copies the data folder's SQLite register to a PostgreSQL server instead of listing. The
// messages are in Japanese or in English, as the command line's.
#pragma once

#include "app/CommandLine.h"

namespace registerlist {

// The exit status: 0 listed (or copied), 1 when a key cannot be read, the register cannot be
// opened, searched or copied, or the list could not be written.
int run(int argc, char** argv, const commandline::Search& search, bool japanese);

} // namespace registerlist

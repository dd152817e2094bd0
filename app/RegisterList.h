// kalvena --register: the register of issued documents (発行済み書類) listed with no display,
// searched as the window searches it: --from and --to (取引年月日, 2026-12-01 or 2026/12/01),
// --min and --max (合計 in whole yen, 1,000 or ¥1000 as well), --who (part of the recipient's
// name, full-width and half-width alike), combined. The list is tab-separated, newest first,
// with the count after it and the numbers taken without a record (未使用, 未完了); --csv writes
// the accountant's CSV instead (UTF-8 with a BOM, as the window exports it). The messages are in
// Japanese or in English, as the command line's.
#pragma once

#include "CommandLine.h"

namespace registerlist {

// The exit status: 0 listed, 1 when a key cannot be read or the register cannot be opened.
int run(int argc, char** argv, const commandline::Search& search, bool japanese);

} // namespace registerlist

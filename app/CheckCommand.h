// kalvena --check FILE.xml: a received e-invoice (JP PINT) checked with no window and no display.
//
// The file is read by ReceivedInvoice (refused, with the reason, when it is hostile or not an
// invoice) and checked by InvoiceCheck; each check is listed on standard output with its result,
// then how many disagree. The messages are in Japanese or in English, as the command line's.
#pragma once

#include "app/CommandLine.h"

#include <QString>

#include <cstdio>

namespace checkcommand {

// The exit status: 0 when every check agrees, 1 when one disagrees, a required item is missing,
// or the file is refused (told on `errors`).
int run(const QString& file, commandline::Language language, std::FILE* out = stdout, std::FILE* errors = stderr);

} // namespace checkcommand

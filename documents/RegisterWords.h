// RegisterWords: the user's words for what the register reports (DocumentRegister::Problem), in
// one place for the windows, the command line and the reason the register keeps with a number
// that went unused. The register itself says only what went wrong.
#pragma once

#include "documents/DocumentRegister.h"

#include <QString>

QString registerProblemText(const DocumentRegister::Problem& problem);
// A record's state as the list and the CSV show it: 訂正（No. 000002 を訂正）, 訂正済み（…）,
// 取消（reason）; empty for a record that stands as issued.
QString registerStateText(const DocumentRegister::Row& row);
// A number without a record: 未使用, 未完了, 移行.
QString registerGapText(DocumentRegister::Gap::State state);

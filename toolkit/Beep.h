// The platform's beep, with which a window refuses a key or a command; counted instead while a
// test's Recorder lives.
#pragma once

namespace toolkit {

void beep();

} // namespace toolkit

/*
 * Constructing a Recorder publishes it through a global pointer; destroying it resets that to
 * null.
 */
#include "toolkit/Recorder.h"

namespace toolkit::testing {
namespace {
Recorder* g_recorder = nullptr;
}

Recorder::Recorder() { g_recorder = this; }
Recorder::~Recorder() { g_recorder = nullptr; }

Recorder* activeRecorder() { return g_recorder; }

} // namespace toolkit::testing

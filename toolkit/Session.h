// Session: the program's end as the desktop brings it, not only by its own menu. SIGTERM (a
// logout, the session stopping, kill), SIGHUP (its terminal closed) and SIGINT (Ctrl+C) end the
// program the way closing its main window does, from the event loop; the session manager's
// request to save before a logout saves without ending, since the logout may be cancelled.
#pragma once

#include <functional>

namespace toolkit {

// Call once, after the application object, before the windows: a signal that comes before the
// event loop runs is handled as soon as it does.
void onSessionEnd(std::function<void()> save, std::function<void()> quit);

} // namespace toolkit

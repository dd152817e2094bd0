// The choice of the window platform, made at start before the application object exists.
#pragma once

namespace toolkit {

// Before the application object, unless the user chose a platform: X11 wherever an X server
// may answer (DISPLAY is set), since only there can the program place its windows, and Wayland
// when it does not: at once where DISPLAY's local socket is dead and a Wayland compositor
// listens. Elsewhere Qt's own choice stands.
void choosePlatform(int argc, char** argv);

} // namespace toolkit

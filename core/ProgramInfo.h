// The facts about the program itself that every part may state, the command line before any
// window exists among them: its name and version, the one application id used by its desktop
// entry, its metainfo and Qt, its help file's name and its home page. Plain constants, no window in them.
#pragma once

namespace program {

inline constexpr char kApplicationId[] = "org.kalvena.kalvena";
inline constexpr char kName[] = "Kalvena";
inline constexpr char kVersion[] = KALVENA_VERSION;
inline constexpr char kHelpFile[] = "morvel.hlp";
inline constexpr char kHomePage[] = "https://kalvena.org/";

} // namespace program

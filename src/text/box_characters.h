// The code page 437 characters that draw boxes and the banner's shades,
// shared by the screen and the display files.
#pragma once

namespace tally::cp437 {

inline constexpr char kDoubleHorizontal = '\xCD';  // ═
inline constexpr char kHorizontal = '\xC4';        // ─
inline constexpr char kVertical = '\xB3';          // │
inline constexpr char kTopLeft = '\xDA';           // ┌
inline constexpr char kTopRight = '\xBF';          // ┐
inline constexpr char kBottomLeft = '\xC0';        // └
inline constexpr char kBottomRight = '\xD9';       // ┘
inline constexpr char kSquareBullet = '\xFE';      // ■
inline constexpr char kLightShade = '\xB0';        // ░
inline constexpr char kMediumShade = '\xB1';       // ▒
inline constexpr char kDarkShade = '\xB2';         // ▓
inline constexpr char kFullBlock = '\xDB';         // █

}  // namespace tally::cp437

#pragma once

#include <QIcon>

#include <array>

// The program's own icons, compiled in from resources/icons (drawn there as SVG, rendered to PNG
// by tools/icongen).

// Sizes of the rendered PNGs: the fixed sizes of the hicolor icon theme.
inline constexpr std::array<int, 8> AppIconSizes {16, 22, 24, 32, 48, 64, 128, 256};

// The icon numbered in Commands.h (Icon::App, Icon::Paused) with every rendered size; a null
// icon for any other number.
QIcon LoadAppIcon(int resourceId);

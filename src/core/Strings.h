#pragma once

#include <QString>

// The string table: texts by number, shared by menus, message boxes and dialogs.
namespace Str {
inline constexpr int AboutMenu = 225;
inline constexpr int BuildLine = 226;
inline constexpr int WebAddress = 227;
inline constexpr int AppTitle = 235;
inline constexpr int ProductNotice = 265;
inline constexpr int ErrorCaption = 275;
inline constexpr int ErrorRemoving = 280;
inline constexpr int UninstallCaption = 315;
inline constexpr int UninstallPrompt = 330;
} // namespace Str

// The text of string `id`, or an empty text for a number the table does not hold.
QString LoadString(int id);

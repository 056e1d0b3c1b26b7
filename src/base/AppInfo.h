#pragma once

// Fixed identity of the program.
namespace AppInfo {

// Names the single-instance lock and the forwarding socket.
inline constexpr const char* AppId = "4F1C2A9E-7B3D-4E65-A0C8-92D17E5B3F60";
// Title of the main window (string 235) and name of the scheduled job.
inline constexpr const char* ProductName = "Backdrift";
// Reverse-DNS id of the .desktop file and the AppStream metadata.
inline constexpr const char* DesktopId = "io.backdrift.Backdrift";

// Longest command line a second instance forwards, in bytes.
inline constexpr int MaxForwardedCommandLine = 259;

} // namespace AppInfo

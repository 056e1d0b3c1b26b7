#pragma once

#include <QString>

class CIniFile;

// The start-at-logon entry: an XDG autostart file $XDG_CONFIG_HOME/autostart/<title>.desktop that
// runs the program with "-logon -hide".
QString GetAutostartFilePath();

// The program path as one argument of a desktop entry's Exec key: quoted, with the characters the
// Desktop Entry specification reserves escaped, so any path (spaces, '$', '%', quotes) survives.
QString QuoteDesktopExecArgument(const QString& argument);

bool WriteAutostartEntry(const QString& programPath);
bool RemoveAutostartEntry();

// Writes the entry when "StartWithWindows" is true, removes it otherwise.
void UpdateAutostartEntry(const CIniFile& ini);

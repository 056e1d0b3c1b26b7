#pragma once

#include <QString>

class CIniFile;

// Every path the program computes. The user folder is $XDG_DATA_HOME/<program title> (mode 0700);
// what ships with the program (skin/, layout/, the help page) lies in the data folder: the
// program folder when it holds layout/, else <program folder>/../share/<program title>.

QString GetProgramPath();   // the running executable (/proc/self/exe)
QString GetProgramFolder(); // its folder, without a trailing slash
QString GetProgramTitle();  // its file name up to the last dot ("backdrift")

QString GetUserFolder(bool create);
QString GetConfigHome();        // $XDG_CONFIG_HOME, or $HOME/.config when it is unset or relative
QString GetSettingsFilePath();  // "<user folder>/<title>.ini"; creates the user folder
QString GetLogFilePath();       // "<user folder>/<title>.log"; creates the user folder
QString GetSlideDatabasePath(); // "<user folder>/slidesdb"; creates the user folder
QString GetSlideClonePath();    // "<user folder>/slide.bmp"; creates the user folder
QString GetSlideFileName();     // "slide.bmp"
// The slide of monitor `monitor` (0: the primary, whose slide is GetSlideClonePath()); the others
// are "slide-2.bmp", "slide-3.bmp", ...
QString GetMonitorSlideClonePath(int monitor);

QString GetDataFolder();
QString GetHelpFilePath();                    // "<data folder>/backdrift.html"
QString GetSkinFolder(const CIniFile& ini);   // "<data folder>/skin/<Skin>"
QString GetLayoutFolder(const CIniFile& ini); // "<data folder>/layout/<Layout>"

// stat() tests: an existing folder is a directory; an existing file exists and is not a directory.
bool IsExistingFolder(const QString& path);
bool IsExistingFile(const QString& path);

// An absolute path (beginning with '/') is returned unchanged; otherwise base + "/" + path, with the
// program folder in place of a base that is not an existing folder.
QString MakeAbsPath(const QString& base, const QString& path);

// The folder list file: "LocationDatabase" when it names an existing file, else
// "<user folder>/locationdatabase.dat".
QString GetPathLocationDatabase(const CIniFile& ini);

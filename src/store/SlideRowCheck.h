#pragma once

#include <QByteArray>
#include <QByteArrayView>

// What a slide row must be to be stored: a path the system could open, and a style the show knows.
// Rows from outside (slide list files, chosen and found files, a damaged list) are checked here, so
// that one absurd line can never make the whole list unreadable.
namespace SlideRowCheck {

// PATH_MAX less its terminator, and NAME_MAX: no longer path or name can name a file.
inline constexpr qsizetype MaxPathBytes = 4095;
inline constexpr qsizetype MaxNameBytes = 255;

// The style keywords, exact upper case; an empty style means the default one. The wallpaper code
// holds the same list; the store keeps its own copy rather than depend on it.
inline constexpr const char* Styles[]
    = {"AUTOFIT", "FULLBLEED", "CENTER", "ALIGN", "TILE", "RANDOMPOSITION", "STRETCH"};

enum class Fault { None, EmptyPath, PathTooLong, NameTooLong, NulByte, UnknownStyle };

// A keyword or empty.
bool IsStyle(QByteArrayView style);
// A whole path ("folder/name", as a slide list line or a file chooser gives it) with its style.
Fault CheckPath(QByteArrayView path, QByteArrayView style);
// A row as it is stored, whose path is folder '/' name.
Fault CheckRow(QByteArrayView folder, QByteArrayView name, QByteArrayView style);

// Why, for the log, with the sizes: "a path of 20971520 bytes, longer than the system allows (4095)".
QByteArray Reason(Fault fault, qsizetype pathBytes, QByteArrayView style);
// Why, for a person: "a path longer than the system allows".
const char* PlainReason(Fault fault);
// At most the first 120 bytes of `text`, "..." after a cut: a log line stays readable.
QByteArray Excerpt(QByteArrayView text);

} // namespace SlideRowCheck

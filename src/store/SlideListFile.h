#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class CSlidesDB;

// Slide list and folder list text files: UTF-8 (bytes passed through unchanged), one record per
// line, fields separated by '|', lines written with CR LF; a lone LF also ends a line on reading.

// Every line of the file, empty ones too (so a line's place is its number), without its line end;
// none when the file cannot be read (missing, a directory, no permission).
std::optional<QList<QByteArray>> ReadAllLines(const QString& path);

// Every non-empty line of the file, without its line end. False when the file cannot be read
// (missing, a directory, no permission); a missing file is not an error for callers that treat it
// as an empty list.
bool ReadLines(const QString& path, QList<QByteArray>& lines);

// Replaces the file atomically with the lines, each followed by CR LF. A failure is logged and the
// old file stays as it was.
bool WriteLines(const QString& path, const QList<QByteArray>& lines);

// Writes every slide of the table "slides", in id order, as "folderpath/filename|style". A slide
// whose path holds '|' or a line break cannot be written in this format, nor one with a value too
// long to be a path or a style; each is skipped (logged).
bool ExportSlides(CSlidesDB& database, const QString& path);

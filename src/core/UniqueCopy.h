#pragma once

#include <QByteArray>
#include <QString>

// Copies a file into a folder under a name that is not taken there: its own name, else
// "photo (2).jpg", "photo (3).jpg", ... An existing file is never replaced, even one that appears
// while the copy is made; a copy cut short is removed. The copy keeps the file's modification time.
struct CopyOutcome
{
    enum class Status {
        Copied,
        Missing,     // the file to copy cannot be opened (error holds errno)
        NoFolder,    // the folder cannot be made (error holds errno)
        CannotWrite, // creating or writing the copy failed (error holds errno)
    };
    Status status = Status::Missing;
    int error = 0;
    QByteArray copyPath; // where the copy is
    bool ok() const { return status == Status::Copied; }
};

// `file` is the file system's bytes, so a name that is not UTF-8 is copied under its own bytes.
[[nodiscard]] CopyOutcome CopyIntoFolder(const QByteArray& file, const QString& folder);

// The name of the `attempt`-th try (1: the file's own name; then "photo (2).jpg", ...).
QByteArray NumberedName(const QByteArray& fileName, int attempt);

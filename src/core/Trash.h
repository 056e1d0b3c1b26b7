#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Moving a file to the desktop's trash as the freedesktop.org trash specification lays it out, so
// that the file manager lists it and can put it back: the file goes into "files/" of a trash folder
// and a "<name>.trashinfo" beside it in "info/" says where it came from and when.
//
// The home trash ($XDG_DATA_HOME/Trash) takes files of its own file system. A file elsewhere (a
// second disk, a USB stick) goes into that file system's own trash at its top folder: ".Trash/<uid>"
// when the administrator made a sticky, real ".Trash" folder there, else ".Trash-<uid>". A file is
// never copied across file systems and nothing in a trash is ever replaced. Paths are the file
// system's bytes, so a name that is not UTF-8 is trashed and recorded as it is.
struct TrashOutcome
{
    enum class Status {
        Trashed,
        Missing,      // no such file
        NotAFile,     // a folder or a device: not ours to trash
        NoTrash,      // no trash folder on the file's file system could be made or trusted
        CannotMove,   // the rename failed (error holds errno)
        CannotRecord, // the .trashinfo could not be written (error holds errno)
    };
    Status status = Status::Missing;
    int error = 0;          // errno of the failure, where there is one
    QByteArray trashedPath; // where the file is now
    QByteArray infoPath;    // its .trashinfo
    bool ok() const { return status == Status::Trashed; }
};

struct TrashPlaces
{
    QByteArray homeTrash; // $XDG_DATA_HOME/Trash, or ~/.local/share/Trash
    static TrashPlaces FromEnvironment();
};

[[nodiscard]] TrashOutcome MoveToTrash(const QByteArray& path,
    const TrashPlaces& places = TrashPlaces::FromEnvironment(), const QDateTime& now = QDateTime::currentDateTime());

// The name a trashed file gets in "files/" for its `attempt`-th try (1: the file's own name; then
// "photo.2.jpg", "photo.3.jpg", ...).
QByteArray TrashName(const QByteArray& fileName, int attempt);

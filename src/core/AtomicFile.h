#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Replaces the file at `path` with `bytes` as a whole: they are written beside it and renamed over
// it, so a reader sees the old file or the new one, never a part. A symbolic link is written
// through (its target is replaced, the link stays). On failure the old file stays and `error`
// (when given) says why.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Removes the temporaries that killed runs of the program's writers left behind: in the user
// folder, and beside the settings file and each of `ownFiles` (the program's files elsewhere, each
// followed through its links). Only for the first instance at its start, before it writes.
void RemoveStaleTemporaries(const QStringList& ownFiles);

#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at `path` with `bytes` as a whole: they are written beside it and renamed over
// it, so a reader sees the old file or the new one, never a part. On failure the old file stays
// and `error` (when given) says why.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

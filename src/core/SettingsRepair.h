#pragma once

#include <QByteArray>
#include <QString>

// A settings file that is not text (binary garbage, a file overwritten by something else) is kept
// aside and replaced by a fresh one: every setting then reads its default, instead of each write
// rewriting the garbage line by line and each read wading through it.
namespace SettingsRepair {

// Text holds no NUL byte and hardly any other control character (tab, CR, LF and form feed are
// text; a stray escape from a pasted terminal line is forgiven).
bool IsText(const QByteArray& bytes);

// When the file at `path` exists and is not text: renames it to "<path>.damaged-<timestamp>",
// writes a fresh file with an empty "[General]" section, logs both and returns the kept name.
// Empty when nothing was done (also when the file could not be moved: it is then left alone).
QString MoveAsideIfNotText(const QString& path);

} // namespace SettingsRepair

#pragma once

#include <QString>
#include <QStringList>

// Recursive removal of a list of paths. The walk goes through directory handles and never follows
// a symbolic link: a link is removed, never entered, so a link inside the user folder cannot lead
// the removal anywhere else. The error code (an errno value) is set by a failure and never reset.
class CFileOperation
{
public:
    void AddPath(const QString& path) { m_paths.append(path); }
    const QStringList& Paths() const { return m_paths; }

    bool RemoveFolder();
    bool RemovePath(const QString& path);
    unsigned GetLastError() const { return m_lastError; }

private:
    void fail(int code);
    void removeTree(int& dirFd, dev_t dev, ino_t ino, int depth);

    QStringList m_paths;
    unsigned m_lastError = 0;
};

// Removes the user's own data folder. The folder itself must be a real folder of this user: a link
// would take the removal wherever it points, and a foreign folder is not ours to remove. Returns 0,
// or the errno value of the first failure (EPERM for a link or a foreign owner: nothing removed).
unsigned RemoveUserFolder(const QString& userFolder);

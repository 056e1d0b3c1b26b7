/*
 * Checks recursive deletion on real trees in temporary folders, looking at the return value, the
 * stored error code and what is left on disk. Paths go in either through AddPath followed by
 * RemoveFolder, which works through the whole list, or one at a time through RemovePath. The error
 * code lives in the CFileOperation object and outlasts the call, so a check that needs a clean
 * start makes a new object.
 */
#include "core/FileOperation.h"
#include "tests/common/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString makeTree(const QString& root)
{
    // mkpath makes root on the way to the subfolder, so the file below has a folder to go into.
    QDir().mkpath(root + QStringLiteral("/empty"));
    WriteFileBytes(root + QStringLiteral("/file.txt"), "data");
    return root;
}

TEST(FileOperation, RemovesAFolderWithAFileAndAnEmptySubfolder)
{
    QTemporaryDir dir;
    const QString root = makeTree(dir.path() + QStringLiteral("/user"));
    CFileOperation op;
    op.AddPath(root);
    EXPECT_TRUE(op.RemoveFolder());
    EXPECT_EQ(op.GetLastError(), 0u);
    EXPECT_FALSE(QFile::exists(root));
}

// The return value follows the stored code, not the single call: after the ENOENT, RemovePath
// returns false even for a tree that it did remove.
TEST(FileOperation, TheErrorCodeIsNeverReset)
{
    QTemporaryDir dir;
    CFileOperation op;
    EXPECT_FALSE(op.RemovePath(dir.path() + QStringLiteral("/missing")));
    EXPECT_EQ(op.GetLastError(), static_cast<unsigned>(ENOENT));
    const QString root = makeTree(dir.path() + QStringLiteral("/user"));
    EXPECT_FALSE(op.RemovePath(root)) << "a later success does not clear the earlier failure";
    EXPECT_FALSE(QFile::exists(root));
    EXPECT_EQ(op.GetLastError(), static_cast<unsigned>(ENOENT));
}

// Following to-folder would empty a tree outside root, and following loop would lead back into
// root without end.
TEST(FileOperation, LinksAreRemovedNeverEntered)
{
    QTemporaryDir dir;
    const QString outside = makeTree(dir.path() + QStringLiteral("/outside"));
    const QString root = makeTree(dir.path() + QStringLiteral("/user"));
    QDir().mkpath(root + QStringLiteral("/sub"));
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/sub/to-folder")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/file.txt"), root + QStringLiteral("/to-file")));
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/loop")));
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/nowhere"), root + QStringLiteral("/dangling")));

    CFileOperation op;
    op.AddPath(root);
    EXPECT_TRUE(op.RemoveFolder());
    EXPECT_FALSE(QFile::exists(root));
    EXPECT_EQ(ReadFileBytes(outside + QStringLiteral("/file.txt")), QByteArray("data"));
    EXPECT_TRUE(QFileInfo(outside + QStringLiteral("/empty")).isDir());
}

TEST(FileOperation, RefusesRootHomeAndShortPaths)
{
    QTemporaryDir home;
    WriteFileBytes(home.path() + QStringLiteral("/precious"), "keep");
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // The last two spellings name the home folder without matching HOME letter by letter. /ab has
    // to give EPERM, not ENOENT, even where it does not exist.
    for (const QString& path : {QStringLiteral("/"), QStringLiteral("/ab"), home.path(),
             home.path() + QStringLiteral("/"), home.path() + QStringLiteral("/./")}) {
        CFileOperation op;
        EXPECT_FALSE(op.RemovePath(path)) << qPrintable(path);
        EXPECT_EQ(op.GetLastError(), static_cast<unsigned>(EPERM)) << qPrintable(path);
    }
    qputenv("HOME", savedHome);
    EXPECT_EQ(ReadFileBytes(home.path() + QStringLiteral("/precious")), QByteArray("keep"));
}

// Each level adds the four bytes "/abc", so 1500 levels make about 6000 against a PATH_MAX of 4096
// on Linux. One open handle per level would need 1500 descriptors, and the limit set below allows
// 128.
TEST(FileOperation, DeepTreesFitInAFewFileDescriptors)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/deep");
    QDir().mkpath(root);
    // 1500 levels: the path is far longer than PATH_MAX, so it is built relative to handles.
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < 1500; ++level) {
        ASSERT_EQ(::mkdirat(fd, "abc", 0700), 0);
        const int child = ::openat(fd, "abc", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(child, 0);
        fd = child;
    }
    const int leaf = ::openat(fd, "leaf", O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(leaf, 0);
    ::close(leaf);
    ::close(fd);

    rlimit saved {};
    getrlimit(RLIMIT_NOFILE, &saved);
    rlimit tight = saved;
    // Only the soft limit is lowered; with the hard limit unchanged, the process may raise it
    // again after the removal.
    tight.rlim_cur = 128;
    setrlimit(RLIMIT_NOFILE, &tight);
    CFileOperation op;
    const bool removed = op.RemovePath(root);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_TRUE(removed) << "error " << op.GetLastError();
    EXPECT_FALSE(QFile::exists(root));
}

TEST(FileOperation, AFailureLeavesTheRestRemovedAndIsReported)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may remove entries of a folder without write permission";
    QTemporaryDir dir;
    const QString root = makeTree(dir.path() + QStringLiteral("/user"));
    const QString locked = root + QStringLiteral("/locked");
    QDir().mkpath(locked);
    WriteFileBytes(locked + QStringLiteral("/stuck"), "x");
    // Without write permission on the folder, the file inside cannot be unlinked, so locked stays
    // non-empty and so does root above it.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    CFileOperation op;
    op.AddPath(root);
    op.AddPath(makeTree(dir.path() + QStringLiteral("/second")));
    EXPECT_FALSE(op.RemoveFolder());
    // The last failure sets the code: the folder above the locked one cannot go either.
    EXPECT_EQ(op.GetLastError(), static_cast<unsigned>(ENOTEMPTY));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/file.txt")));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/second"))) << "every listed path is attempted";
    // Writable again, so that QTemporaryDir can delete the folder when dir goes out of scope.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

#include "store/FileSearch.h"
#include "store/NaturalOrder.h"
#include "tests/store/StoreTestSupport.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Records what a search reports, as paths relative to the root ("f:" files, "d:" folders).
class RecordingSearch : public CFileSearch
{
public:
    QByteArray m_root;
    QList<QByteArray> m_events;
    int m_maxOpenFds = 0;
    int m_stopAfterFiles = -1;
    std::atomic_bool m_stop {false};

    QByteArray Relative(const QByteArray& path) const { return path.mid(m_root.size() + 1); }

protected:
    void OnFileFound(const QByteArray& folder, QByteArrayView name) override
    {
        m_events.append("f:" + Relative(folder + '/' + name.toByteArray()));
        if (m_stopAfterFiles > 0 && --m_stopAfterFiles == 0)
            m_stop = true;
    }
    void OnFolderFound(const QByteArray& path) override
    {
        m_events.append("d:" + Relative(path));
        m_maxOpenFds = std::max(m_maxOpenFds, OpenFdCount());
    }

public:
    static int OpenFdCount()
    {
        int count = 0;
        if (DIR* dir = opendir("/proc/self/fd")) {
            while (readdir(dir))
                ++count;
            closedir(dir);
        }
        return count;
    }
};

TEST(FileSearchMatchTest, PatternsMatchTheWholeNameWithoutRegardToCase)
{
    struct Case
    {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.jpg", "a.jpg", true},
        {"*.jpg", "a.JPG", true},
        {"*.jpg", "a.jpeg", false},
        {"*.jpg", "a.jpg.txt", false},
        {"*.jpg", ".jpg", true},
        {"*.JPG", "b.jpg", true},
        {"?.png", "a.png", true},
        {"?.png", "ab.png", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYc d", false},
        {"*.*", "noextension", true},
        {"*", "", true},
        {"img_*.gif", "IMG_0001.GIF", true},
        {"*.jpg", "caf\xE9.JPG", true},
        {"*\xE9.jpg", "caf\xE9.jpg", true},
        {"**.bmp", "x.bmp", true},
        {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CFileSearch::MatchSpec(c.name, std::strlen(c.name), c.pattern), c.match)
            << c.pattern << " vs " << c.name;
        // The walk's own matching (a plain ending compared at the end of the name) agrees.
        RecordingSearch search;
        search.AddFilter(c.pattern);
        EXPECT_EQ(search.MatchesFilters(c.name, std::strlen(c.name)), c.match) << c.pattern << " vs " << c.name;
    }
    RecordingSearch several;
    for (const char* pattern : {"*.bmp", "?.png", "*.jpg"})
        several.AddFilter(pattern);
    EXPECT_TRUE(several.MatchesFilters("a.JPG", 5));
    EXPECT_TRUE(several.MatchesFilters("a.png", 5));
    EXPECT_FALSE(several.MatchesFilters("ab.png", 6));
    several.ClearFilter();
    EXPECT_FALSE(several.MatchesFilters("a.jpg", 5));
}

class FileSearchTest : public testing::Test
{
protected:
    TempTree m_tree;
    QByteArray m_root = m_tree.Root() + "/root";

    void SetUp() override { ASSERT_EQ(::mkdir(m_root.constData(), 0755), 0); }
    QByteArray At(const QByteArray& relative) const { return m_root + '/' + relative; }
    void Dir(const QByteArray& relative) const { ASSERT_EQ(::mkdir(At(relative).constData(), 0755), 0); }
    void File(const QByteArray& relative) const { MakeFile(At(relative)); }
    void Link(const QByteArray& target, const QByteArray& relative) const
    {
        ASSERT_EQ(::symlink(target.constData(), At(relative).constData()), 0);
    }

    QList<QByteArray> Run(bool subfolders, const QByteArray& root = {}, const char* filter = "*.jpg")
    {
        RecordingSearch search;
        search.m_root = m_root;
        search.AddFilter(filter);
        search.SetSearchSubFolder(subfolders);
        search.Search(root.isEmpty() ? m_root : root);
        return search.m_events;
    }
};

std::set<QByteArray> AsSet(const QList<QByteArray>& list)
{
    return {list.begin(), list.end()};
}

// Trees that once made walkers hang, crash or index the wrong things; each case is a small tree and
// the exact set of files and folders it must report.
TEST_F(FileSearchTest, RealTreesGiveExactlyTheirPictures)
{
    File("top.jpg");
    File(".hidden.jpg");
    File("notes.txt");
    Dir("a");
    File("a/x.JPG");
    Dir("a/deeper");
    File("a/deeper/y.jpg");
    // A loop back to the root and a second way into a folder already searched.
    Link("..", "a/loop");
    Link("a", "second-way-to-a");
    // A link to a picture counts; a dangling one and special files named like pictures do not.
    Link("top.jpg", "link-to-top.jpg");
    Link("gone.jpg", "dangling.jpg");
    ASSERT_EQ(::mkfifo(At("pipe.jpg").constData(), 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = At("socket.jpg");
    ASSERT_LT(socketPath.size(), static_cast<qsizetype>(sizeof address.sun_path));
    std::memcpy(address.sun_path, socketPath.constData(), static_cast<size_t>(socketPath.size()));
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Names that are not UTF-8 are found like any other.
    Dir("d\xFF\xFE");
    File("d\xFF\xFE/caf\xE9.jpg");

    LogCapture log(1);
    QList<QByteArray> events = Run(true);
    ::close(sock);
    // Which of the two ways into "a" is taken depends on the listing order; it is searched once.
    for (QByteArray& event : events) {
        if (event.mid(2).startsWith("second-way-to-a"))
            event.replace(2, 15, "a");
    }

    const std::set<QByteArray> expected = {"f:top.jpg", "f:.hidden.jpg", "f:link-to-top.jpg", "d:a", "f:a/x.JPG",
        "d:a/deeper", "f:a/deeper/y.jpg", "d:d\xFF\xFE", "f:d\xFF\xFE/caf\xE9.jpg"};
    EXPECT_EQ(AsSet(events), expected);
    EXPECT_EQ(events.size(), static_cast<qsizetype>(expected.size())) << "something was reported twice";
    const QByteArray text = log.Text();
    EXPECT_TRUE(text.contains("skipped " + At("dangling.jpg") + ": a dangling link")) << text.constData();
    EXPECT_TRUE(text.contains("skipped " + At("pipe.jpg") + ": not a regular file"));
    EXPECT_TRUE(text.contains("skipped " + At("socket.jpg") + ": not a regular file"));
    EXPECT_TRUE(text.contains("already searched (a link loop or a second link)"));

    // Without subfolders only the pictures directly in the root; a trailing '/' changes nothing.
    EXPECT_EQ(
        AsSet(Run(false, m_root + "/")), (std::set<QByteArray> {"f:top.jpg", "f:.hidden.jpg", "f:link-to-top.jpg"}));
    // A root that does not exist, or is a file, yields nothing.
    EXPECT_TRUE(Run(true, At("missing")).isEmpty());
    EXPECT_TRUE(Run(true, At("top.jpg")).isEmpty());
}

// Depth first and pre-order: a folder is reported before everything in it, and everything below a
// folder comes in one block right after it.
TEST_F(FileSearchTest, WalkIsDepthFirstPreOrder)
{
    for (const char* dir : {"b", "b/c", "b/c/d", "e", "e/f"})
        Dir(dir);
    for (const char* file : {"1.jpg", "b/2.jpg", "b/3.jpg", "b/c/4.jpg", "b/c/d/5.jpg", "e/6.jpg", "e/f/7.jpg"})
        File(file);
    const QList<QByteArray> events = Run(true);
    ASSERT_EQ(events.size(), 12);
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (!events[i].startsWith("d:"))
            continue;
        const QByteArray prefix = events[i].mid(2) + '/';
        qsizetype end = i + 1;
        while (end < events.size() && events[end].mid(2).startsWith(prefix))
            ++end;
        for (qsizetype j = end; j < events.size(); ++j)
            EXPECT_FALSE(events[j].mid(2).startsWith(prefix))
                << events[j].constData() << " after " << prefix.constData();
        for (qsizetype j = 0; j < i; ++j)
            EXPECT_FALSE(events[j].mid(2).startsWith(prefix)) << events[j].constData() << " before its folder";
    }
}

// Each folder goes in a file manager's order, files and subfolders alike, whatever order the file
// system keeps: created here scrambled.
TEST_F(FileSearchTest, AFolderIsWalkedInAFileManagersOrder)
{
    for (const char* name : {"IMG_10", "b", "IMG_2", "Zebra", "IMG_1", "a2", "IMG_3", "A1"})
        File(QByteArray(name) + ".jpg");
    Dir("Zoo");
    File("Zoo/lion 2.jpg");
    File("Zoo/lion 10.jpg");
    Dir("Apes");
    File("Apes/x.jpg");
    const QList<QByteArray> expected = {"f:A1.jpg", "f:a2.jpg", "d:Apes", "f:Apes/x.jpg", "f:b.jpg", "f:IMG_1.jpg",
        "f:IMG_2.jpg", "f:IMG_3.jpg", "f:IMG_10.jpg", "f:Zebra.jpg", "d:Zoo", "f:Zoo/lion 2.jpg", "f:Zoo/lion 10.jpg"};
    EXPECT_EQ(Run(true), expected);
}

TEST(NaturalOrderTest, NamesComeAsAFileManagerListsThem)
{
    // Each list in the order it must come out, from a scrambled start.
    const QList<QList<QByteArray>> orders = {
        {"A1", "a2", "b", "IMG_1", "IMG_2", "IMG_3", "IMG_10", "Zebra"}, {"img1", "IMG2", "img10", "img100"},
        {"x 9", "x 10", "x 99", "x 100"}, {"photo_007", "photo_7", "photo_8"},
        {"2023-01-05", "2023-01-5 b", "2023-1-10"}, {"99999999999999999999", "100000000000000000000"},
        {"Eclair",
            "\xC3\x89"
            "clat",
            "Ezra"}, // E with an acute accent as E, between Eclair and Ezra
        {"x1b", "x12", "x100", "x1000a", "x1000b"}, {"v10a", "v109"}, // alike up to inside a number
        {"a", "a.jpg", "ab"}, {"ABC", "abc"},                         // alike but for case: by bytes, upper case first
        {"cafe\xCC\x81z", "caf\xE9"},                                 // a name that is not UTF-8 still has its place
    };
    for (const QList<QByteArray>& order : orders) {
        QList<QByteArray> sorted = order;
        std::reverse(sorted.begin(), sorted.end());
        std::rotate(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        std::sort(sorted.begin(), sorted.end(),
            [](const QByteArray& a, const QByteArray& b) { return NaturalOrder::Less(a, b); });
        EXPECT_EQ(sorted, order);
    }
}

TEST_F(FileSearchTest, DeepTreeKeepsFewFilesOpen)
{
    // 1500 levels: the path is far longer than PATH_MAX, so it is built with descriptors.
    constexpr int kDepth = 1500;
    int fd = ::open(m_root.constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < kDepth; ++level) {
        const int pic = ::openat(fd, (QByteArray::number(level) + ".jpg").constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(pic, 0);
        ::close(pic);
        ASSERT_EQ(::mkdirat(fd, "dd", 0755), 0);
        const int next = ::openat(fd, "dd", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    ::close(fd);

    RecordingSearch search;
    search.m_root = m_root;
    search.AddFilter("*.jpg");
    search.SetSearchSubFolder(true);
    const int before = RecordingSearch::OpenFdCount();
    search.Search(m_root);
    EXPECT_EQ(search.m_events.size(), 2 * kDepth);
    EXPECT_LE(search.m_maxOpenFds - before, CFileSearch::MaxOpenLevels + 2);
    EXPECT_EQ(RecordingSearch::OpenFdCount(), before);
    // The deepest picture, after the walk came back up through reopened folders: every level's
    // picture was found, in order.
    QByteArray expected = "f:";
    for (int level = 0; level < kDepth; ++level) {
        ASSERT_TRUE(search.m_events.contains(expected + QByteArray::number(level) + ".jpg")) << level;
        expected += "dd/";
    }
}

TEST_F(FileSearchTest, StopFlagEndsTheWalkBeforeTheNextEntry)
{
    Dir("s");
    for (int i = 0; i < 50; ++i)
        File("s/" + QByteArray::number(i) + ".jpg");
    RecordingSearch search;
    search.m_root = m_root;
    search.AddFilter("*.jpg");
    search.SetSearchSubFolder(true);
    search.m_stopAfterFiles = 7;
    search.SetStopFlag(&search.m_stop);
    search.Search(m_root);
    search.Search(); // no sources: nothing
    EXPECT_EQ(search.m_events.size(), 1 + 7);
}

// A folder the user may not read is skipped and the walk goes on. Root reads everything, so as root
// the walk runs in a child process that has given up root for "nobody".
TEST_F(FileSearchTest, UnreadableFolderIsSkipped)
{
    Dir("open");
    File("open/a.jpg");
    Dir("locked");
    File("locked/secret.jpg");
    Dir("z");
    File("z/b.jpg");
    ASSERT_EQ(::chmod(At("locked").constData(), 0), 0);
    ::chmod(m_tree.Root().constData(), 0755);

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            _exit(3);
        RecordingSearch search;
        search.m_root = m_root;
        search.AddFilter("*.jpg");
        search.SetSearchSubFolder(true);
        search.Search(m_root);
        QByteArray out = QByteArrayList(search.m_events).join('\n');
        const ssize_t w = ::write(pipeFds[1], out.constData(), static_cast<size_t>(out.size()));
        _exit(w == out.size() ? 0 : 4);
    }
    ::close(pipeFds[1]);
    QByteArray out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::chmod(At("locked").constData(), 0755);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(AsSet(out.split('\n')), (std::set<QByteArray> {"d:open", "f:open/a.jpg", "d:z", "f:z/b.jpg"}));
}

} // namespace

// "backdrift -previous" as a desktop shortcut runs it: forwarded to the running instance right after
// a forwarded "-next", timed from the spawn until it exits (the instance has set the slide shown
// before by then). Beside it in the same run, interleaved: a forwarded "-next" to the slide composed
// ahead (its peer) and a forwarded "-goto" to a slide composed on demand (what going back would cost
// if it composed again). On a smooth and on a finely detailed 6000 x 4000 quality-90 photograph.
#include "bench/common/BenchPhoto.h"
#include "bench/common/BenchProcess.h"
#include "store/SlidesDB.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// From spawn until exit; -1 when the program could not run or failed.
// The program's log from a mark on.
class LogWatch
{
public:
    explicit LogWatch(QString path)
        : m_path(std::move(path))
    {
    }
    void Mark() { m_offset = QFile(m_path).size(); }
    QByteArray Text() const
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(m_offset))
            return {};
        return file.readAll();
    }
    // Polls until the log holds `line` after the mark, or the deadline passes.
    bool WaitFor(const QByteArray& line, milliseconds deadline) const
    {
        const auto end = Clock::now() + deadline;
        while (!Text().contains(line)) {
            if (Clock::now() >= end)
                return false;
            std::this_thread::sleep_for(milliseconds(5));
        }
        return true;
    }

private:
    QString m_path;
    qint64 m_offset = 0;
};

struct Kind
{
    const char* name;
    int first; // the position of its first slide
    std::vector<double> next, previous, composed;
    int kept = 0;      // runs whose -previous published the canvas kept
    int preparedN = 0; // runs whose -next published the slide composed ahead
};

class Bench
{
public:
    Bench(const QByteArray& program, const QString& log, pid_t instance)
        : m_program(program)
        , m_log(log)
        , m_instance(instance)
    {
    }

    // Forwards `arguments`, timed; then waits for the slide composed ahead at `ready`, so that no
    // background work overlaps what is timed next. The log of the change in `said`.
    double forward(const std::vector<QByteArray>& arguments, int ready, QByteArray* said = nullptr)
    {
        m_log.Mark();
        std::vector<QByteArray> command {m_program};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const double ms = TimeRun(command);
        if (!m_log.WaitFor("Next slide ready: " + QByteArray::number(ready), milliseconds(20000)))
            std::fprintf(stderr, "note: no \"Next slide ready: %d\" after %s\n", ready, arguments[0].constData());
        if (said)
            *said = m_log.Text();
        return ms;
    }

    bool Round(Kind& k)
    {
        const QByteArray at = QByteArray::number(k.first + 1); // -goto counts from 1
        const QByteArray apart = QByteArray::number(k.first + 3);
        QByteArray said;
        // From the kind's first slide: -next to the slide composed ahead, then back.
        k.next.push_back(forward({"-next"}, k.first + 2, &said));
        k.preparedN += said.contains("Slide composed ahead") ? 1 : 0;
        k.previous.push_back(forward({"-previous"}, k.first + 1, &said));
        k.kept += said.contains("Slide shown before, kept") ? 1 : 0;
        // A slide not composed ahead, and back to the first (untimed).
        k.composed.push_back(forward({"-goto", apart}, (k.first + 3) % 6, nullptr));
        forward({"-goto", at}, k.first + 1);
        return k.next.back() > 0 && k.previous.back() > 0 && k.composed.back() > 0;
    }

private:
    QByteArray m_program;
    LogWatch m_log;
    pid_t m_instance;
};

// Three slides of each photograph (hard links, so each is a slide of its own), in list order.
bool writeSlides(const QString& user, const QString& pictures)
{
    QFile ini(user + QStringLiteral("/backdrift.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    // Log level 2: "Next slide ready" is an ordinary message.
    ini.write("[General]\nStartWithWindows=false\nScheduleType=Manual\nSlideDirection=forward\nloglevel=2\n");
    ini.close();
    QList<QByteArrayList> records;
    for (const char* photo : {"smooth", "detailed"}) {
        const QString source = pictures + QStringLiteral("/%1.jpg").arg(QLatin1String(photo));
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("%1-%2.jpg").arg(QLatin1String(photo)).arg(i);
            if (::link(QFile::encodeName(source).constData(), QFile::encodeName(pictures + '/' + name).constData())
                != 0)
                return false;
            records.append({QFile::encodeName(pictures), QFile::encodeName(name), QByteArray()});
        }
    }
    CSlidesDB db;
    return db.Open(user + QStringLiteral("/slidesdb"))
        && db.WriteRecords(records, CSlidesDB::SlideColumns, "slides", false, 0) == records.size();
}

void print(const Kind& k, int runs)
{
    const double next = Median(k.next), previous = Median(k.previous), composed = Median(k.composed);
    std::printf("%-9s -next, composed ahead   median %7.1f ms (composed ahead in %d of %d runs)\n", k.name, next,
        k.preparedN, runs);
    std::printf(
        "%-9s -previous after -next  median %7.1f ms (canvas kept in %d of %d runs)\n", k.name, previous, k.kept, runs);
    std::printf("%-9s -goto, composed anew    median %7.1f ms\n", k.name, composed);
    std::printf("%-9s ratio -previous / -next %7.2f (target 2 or less); composed anew / -next %.2f\n\n", k.name,
        previous / next, composed / next);
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "run inside an X server: tools/with-x11.sh %s\n", argv[0]);
        return 2;
    }
    QTemporaryDir dir;
    const QString user = UsePrivateFolders(dir.path());
    const QString pictures = dir.path() + QStringLiteral("/pictures");
    QDir().mkpath(pictures);
    writePhotoJpeg(pictures + QStringLiteral("/smooth.jpg"), 6000, 4000, 90);
    writeDetailedPhotoJpeg(pictures + QStringLiteral("/detailed.jpg"), 6000, 4000, 90);
    if (!writeSlides(user, pictures)) {
        std::fprintf(stderr, "the slide list cannot be written\n");
        return 1;
    }

    const QByteArray program = BACKDRIFT_EXE;
    const pid_t instance = SpawnQuiet({program, "-hide"});
    // The first forwarded command returns once the instance is up.
    std::this_thread::sleep_for(milliseconds(200));
    if (TimeRun({program, "ready?"}) < 0)
        return 1;
    Bench bench(program, user + QStringLiteral("/backdrift.log"), instance);
    std::vector<Kind> kinds {{"smooth", 0, {}, {}, {}}, {"detailed", 3, {}, {}, {}}};
    bool ok = true;
    for (Kind& k : kinds) {
        bench.forward({"-goto", QByteArray::number(k.first + 1)}, k.first + 1);
        for (int i = 0; ok && i < runs; ++i)
            ok = bench.Round(k);
    }
    TimeRun({program, "-quit"});
    waitpid(instance, nullptr, 0);
    if (!ok) {
        std::fprintf(stderr, "a forwarded command failed\n");
        return 1;
    }
    std::printf("forwarded command lines to a running instance, 6000 x 4000 quality-90 photographs, %d runs\n\n", runs);
    for (const Kind& k : kinds)
        print(k, runs);
    return 0;
}

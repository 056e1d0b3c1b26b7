#include "tests/app/ProgramRunSupport.h"

#include "store/EventLoopProgressView.h"
#include "store/IndexRun.h"
#include "store/SlidesDB.h"
#include "tests/common/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <memory>

void EnsureCoreApplication()
{
    static int argc = 1;
    static char name[] = "backdrift-process-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
}

int IndexPictureFolder(const TestEnvironment& env, const QString& folder, const QByteArray& filter)
{
    CSlidesDB database;
    if (!database.Load(env.userFolder() + QStringLiteral("/slidesdb")))
        return -1;
    return IndexFolderRows(database, {IndexFolderRow {QFile::encodeName(folder), "true", "true"}}, filter, true,
        [] { return std::make_unique<CEventLoopProgressView>(); });
}

QStringList RootWallpaperEnvironment(const TestEnvironment& env)
{
    return env.processEnvironment() + QStringList {QStringLiteral("BACKDRIFT_WALLPAPER_ROUTE=x11")};
}

ProgramRun RunProgram(const QStringList& environment, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.setProgram(QStringLiteral(BACKDRIFT_EXE));
    process.setArguments(arguments);
    process.setEnvironment(environment);
    process.start();
    ProgramRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.errors = process.readAllStandardError();
    return run;
}

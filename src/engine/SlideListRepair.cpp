/*
 * Loading comes first, because the repair works from the damage record that the load leaves in the
 * database object. A failed load ends the run with no database, while a damaged list still counts
 * as loaded and goes on to the repair. The repair fills the list from the saved folders only if
 * nothing was salvaged, and each damaged case ends in one message, logged and shown.
 */
#include "engine/SlideListRepair.h"

#include "base/Log.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "engine/FailureReport.h"
#include "engine/SlideShowHost.h"
#include "store/CSVFile.h"
#include "store/IndexRun.h"
#include "store/SlidesDB.h"

#include <QFileInfo>

namespace {

// The folders of the location file that are searched (enabled).
QList<IndexFolderRow> savedFolders(const CIniFile& ini)
{
    // An unopened location file and one without enabled rows both give an empty list, which the
    // repair answers by asking for the folders again.
    CCSVFile list;
    if (!list.Open(GetPathLocationDatabase(ini), "|", 3))
        return {};
    QList<IndexFolderRow> rows;
    for (const IndexFolderRow& row : FolderRowsFromList(list)) {
        if (row.enabled == "true")
            rows.append(row);
    }
    return rows;
}

} // namespace

void RepairDamagedSlideList(CSlidesDB& database, const CIniFile& ini, ISlideShowHost& host)
{
    const std::optional<SlideListDamage>& damage = database.Damage();
    if (!damage)
        return;
    const QString kept = QFileInfo(damage->keptPath).fileName();
    QString text;
    // Even one salvaged slide rules out the rebuild, so the list then stays as it was saved.
    if (damage->salvaged > 0) {
        text = QStringLiteral("The slide list was damaged (%1). %2 slides could be saved from it; the damaged file is "
                              "kept as %3 in the user folder.")
                   .arg(QString::fromLatin1(damage->reason))
                   .arg(damage->salvaged)
                   .arg(kept);
    } else if (const QList<IndexFolderRow> folders = savedFolders(ini); !folders.isEmpty()) {
        LogMessage(
            LogLevel::Info, "The damaged slide list is rebuilt from %d saved picture folders", int(folders.size()));
        // Runs before the text is built, since the message states how many slides it found.
        const int found = host.RebuildSlideList(database, folders);
        text = QStringLiteral("The slide list was damaged (%1) and nothing could be saved from it, so it was made "
                              "again from your picture folders: %2 slides. The damaged file is kept as %3 in the "
                              "user folder.")
                   .arg(QString::fromLatin1(damage->reason))
                   .arg(found)
                   .arg(kept);
    } else {
        text = QStringLiteral("The slide list was damaged (%1) and nothing could be saved from it; choose your "
                              "picture folders again. The damaged file is kept as %2 in the user folder.")
                   .arg(QString::fromLatin1(damage->reason), kept);
    }
    LogMessage(LogLevel::Warning, "WARN: %s", qUtf8Printable(text));
    host.Inform(text);
}

std::unique_ptr<CSlidesDB> LoadSlideList(const CIniFile& ini, CFailureReport& failures, ISlideShowHost& host)
{
    auto database = std::make_unique<CSlidesDB>();
    database->SetVerbose(ini.Get(Settings::DatabaseStatementVerbose));
    const QString path = GetSlideDatabasePath();
    // On failure the caller gets null and CSlideShow::initSlide() stops there, leaving its pointer
    // empty so that the next initialisation loads again.
    if (const SqlResult loaded = database->Load(path); !loaded) {
        failures.SlideListUnreadable(path, loaded.CodeName());
        return nullptr;
    }
    failures.SlideListRead();
    RepairDamagedSlideList(*database, ini, host);
    return database;
}

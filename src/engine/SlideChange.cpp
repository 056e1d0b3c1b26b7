/*
 * Runs a change as two tasks at the same time, ApplySlide in one and the settings write in the
 * other, each filling a result object held by shared pointer. The completion of the slide's task
 * waits for the record's task before it calls `done`, so `done` sees both results finished.
 * CloneShowsSlide stands apart from this and judges from file times alone.
 */
#include "engine/SlideChange.h"

#include "base/Settings.h"
#include "core/IniFile.h"
#include "core/WriteProblem.h"
#include "desktop/SlideApplier.h"
#include "engine/Schedule.h"

#include <QFile>
#include <QFileInfo>

#include <memory>
#include <sys/stat.h>

CSlideChange::CSlideChange(const CIniFile& ini, const CSlideComposer& composer, CActiveDesktop& desktop)
    : m_ini(ini)
    , m_composer(composer)
    , m_desktop(desktop)
{
}

void CSlideChange::Run(const ApplySlideInput& input, std::optional<ChangeRecord> record, Done done)
{
    // The record does not depend on how the change ends (a broken picture must not stall the
    // show), so it is written meanwhile.
    auto recorded = std::make_shared<RecordResult>();
    if (record)
        m_recordTask.Run([this, recorded, record = *record] { *recorded = Write(record); }, nullptr);
    auto outcome = std::make_shared<ApplySlideOutcome>();
    m_changeTask.Run([this, input, outcome] { *outcome = ApplySlide(m_ini, m_composer, m_desktop, input); },
        [this, outcome, recorded, done = std::move(done)] {
            // The record's thread may still be filling `recorded`, so it must end before the
            // result is read. Without a record the result keeps its default, not saved.
            m_recordTask.Finish();
            done(*outcome, *recorded);
        });
}

void CSlideChange::Finish()
{
    m_changeTask.Finish();
}

RecordResult CSlideChange::Write(const ChangeRecord& record) const
{
    const QString lastChange
        = record.changeMs != 0 ? Schedule::FormatChangeTime(Schedule::MsToSeconds(record.changeMs)) : QString();
    if (m_ini.SetStrings({{QString::fromLatin1(Settings::LastSlide.name), QString::number(record.position)},
            {QString::fromLatin1(Settings::LastChange.name), lastChange}}))
        return {true, {}};
    const QFileInfo settings(m_ini.GetFilePath());
    return {false, FolderWriteProblem(settings.path(), settings.size() + 4096)};
}

bool CSlideChange::CloneShowsSlide(const ApplySlideInput& input, std::int64_t lastChange)
{
    struct stat clone = {};
    struct stat picture = {};
    if (!input.others.empty() || lastChange == 0 || ::stat(QFile::encodeName(input.clonePath), &clone) != 0
        || ::stat(input.sourcePath.constData(), &picture) != 0)
        return false;
    // Compared in whole seconds: for a change begun at 1000, a clone of 1002 and a picture of 990
    // pass, while a picture edited at 1005 does not.
    return clone.st_mtim.tv_sec >= lastChange && picture.st_mtim.tv_sec <= clone.st_mtim.tv_sec;
}

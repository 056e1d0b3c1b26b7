#pragma once

#include "engine/BackgroundTask.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class CActiveDesktop;
class CIniFile;
class CSlideComposer;
struct ApplySlideInput;
struct ApplySlideOutcome;

// What a change records in the settings file ("LastSlide", "LastChange").
struct ChangeRecord
{
    int position = 0;
    std::int64_t changeMs = 0; // when the change began; 0: unknown
};

struct RecordResult
{
    bool saved = false;
    QString problem; // why not, asked at once on the writing thread
};

// One change of wallpaper on worker threads: the slide applied (composed, written and set) and, for
// a change of slide, its record written into the settings file meanwhile, so that the wait for the
// disk overlaps the composition. The completion runs on the owning thread once both are done.
class CSlideChange
{
public:
    using Done = std::function<void(const ApplySlideOutcome& outcome, const RecordResult& record)>;

    CSlideChange(const CIniFile& ini, const CSlideComposer& composer, CActiveDesktop& desktop);

    // Applies `input` and writes `record` where there is one (else the result says not saved).
    void Run(const ApplySlideInput& input, std::optional<ChangeRecord> record, Done done);
    // Waits for the change under way and completes it now, instead of from the event loop.
    void Finish();
    // Writes `record` at once, on this thread.
    RecordResult Write(const ChangeRecord& record) const;
    // The clone of `input` (one monitor) was written by the last change, which began at
    // `lastChange` (seconds), from its picture as it is now: it may be shown again as it is.
    static bool CloneShowsSlide(const ApplySlideInput& input, std::int64_t lastChange);

private:
    const CIniFile& m_ini;
    const CSlideComposer& m_composer;
    CActiveDesktop& m_desktop;
    // Last: destroyed first, they wait for their threads, which use the members above.
    CBackgroundTask m_changeTask {QThread::InheritPriority};
    CBackgroundTask m_recordTask {QThread::InheritPriority};
};

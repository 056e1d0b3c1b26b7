// Slide list lines from outside become rows: each line is checked alone, so one absurd line costs
// that line, never the list.
#include "store/SlidesDB.h"

#include "base/Log.h"
#include "store/SlideListFile.h"

#include <QFile>

#include <sys/stat.h>

namespace {

bool isExistingFile(const QByteArray& path)
{
    struct stat st
    {
    };
    return !path.isEmpty() && ::stat(path.constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// A line's path and, when the line has a '|', its own style (the field up to the next '|').
struct LineFields
{
    QByteArrayView path;
    std::optional<QByteArrayView> style;
};

LineFields splitLine(QByteArrayView line)
{
    const qsizetype bar = line.indexOf('|');
    if (bar < 0)
        return {line, std::nullopt};
    const QByteArrayView rest = line.sliced(bar + 1);
    const qsizetype next = rest.indexOf('|');
    return {line.first(bar), next < 0 ? rest : rest.first(next)};
}

} // namespace

SlideImportResult CSlidesDB::Import(const QList<QByteArray>& lines, bool keep, int batch)
{
    LOG_TRACE();
    SlideImportResult result;
    QList<QByteArrayList> records;
    records.reserve(lines.size());
    QByteArray style("");
    bool firstChecked = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const LineFields fields = splitLine(lines[i]);
        const SlideRowCheck::Fault fault = SlideRowCheck::CheckPath(fields.path, fields.style.value_or(""));
        if (fault != SlideRowCheck::Fault::None) {
            LogMessage(LogLevel::Warning, "WARN: CSlidesDB::Import: line %lld refused: %s",
                static_cast<long long>(i + 1),
                SlideRowCheck::Reason(fault, fields.path.size(), fields.style.value_or("")).constData());
            result.Refuse(i + 1, fault);
            continue;
        }
        const QByteArray path = fields.path.toByteArray();
        if (!firstChecked) {
            firstChecked = true;
            if (!isExistingFile(path)) {
                LogMessage(LogLevel::Warning,
                    "WARN: CSlidesDB::Import: line %lld: %s is no existing picture; nothing is imported",
                    static_cast<long long>(i + 1), path.constData());
                return result;
            }
        }
        if (fields.style)
            style = fields.style->toByteArray();
        QByteArray folder;
        QByteArray name;
        SplitPath(path, folder, name);
        records.append(QByteArrayList {folder, name, style});
    }
    // A list that is nothing but refused lines is no list: the slides stay as they are.
    if (records.isEmpty() && result.refused > 0) {
        LogMessage(LogLevel::Warning, "WARN: CSlidesDB::Import: every line was refused; nothing is imported");
        return result;
    }
    result.added = WriteRecords(records, SlideColumns, "slides", keep, batch);
    // The rows are stored either way; a copy that cannot be read again says so in the log.
    if (batch != 0)
        static_cast<void>(ReloadTable());
    result.ok = !m_writeFailed;
    return result;
}

SlideImportResult CSlidesDB::ImportFile(const QString& path, bool keep, int batch)
{
    LOG_TRACE();
    const std::optional<QList<QByteArray>> lines = ReadAllLines(path);
    if (!lines) {
        LogMessage(
            LogLevel::Error, "ERROR: CSlidesDB::ImportFile: cannot read %s", QFile::encodeName(path).constData());
        return {};
    }
    return Import(*lines, keep, batch);
}

/*
 * Helpers for the picture tests: log capture, peak memory readings, temporary files and picture
 * comparison. The memory figures come from Linux's /proc.
 */
#include "tests/picture/PictureTestSupport.h"

#include "base/Log.h"
#include "core/Paths.h"
#include "tests/common/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>

#include <cstdlib>

LogCapture::LogCapture()
{
    // The level is written before the reset, and the log's size is taken last, so Text skips
    // whatever was there before.
    WriteFileBytes(GetSettingsFilePath(), "[General]\nloglevel=2\n");
    LogForTests::Reset();
    m_start = QFileInfo(GetLogFilePath()).size();
}

QByteArray LogCapture::Text() const
{
    return ReadFileBytes(GetLogFilePath()).mid(m_start);
}

void ResetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 resets the kernel's peak resident size to the current one. If the file cannot be
    // opened, the old peak stays.
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

qint64 PeakMemoryMiB()
{
    const QByteArray status = ReadFileBytes(QStringLiteral("/proc/self/status"));
    const int at = status.indexOf("VmHWM:");
    if (at < 0)
        return -1;
    // The value is in kB after the six-character label; atoll skips the blanks and stops at the
    // unit. Division rounds down.
    return std::atoll(status.constData() + at + 6) / 1024;
}

QString WriteTempFile(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder + QLatin1Char('/') + name;
    WriteFileBytes(path, bytes);
    return path;
}

int MaxChannelDifference(const QImage& a0, const QImage& b0)
{
    if (a0.size() != b0.size())
        return -1;
    // Comparing as RGB32 leaves alpha out of the result.
    const QImage a = a0.convertToFormat(QImage::Format_RGB32);
    const QImage b = b0.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            worst = qMax(worst, std::abs(qRed(pa[x]) - qRed(pb[x])));
            worst = qMax(worst, std::abs(qGreen(pa[x]) - qGreen(pb[x])));
            worst = qMax(worst, std::abs(qBlue(pa[x]) - qBlue(pb[x])));
        }
    }
    return worst;
}

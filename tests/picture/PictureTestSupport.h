#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Reads what the log gained since construction; turns on every level for the test binary.
class LogCapture
{
public:
    LogCapture();
    QByteArray Text() const;

private:
    qint64 m_start = 0;
};

// Peak resident memory of this process since the last ResetPeakMemory(), in MiB.
void ResetPeakMemory();
qint64 PeakMemoryMiB();

QString WriteTempFile(const QString& folder, const QString& name, const QByteArray& bytes);

// Largest difference of any channel between two same-sized pictures (-1 when the sizes differ).
int MaxChannelDifference(const QImage& a, const QImage& b);

#include "core/SettingsRepair.h"

#include "base/Log.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace SettingsRepair {

bool IsText(const QByteArray& bytes)
{
    qsizetype controls = 0;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u == 0)
            return false;
        if ((u < 0x20 && u != '\t' && u != '\r' && u != '\n' && u != '\f') || u == 0x7F)
            ++controls;
    }
    return controls * 100 <= bytes.size();
}

QString MoveAsideIfNotText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A settings file is a few kilobytes; reading a megabyte tells text from garbage.
    const QByteArray head = file.read(1 << 20);
    file.close();
    if (IsText(head))
        return {};
    const QByteArray from = QFile::encodeName(path);
    const QByteArray base
        = from + ".damaged-" + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toLatin1();
    QByteArray target = base;
    int rc = -1;
    for (int n = 1; n < 100; ++n) {
        rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
        if (rc == 0 || errno != EEXIST)
            break;
        target = base + '-' + QByteArray::number(n);
    }
    if (rc != 0) {
        LogMessage(LogLevel::Error, "ERROR: the settings file %s is not text and cannot be moved aside: %s",
            from.constData(), std::strerror(errno));
        return {};
    }
    QFile fresh(path);
    const bool written = fresh.open(QIODevice::WriteOnly | QIODevice::NewOnly) && fresh.write("[General]\r\n") > 0;
    LogMessage(LogLevel::Error, "ERROR: the settings file %s is not text: kept as %s; %s", from.constData(),
        target.constData(),
        written ? "a fresh one is written, and every setting has its default" : "no fresh one could be written");
    return QFile::decodeName(target);
}

} // namespace SettingsRepair

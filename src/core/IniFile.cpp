#include "IniFile.h"

#include <QFile>
#include <QSaveFile>

#include <climits>
#include <cstdlib>

namespace {

struct IniText
{
    QList<QByteArray> lines;
    QByteArray lineEnd = "\n";
};

IniText readIni(const QString& path)
{
    IniText ini;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ini;
    const QByteArray data = file.readAll();
    if (data.contains("\r\n"))
        ini.lineEnd = "\r\n";
    ini.lines = data.split('\n');
    if (!ini.lines.isEmpty() && ini.lines.last().isEmpty())
        ini.lines.removeLast();
    for (QByteArray& line : ini.lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return ini;
}

// The section named by a header line "[name]", or a null array when the line is not a header.
QByteArray sectionOf(const QByteArray& line)
{
    const QByteArray t = line.trimmed();
    if (!t.startsWith('['))
        return {};
    const int close = t.indexOf(']');
    if (close < 0)
        return {};
    return t.mid(1, close - 1).trimmed();
}

bool sameName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Index of the key's line within the section, or -1. `sectionEnd` receives the index after the
// section's last key line (where a new key goes), or -1 when the section is absent.
int findKey(const IniText& ini, const QByteArray& section, const QByteArray& key, int* sectionEnd = nullptr)
{
    bool inSection = false;
    int end = -1;
    for (int i = 0; i < ini.lines.size(); ++i) {
        const QByteArray& line = ini.lines[i];
        const QByteArray header = sectionOf(line);
        if (!header.isNull()) {
            inSection = sameName(header, section);
            if (inSection && end < 0)
                end = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        const QByteArray t = line.trimmed();
        if (t.isEmpty() || t.startsWith(';') || t.startsWith('#')) {
            continue;
        }
        end = i + 1;
        const int eq = line.indexOf('=');
        if (eq < 0)
            continue;
        if (sameName(line.left(eq).trimmed(), key)) {
            if (sectionEnd)
                *sectionEnd = end;
            return i;
        }
    }
    if (sectionEnd)
        *sectionEnd = end;
    return -1;
}

bool writeIni(const QString& path, const IniText& ini)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QByteArray& line : ini.lines) {
        if (file.write(line) != line.size() || file.write(ini.lineEnd) != ini.lineEnd.size()) {
            file.cancelWriting();
            return false;
        }
    }
    return file.commit();
}

QList<QString> splitKeepEmpty(const QString& text, QChar sep)
{
    return text.split(sep, Qt::KeepEmptyParts);
}

} // namespace

long ParseLeadingInteger(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    errno = 0;
    long v = std::strtol(bytes.constData(), nullptr, 10);
    // atoi on an out-of-range number is undefined; clamp to the int range like glibc's atol does
    // for long, so the callers' int conversions stay defined.
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < INT_MIN)
        v = INT_MIN;
    return v;
}

void CIniFile::Init(const QString& filePath, const QString& section)
{
    m_filePath = filePath;
    m_section = section;
}

QString CIniFile::GetString(const QString& key, const QString& def) const
{
    const IniText ini = readIni(m_filePath);
    const int i = findKey(ini, m_section.toUtf8(), key.toUtf8());
    QString value = def;
    if (i >= 0) {
        const QByteArray& line = ini.lines[i];
        value = QString::fromUtf8(line.mid(line.indexOf('=') + 1).trimmed());
    }
    if (value.size() > MaxValueLength)
        value.truncate(MaxValueLength);
    return value;
}

int CIniFile::GetInt(const QString& key, int def) const
{
    const IniText ini = readIni(m_filePath);
    const int i = findKey(ini, m_section.toUtf8(), key.toUtf8());
    if (i < 0)
        return def;
    const QByteArray& line = ini.lines[i];
    return static_cast<int>(ParseLeadingInteger(QString::fromUtf8(line.mid(line.indexOf('=') + 1).trimmed())));
}

bool CIniFile::GetBool(const QString& key, bool def) const
{
    return GetString(key, def ? QStringLiteral("true") : QStringLiteral("false")) == QLatin1String("true");
}

void CIniFile::GetRect(const QString& key, Rect& rect, const QString& def) const
{
    rect = Rect {};
    const QList<QString> fields = splitKeepEmpty(GetString(key, def), QLatin1Char(','));
    int* targets[] = {&rect.left, &rect.top, &rect.right, &rect.bottom};
    for (int i = 0; i < 4 && i < fields.size(); ++i)
        *targets[i] = static_cast<int>(ParseLeadingInteger(fields[i]));
}

unsigned long CIniFile::GetFlags(const QString& key, unsigned long def) const
{
    unsigned long flags = def;
    for (const QString& raw : splitKeepEmpty(GetString(key), QLatin1Char('|'))) {
        const QString field = raw.trimmed();
        // A field counts when its decimal reading is not zero and it has at most 8 characters; it
        // is then read as hexadecimal ("10" adds 0x10, "FF" and "0x10" add nothing).
        if (ParseLeadingInteger(field) != 0 && field.size() <= 8)
            flags |= std::strtoul(field.toLatin1().constData(), nullptr, 16);
    }
    return flags;
}

bool CIniFile::Exists(const QString& key) const
{
    static const QString marker = QStringLiteral("{#VALUE_NOT_FOUND#}");
    return GetString(key, marker) != marker;
}

bool CIniFile::SetString(const QString& key, const QString& value) const
{
    IniText ini = readIni(m_filePath);
    const QByteArray section = m_section.toUtf8();
    const QByteArray keyBytes = key.toUtf8();
    // A value cannot hold a line break in this format; one would split the entry in two.
    QByteArray valueBytes = value.toUtf8();
    valueBytes.replace('\r', ' ').replace('\n', ' ');

    int sectionEnd = -1;
    const int i = findKey(ini, section, keyBytes, &sectionEnd);
    if (i >= 0) {
        const QByteArray& line = ini.lines[i];
        ini.lines[i] = line.left(line.indexOf('=')).trimmed() + '=' + valueBytes;
    } else if (sectionEnd >= 0) {
        ini.lines.insert(sectionEnd, keyBytes + '=' + valueBytes);
    } else {
        ini.lines.append('[' + section + ']');
        ini.lines.append(keyBytes + '=' + valueBytes);
    }
    return writeIni(m_filePath, ini);
}

bool CIniFile::SetInt(const QString& key, int value) const
{
    return SetString(key, QString::number(value));
}

bool CIniFile::SetBool(const QString& key, bool value) const
{
    return SetString(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

bool CIniFile::SetRect(const QString& key, const Rect& rect) const
{
    return SetString(key, QStringLiteral("%1,%2,%3,%4").arg(rect.left).arg(rect.top).arg(rect.right).arg(rect.bottom));
}

/*
 * Reads and writes typed settings in one section of an INI file, leaving the file work to the
 * Profile functions. The getters go through value, which tells a missing key from a stored one,
 * and then convert the text; the setters write text in the form the getters expect. Init has to
 * name the file and section before the others are used. Keys and values pass to Profile as UTF-8,
 * while the path uses the file name encoding.
 */
#include "core/IniFile.h"

#include "base/Log.h"
#include "base/ProfileFile.h"

#include <QFile>

#include <optional>

namespace {

std::string bytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

std::optional<QString> value(const QString& path, const QString& section, const QString& key)
{
    const auto raw = Profile::GetValue(bytes(path), section.toStdString(), key.toStdString());
    if (!raw)
        return std::nullopt;
    return QString::fromUtf8(raw->data(), static_cast<qsizetype>(raw->size()));
}

} // namespace

long ParseLeadingInteger(const QString& text)
{
    return Profile::ParseLeadingInteger(text.toStdString());
}

void LogUnwrittenSetting(const CIniFile& ini, const QString& key)
{
    LogMessage(LogLevel::Error, "ERROR: the setting %s cannot be written to %s", qUtf8Printable(key),
        qUtf8Printable(ini.GetFilePath()));
}

void CIniFile::Init(const QString& filePath, const QString& section)
{
    m_filePath = filePath;
    m_section = section;
}

QString CIniFile::GetString(const QString& key, const QString& def) const
{
    // The length limit counts UTF-16 units and applies to the default as well.
    QString result = value(m_filePath, m_section, key).value_or(def);
    if (result.size() > MaxValueLength)
        result.truncate(MaxValueLength);
    return result;
}

int CIniFile::GetInt(const QString& key, int def) const
{
    const auto raw = value(m_filePath, m_section, key);
    // def stands in only for a missing key; a stored "abc" reads as 0.
    return raw ? static_cast<int>(ParseLeadingInteger(*raw)) : def;
}

bool CIniFile::GetBool(const QString& key, bool def) const
{
    // Only the exact text "true" counts, so a stored "1" or "TRUE" is false even when def is true.
    return GetString(key, def ? QStringLiteral("true") : QStringLiteral("false")) == QLatin1String("true");
}

void CIniFile::GetRect(const QString& key, Rect& rect, const QString& def) const
{
    rect = Rect {};
    // "10,20" sets left to 10 and top to 20 and leaves the other two as Rect {} made them. def
    // replaces a missing key as a whole, not single missing fields.
    const QList<QString> fields = GetString(key, def).split(QLatin1Char(','), Qt::KeepEmptyParts);
    int* targets[] = {&rect.left, &rect.top, &rect.right, &rect.bottom};
    for (int i = 0; i < 4 && i < fields.size(); ++i)
        *targets[i] = static_cast<int>(ParseLeadingInteger(fields[i]));
}

unsigned long CIniFile::GetFlags(const QString& key, unsigned long def) const
{
    // Stored fields can add bits to def but never clear one: def 0x1 with "10|2" gives 0x13.
    unsigned long flags = def;
    for (const QString& raw : GetString(key).split(QLatin1Char('|'), Qt::KeepEmptyParts)) {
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
    // GetString hands this marker back for a missing key, so a key that stores this very text
    // counts as missing too.
    static const QString marker = QStringLiteral("{#VALUE_NOT_FOUND#}");
    return GetString(key, marker) != marker;
}

bool CIniFile::SetString(const QString& key, const QString& value) const
{
    return Profile::SetValue(bytes(m_filePath), m_section.toStdString(), key.toStdString(), value.toStdString());
}

bool CIniFile::SetStrings(const QList<QPair<QString, QString>>& values) const
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [key, value] : values)
        pairs.emplace_back(key.toStdString(), value.toStdString());
    return Profile::SetValues(bytes(m_filePath), m_section.toStdString(), pairs);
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
    // The field order must stay the one GetRect reads: left, top, right, bottom.
    return SetString(key, QStringLiteral("%1,%2,%3,%4").arg(rect.left).arg(rect.top).arg(rect.right).arg(rect.bottom));
}

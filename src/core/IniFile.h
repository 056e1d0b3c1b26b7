#pragma once

#include "base/Settings.h"
#include "core/Rect.h"

#include <QList>
#include <QPair>
#include <QString>

// Typed accessor of the INI settings file. Nothing is cached: every get reads the file and every
// set replaces it atomically (temporary file in the same folder, then rename), keeping the other
// sections, keys and comments. Key and section names are matched without regard to case.
class CIniFile
{
public:
    void Init(const QString& filePath, const QString& section);
    QString GetFilePath() const { return m_filePath; }

    QString GetString(const QString& key, const QString& def = {}) const;
    int GetInt(const QString& key, int def) const;
    bool GetBool(const QString& key, bool def) const;
    void GetRect(const QString& key, Rect& rect, const QString& def) const;
    unsigned long GetFlags(const QString& key, unsigned long def) const;
    bool Exists(const QString& key) const;

    // Each returns whether the file was written; a caller that reports nothing to the user logs a
    // failure (LogUnwrittenSetting). They are const: the object only names the file and section,
    // the file holds the state, so a holder of a const settings object may still save a value.
    [[nodiscard]] bool SetString(const QString& key, const QString& value) const;
    [[nodiscard]] bool SetInt(const QString& key, int value) const;
    [[nodiscard]] bool SetBool(const QString& key, bool value) const;
    [[nodiscard]] bool SetRect(const QString& key, const Rect& rect) const;
    // Several keys in one write of the file: all or none.
    [[nodiscard]] bool SetStrings(const QList<QPair<QString, QString>>& values) const;

    // Typed shorthands over the key table.
    QString Get(const Settings::StringKey& key) const { return GetString(key.name, key.def); }
    int Get(const Settings::IntKey& key) const { return GetInt(key.name, key.def); }
    bool Get(const Settings::BoolKey& key) const { return GetBool(key.name, key.def); }
    Rect Get(const Settings::RectKey& key) const
    {
        Rect r;
        GetRect(key.name, r, key.def);
        return r;
    }

    // Longest value a read returns; longer values are cut.
    static constexpr int MaxValueLength = 1023;

private:
    QString m_filePath;
    QString m_section;
};

// "ERROR: the setting <key> cannot be written to <file>": for a write that nothing else reports.
void LogUnwrittenSetting(const CIniFile& ini, const QString& key);

// atoi/atol as the C library reads them: leading blanks, a sign, digits; anything else stops.
long ParseLeadingInteger(const QString& text);

#pragma once

#include <QByteArray>
#include <QString>

class CIniFile;
class ISlideShowHost;

// What the slide show tells the user of what went wrong, through its host: each kind under a key
// of its own, said once until that kind works again, and logged.
class CFailureReport
{
public:
    explicit CFailureReport(ISlideShowHost& host);

    // The slide list at `path` cannot be opened or read (`code`: SQLite's error); says why.
    void SlideListUnreadable(const QString& path, const char* code);
    // A change was asked for without a slide list: it fails as the start did.
    void NoSlideList();
    void SlideListRead();

    // `path` in the user folder could not be written (`problem`: why, where known): said once with
    // what it means (`consequence`).
    void UserFolderUnwritable(const QString& path, const QString& problem, const QString& consequence);
    // The settings file could not be written just now.
    void SettingsUnwritable(const CIniFile& ini, const QString& consequence);
    // A change was not recorded in the settings file.
    void ChangesNotSaved(const QString& settingsPath, const QString& problem);
    void UserFolderWritten();

    // The picture at `path` of the slide at `position` cannot be shown and was skipped: the log
    // says why, the user gets a tray message, once.
    void PictureSkipped(int position, const QByteArray& path);
    // None of the `count` pictures of the list can be shown.
    void NoPictureShown(int count);
    void PictureShown();

    // No wallpaper route serves this desktop (`problem`: which exist).
    void NoWallpaperRoute(const QString& problem);

private:
    ISlideShowHost& m_host;
    QString m_slideListProblem; // why the slide list could not be read, as said to the user
};

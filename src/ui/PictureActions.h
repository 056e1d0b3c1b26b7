#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>

class CIniFile;
class CSlideListEdits;
class CSlideShow;
class ISlideShowHost;
class QWidget;

// What a person can do with a slide's picture: open it, find it in its folder, keep a copy among
// the favourites, move it to the trash, or take its slide off the list. The picture on the screen
// is the primary monitor's current slide. A failure is told through the host (a box that does not
// wait, or stderr in a "-quit" run), so a forwarded command line that saw one ends with status 1.
class CPictureActions
{
public:
    CPictureActions(
        CSlideShow& show, CSlideListEdits& edits, const CIniFile& ini, ISlideShowHost& host, QWidget* owner);

    // The slide on the screen, -1 while the list is empty.
    int CurrentPosition() const;

    // Each acts on the slide at `position`; false when it could not (told to the person).
    bool Open(int position);
    bool ShowInFolder(int position);
    bool CopyToFavorites(int position);
    // Asks first, naming the file, unless `confirmed`; No leaves everything as it is (and is no
    // failure). The slide leaves the list and the next slide is shown.
    bool MoveToTrash(int position, bool confirmed);
    // The slide leaves the list (the file stays) and the next slide is shown.
    bool RemoveFromList(int position);

    // "FavoritesFolder", or "Backdrift Favorites" in the desktop's pictures folder.
    static QString FavoritesFolder(const CIniFile& ini);

private:
    QByteArray pathOf(int position) const;
    bool fail(const QString& text);
    // Takes the slide at `position` off the list and shows the next one.
    bool removeSlide(int position);
    // After the slide at `position` left the list: the slide that follows it in the show's direction.
    void showNextAfterRemoval(int position);

    CSlideShow& m_show;
    CSlideListEdits& m_edits;
    const CIniFile& m_ini;
    ISlideShowHost& m_host;
    QPointer<QWidget> m_owner;
};

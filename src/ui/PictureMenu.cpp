/*
 * Builds the sub-menu from a table of texts and command numbers. No action is connected here, so
 * the code that runs the menu has to read the chosen action's data.
 */
#include "ui/PictureMenu.h"

#include "core/Commands.h"
#include "core/Strings.h"

#include <QMenu>

QMenu* AddCurrentPictureMenu(QMenu& menu)
{
    QMenu* picture = menu.addMenu(LoadString(Str::CurrentPictureMenu));
    // Screen readers find the sub-menu and its entries by their texts.
    picture->setAccessibleName(LoadString(Str::CurrentPictureMenu));
    // The rows appear in the menu in this order.
    const struct
    {
        int text;
        int command;
    } items[] = {
        {Str::OpenPictureItem, Cmd::OpenPicture},
        {Str::ShowInFolderItem, Cmd::ShowInFolder},
        {Str::CopyToFavoritesItem, Cmd::CopyToFavorites},
        {Str::MoveToTrashItem, Cmd::MoveToTrash},
        {Str::RemoveFromListItem, Cmd::RemoveFromList},
    };
    for (const auto& item : items)
        picture->addAction(LoadString(item.text))->setData(item.command);
    return picture;
}

#pragma once

class QMenu;

// Adds the "Current Picture" sub-menu (Open Picture, Show in Folder, Copy to Favorites, Move to
// Trash, Remove from List) to `menu`; each entry carries its command number as its data. Returns
// the sub-menu, which `menu` owns.
QMenu* AddCurrentPictureMenu(QMenu& menu);

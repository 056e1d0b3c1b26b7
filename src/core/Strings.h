#pragma once

#include <QString>

// The string table: texts by number, shared by menus, message boxes and dialogs.
namespace Str {
inline constexpr int AboutMenu = 225;
inline constexpr int BuildLine = 226;
inline constexpr int WebAddress = 227;
inline constexpr int AppTitle = 235;
inline constexpr int ProductNotice = 265;
inline constexpr int ErrorCaption = 275;
inline constexpr int ErrorRemoving = 280;
inline constexpr int UninstallCaption = 315;
inline constexpr int UninstallPrompt = 330;

// The configuration wizard and its pages.
inline constexpr int OverwritePrompt = 231;  // "Your list contains %d items. ..."
inline constexpr int OverwriteCaption = 232; // "Remove Existing Items?"
inline constexpr int StartCaption = 242;     // the image source page's lone-page Next
inline constexpr int CancelCaption = 250;    // a lone page's Back
inline constexpr int OkCaption = 310;        // a lone page's Next
inline constexpr int SelectFolderTitle = 345;
inline constexpr int FinishSubtitle = 395;
inline constexpr int FinishTitle = 400;
inline constexpr int FoldersSubtitle = 405;
inline constexpr int FoldersTitle = 410;
inline constexpr int IntroSubtitle = 415;
inline constexpr int IntroTitle = 420;
inline constexpr int ScheduleSubtitle = 425;
inline constexpr int ScheduleTitle = 430;
inline constexpr int LayoutSubtitle = 445;
inline constexpr int LayoutTitle = 450;
// Displayed names of the layout and alignment keywords.
inline constexpr int NameBottom = 285;
inline constexpr int NameCenter = 290;
inline constexpr int NameLeft = 295;
inline constexpr int NameRight = 300;
inline constexpr int NameTop = 305;
inline constexpr int NameStretch = 316;
inline constexpr int NameAlign = 350;
inline constexpr int NameAutoFit = 355;
inline constexpr int NameFullBleed = 375;
inline constexpr int NameRandom = 385;
inline constexpr int NameTile = 390;
// The image source page's boxes (%1: a folder or file path).
inline constexpr int NoFolderSelected = 2401;
inline constexpr int ImageSourceCaption = 2402;
inline constexpr int FolderNotStorable = 2403;
inline constexpr int FolderListNotSaved = 2404;

// The slides dialog: its context menu, file choosers and style names.
inline constexpr int FolderManagerItem = 228; // "Folder Manager..."
inline constexpr int AddItem = 230;           // "Add..."
inline constexpr int ImageFilesFilter = 233;  // "Image Files (%s)"
inline constexpr int SelectImageFiles = 234;
inline constexpr int ForwardItem = 236;
inline constexpr int ImportItem = 237;
inline constexpr int ExportItem = 238;
inline constexpr int TextFileFilter = 239; // "Text File (%s)"
inline constexpr int SelectTextFile = 241;
inline constexpr int NameDefault = 270;
inline constexpr int RemoveItem = 335;
inline constexpr int RemoveAllItem = 340;
inline constexpr int NameCenterStyle = 370;
inline constexpr int ReverseItem = 455;
inline constexpr int RandomItem = 456;
inline constexpr int DirectionMenu = 457;
inline constexpr int LayoutMenu = 458;

// The picture on the screen (tray menu, the main window's menu) and a row's picture (slides dialog).
inline constexpr int NextItem = 2501;
inline constexpr int PreviousItem = 2502;
inline constexpr int PauseItem = 2503;
inline constexpr int ResumeItem = 2504;
inline constexpr int CurrentPictureMenu = 2505;
inline constexpr int OpenPictureItem = 2506;
inline constexpr int ShowInFolderItem = 2507;
inline constexpr int CopyToFavoritesItem = 2508;
inline constexpr int MoveToTrashItem = 2509;
inline constexpr int RemoveFromListItem = 2510;
inline constexpr int TrashCaption = 2511;         // "Move to Trash"
inline constexpr int TrashPrompt = 2512;          // "Move %1 to the trash? ..."
inline constexpr int NoPictureShown = 2513;       // no slide to act on
inline constexpr int FavoriteNotCopied = 2514;    // "%1 could not be copied to %2: %3"
inline constexpr int PictureNotTrashed = 2515;    // "%1 could not be moved to the trash: %2"
inline constexpr int PictureActionCaption = 2516; // "Backdrift"
inline constexpr int SlideNotRemoved = 2517;      // "The slide could not be removed from the list (%1)."
} // namespace Str

// The text of string `id`, or an empty text for a number the table does not hold.
QString LoadString(int id);

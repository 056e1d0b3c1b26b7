#pragma once

// Command, control and message numbers shared by skins, menus, dialogs and code. Skin buttons, the
// tray menu, pop-up menus and the slides dialog all send these numbers to the main window's
// dispatcher (CBackdriftDlg::OnCommand).
namespace Cmd {

inline constexpr int OK = 1;     // Enter
inline constexpr int Cancel = 2; // Escape, close
inline constexpr int AboutSystemMenu = 16;

// The system menu's numbers 16..31 all open the about box.
inline constexpr int AboutSystemMenuLast = 31;

inline constexpr int ConfigSchedule = 32715;
inline constexpr int ConfigSlides = 32720;
inline constexpr int ConfigStyle = 32725;
inline constexpr int Back = 32730;
inline constexpr int Last = 32735;
inline constexpr int Next = 32740;
inline constexpr int First = 32745;
inline constexpr int Pause = 32750;
inline constexpr int Configure = 32760;
inline constexpr int ShowMainWindow = 32765;
inline constexpr int Shutdown = 32770;
inline constexpr int Slides = 32775;
inline constexpr int About = 32710;
inline constexpr int FolderManager = 32840;
inline constexpr int SlideDirectionForward = 32842;
inline constexpr int SlideDirectionRandom = 32844;
inline constexpr int SlideDirectionReverse = 32845;
inline constexpr int Help = 57670;

// The slides dialog's own menu items (its buttons use the Ctrl numbers below).
inline constexpr int SlidesRemoveAll = 32780;
inline constexpr int StyleAutoFit = 32795;
inline constexpr int StyleFullBleed = 32815;
inline constexpr int StyleCenter = 32805;
inline constexpr int StyleAlign = 32790;
inline constexpr int StyleTile = 32830;
inline constexpr int StyleRandomPosition = 32820;
inline constexpr int StyleStretch = 32825;
inline constexpr int StyleDefault = 32810;
inline constexpr int SlidesImport = 32847;
inline constexpr int SlidesExport = 32849;

// Beside the tray menu's Next: back through the slides shown.
inline constexpr int Previous = 32851;
// The picture on the screen (the primary monitor's slide).
inline constexpr int OpenPicture = 32853;
inline constexpr int ShowInFolder = 32855;
inline constexpr int CopyToFavorites = 32857;
inline constexpr int MoveToTrash = 32859;
inline constexpr int RemoveFromList = 32861;
// The slides dialog's selected row's picture.
inline constexpr int SlidesOpenPicture = 32863;
inline constexpr int SlidesShowInFolder = 32865;

} // namespace Cmd

// Control numbers the code looks up in skins and dialogs.
namespace Ctrl {
inline constexpr int SlideInfoPanel = 1200;
inline constexpr int AboutPanel = 1185;
inline constexpr int SlidesList = 1150;
inline constexpr int SlidesAdd = 1040;
inline constexpr int SlidesDown = 1045;
inline constexpr int SlidesRemove = 1050;
inline constexpr int SlidesUp = 1055;
} // namespace Ctrl

// The main window's private messages, which are queued calls here (the wizard's finish and cancel,
// the slides dialog's "go to slide"); their numbers are kept for the record.
namespace Msg {
inline constexpr int WizardFinish = 0x0400 + 100; // 1124
inline constexpr int WizardCancel = 0x0400 + 101; // 1125
inline constexpr int SlideCommand = 0x0400 + 102; // 1126
} // namespace Msg

// The program's own icons (src/ui/AppIcons.h).
namespace Icon {
inline constexpr int App = 200;    // title bars, the tray while the slide show runs, the about box
inline constexpr int Paused = 210; // the tray while the slide show is paused
} // namespace Icon

/*
 * Keeps the program's texts in one constant table of number and text pairs and hands them out by
 * number. Callers name a text through a constant from the header's Str namespace; LoadString
 * searches the table and converts the row's UTF-8 bytes into a fresh QString. Placeholders come
 * back unfilled, so whoever shows the text puts the values in. The table is fixed at compile time
 * and nothing here writes to it, so lookups need no setup and no locking.
 */
#include "core/Strings.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// Two kinds of placeholder live side by side, and the code that fills a text must match its row:
// %1, %2 and %3 suit QString::arg, while %d, %s and %u follow printf. Changing a marker here
// therefore means changing the code that fills it. Rows are in no numeric order (225 is followed
// by 2501), and some texts occur under two numbers, such as "Center" for 290 and 370, so a text
// cannot be turned back into its number. A new constant in the header needs a row here, or its
// lookup finds nothing.
constexpr std::pair<int, const char*> kStrings[] = {
    {Str::AboutMenu, "About Backdrift..."},
    {Str::NextItem, "Next"},
    {Str::PreviousItem, "Previous"},
    {Str::PauseItem, "Pause"},
    {Str::ResumeItem, "Resume"},
    {Str::CurrentPictureMenu, "Current Picture"},
    {Str::OpenPictureItem, "Open Picture"},
    {Str::ShowInFolderItem, "Show in Folder"},
    {Str::CopyToFavoritesItem, "Copy to Favorites"},
    {Str::MoveToTrashItem, "Move to Trash"},
    {Str::RemoveFromListItem, "Remove from List"},
    {Str::TrashCaption, "Move to Trash"},
    {Str::TrashPrompt, "Move \"%1\" to the trash?\n\nIt is in %2. Its slide is removed from the list."},
    {Str::NoPictureShown, "There is no picture to act on: the slide list is empty."},
    {Str::FavoriteNotCopied, "\"%1\" could not be copied to the favorites folder %2: %3."},
    {Str::PictureNotTrashed, "\"%1\" could not be moved to the trash: %2."},
    {Str::PictureActionCaption, "Backdrift"},
    {Str::SlideNotRemoved, "The slide could not be removed from the list (%1)."},
    {Str::BuildLine, "Build: %s"},
    {Str::WebAddress, "https://backdrift.io/"},
    {Str::AppTitle, "Backdrift"},
    {Str::ProductNotice, "Backdrift changes your desktop wallpaper from your own picture folders."},
    {Str::ErrorCaption, "Backdrift Error"},
    {Str::ErrorRemoving, "Error %u removing %s"},
    {Str::UninstallCaption, "Backdrift Uninstall Option"},
    {Str::UninstallPrompt,
        "Remove user preferences? This will remove the user's log files, \npreferences, and slides database."},
    {Str::OverwritePrompt,
        "Your list contains %d items. Would you like to remove these before \nadding new items? Click 'Yes' to "
        "remove, 'No' to add to the list, or 'Cancel' to abort."},
    {Str::OverwriteCaption, "Remove Existing Items?"},
    {Str::StartCaption, "Start"},
    {Str::CancelCaption, "Cancel"},
    {Str::OkCaption, "&OK"},
    {Str::SelectFolderTitle, "Select a folder where your images are located."},
    {Str::FinishSubtitle, "Click Finish to complete the configuration."},
    {Str::FinishTitle, "You have  successfully configured Backdrift"},
    {Str::FoldersSubtitle,
        "Select the folders containing the image files. The folders are searched for Supported files that will be "
        "added to your slides list."},
    {Str::FoldersTitle, "Select Image Files Location"},
    {Str::IntroSubtitle,
        "You select the location of your image files you want to use as wallpaper for your desktop, and specify "
        "when the slides change.\n\nClick Next to continue. "},
    {Str::IntroTitle, "This wizard will guide you in configuring Backdrift"},
    {Str::ScheduleSubtitle,
        "For example you can choose to make the slide change every 10 seconds, every 4 minutes, when you log in "
        "etc. To create complex schedules, select Task Scheduler (a systemd timer). "},
    {Str::ScheduleTitle, "Specify how often the slides change"},
    {Str::LayoutSubtitle, "Select the default layout preferences applied on images"},
    {Str::LayoutTitle, "Select Image Style"},
    {Str::NameBottom, "Bottom"},
    {Str::NameCenter, "Center"},
    {Str::NameLeft, "Left"},
    {Str::NameRight, "Right"},
    {Str::NameTop, "Top"},
    {Str::NameStretch, "Stretch"},
    {Str::NameAlign, "Align"},
    {Str::NameAutoFit, "Auto Fit"},
    {Str::NameFullBleed, "Full Bleed"},
    {Str::NameRandom, "Random"},
    {Str::NameTile, "Tile"},
    {Str::NoFolderSelected, "No image source folder selected. Select a folder where your image files are located"},
    {Str::ImageSourceCaption, "Image Source"},
    {Str::FolderNotStorable,
        "The folder \"%1\" cannot be added: its name holds \"|\" or a line break, which the folder list cannot "
        "store.\n\nRename the folder or choose another one."},
    {Str::FolderListNotSaved, "The folder list could not be saved to %1."},
    {Str::FolderManagerItem, "Folder Manager..."},
    {Str::AddItem, "Add..."},
    {Str::ImageFilesFilter, "Image Files (%s)"},
    {Str::SelectImageFiles, "Select Image Files"},
    {Str::ForwardItem, "Forward"},
    {Str::ImportItem, "Import..."},
    {Str::ExportItem, "Export..."},
    {Str::TextFileFilter, "Text File (%s)"},
    {Str::SelectTextFile, "Select Text File"},
    {Str::NameDefault, "Default"},
    {Str::RemoveItem, "Remove"},
    {Str::RemoveAllItem, "Remove All"},
    {Str::NameCenterStyle, "Center"},
    {Str::ReverseItem, "Reverse"},
    {Str::RandomItem, "Random"},
    {Str::DirectionMenu, "Direction"},
    {Str::LayoutMenu, "Layout"},
};

} // namespace

QString LoadString(int id)
{
    // A plain scan from the top, because the rows are not sorted by number and a binary search
    // would miss entries. If a number stood in two rows, the first would win.
    const auto it
        = std::find_if(std::begin(kStrings), std::end(kStrings), [id](const auto& s) { return s.first == id; });
    // The end test must come before the row is read. For example 2503 stops at the "Pause" row and
    // yields that text, while 0 matches no row and yields a null QString, for which isEmpty() is
    // true.
    return it == std::end(kStrings) ? QString() : QString::fromUtf8(it->second);
}

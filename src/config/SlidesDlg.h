#pragma once

#include "config/ConfigWindows.h"
#include "ui/SkinDialog.h"
#include "ui/SkinDialogReader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class CIniFile;
class CListCtrlSlides;
class CSlideListEdits;
class CSlideListModel;
class ICommandTarget;
class ISkinFolders;
class ISlideGoTo;
class QMenu;
struct SlideListChange;

// What the slides dialog works with: the slide list and its edits, the settings (the image
// filter, the slide direction), the skin it is drawn from, the main window's commands for the
// numbers it has no handler of its own for, and "go to slide" for an activated row.
struct SlidesDialogLinks
{
    CSlideListEdits& slides;
    const CIniFile& ini;
    const ISkinFolders& skin;
    ICommandTarget& commands;
    ISlideGoTo& goTo;
};

// The desktop's file choosers as the slides dialog uses them; tests answer in place of a person.
struct SlidesFileChoosers
{
    // Several existing files, in the chooser's order; empty when cancelled.
    std::function<QStringList(QWidget* owner, const QString& title, const QString& filter)> openFiles;
    // One existing file; empty when cancelled.
    std::function<QString(QWidget* owner, const QString& title, const QString& filter)> openFile;
    // A file to write (the chooser asks before overwriting); empty when cancelled.
    std::function<QString(QWidget* owner, const QString& title, const QString& filter, const QString& name)> saveFile;

    static SlidesFileChoosers Desktop();
};

// The slides dialog: the slide list in a virtual list, and the edits of it (remove, remove all,
// move up and down, style, add, import, export). Every edit goes to the slide list's edits, which
// store it at once; the list follows their announcement, whoever made the edit. Closing only hides
// the window. Activating a row makes that slide the wallpaper. Created once by the configuration
// windows and shown again without reading the list again.
class CSlidesDlg : public CSkinDialog, public ISlidesDialogHook
{
    Q_OBJECT
public:
    explicit CSlidesDlg(SlidesDialogLinks links);
    ~CSlidesDlg() override;

    // Skins the window, sets up the list and fills it.
    void OnInitDialog();
    void OnCommand(int id);

    // "Your list contains N items..." with Yes, No and Cancel; the answer (MessageBox ids).
    int PromptOverWriteXItems(int count);
    // Clears the selection mark's row, then selects (or deselects) rows first .. first + count - 1.
    void SelectItems(int first, int count, bool select);
    std::vector<int> GetSelectedItems() const;
    QByteArray GetSlideStyle(int position) const;

    // The menu of a mouse request inside the list (null outside it); the caller runs it.
    std::unique_ptr<QMenu> CreateContextMenu(QPoint globalPos);

    CListCtrlSlides* List() const { return m_list; }
    void SetFileChoosers(SlidesFileChoosers choosers) { m_choosers = std::move(choosers); }

    // ISlidesDialogHook
    bool Exists() const override { return true; }
    int ItemCount() const override;
    void SetEnabled(bool enabled) override { setEnabled(enabled); }

    // Reads the slide list again where it was changed elsewhere (every view then follows), and
    // shows it.
    void UpdateList();
    // Selects the rows from `first` to the end of the list.
    void SelectItemsFrom(int first);

protected:
    void keyPressEvent(class QKeyEvent* event) override;
    void closeEvent(class QCloseEvent* event) override;

private:
    void SetColumnWidths();
    // The list shows the rows of the slide list's copy as they are now.
    void ShowRows();
    void OnSlideListChanged(const SlideListChange& change);
    void OnOK();
    void OnContextMenu(QPoint globalPos);
    void OnActivated(int position);
    void RemoveSelected();
    void RemoveAll();
    void MoveSlide(int direction);
    void SetSlideStyle(const QByteArray& style);
    void AddFiles();
    void ImportFile();
    void ExportFile();
    // The marked row's picture in the image viewer (`open`), or selected in its folder.
    void ShowMarkedPicture(bool open);
    void SelectPositions(const std::vector<int>& positions);

    SlidesDialogLinks m_links;
    QString m_imageFilter;
    CSkinDialogReader m_skin;
    CListCtrlSlides* m_list = nullptr;
    CSlideListModel* m_model = nullptr;
    SlidesFileChoosers m_choosers;
};

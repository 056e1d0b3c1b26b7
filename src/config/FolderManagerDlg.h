#pragma once

#include "config/WizardPage.h"
#include "config/WizardValues.h"

#include <functional>
#include <vector>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The image source page: the folders whose pictures become slides, each with its "Folder" and
// "Subfolders" switches, kept in the location file.
class CFolderManagerDlg : public CWizardPage
{
    Q_OBJECT
public:
    // Asks for a folder; an empty text when none was chosen.
    using FolderChooser = std::function<QString(QWidget* owner, const QString& title)>;

    explicit CFolderManagerDlg(QWidget* owner);
    ~CFolderManagerDlg() override;

    // Fills the list from the location file (a missing file gives an empty list).
    bool Load(const QString& locationFile);
    // The rows as the list shows them now.
    std::vector<FolderRow> Rows() const;
    // Writes the rows to the location file (atomically); false when it cannot be written.
    bool WriteLocationFile(const QString& path) const;

    // "+": a folder chosen with the folder chooser becomes a row with both switches set.
    void OnAddFolder();
    // "-": removes the first selected row.
    void OnRemoveFolder();
    // "&Apply": writes the rows to the location file loaded last, now.
    bool OnApply();
    // Next goes on only when at least one folder is enabled.
    void OnNext() override;

    // The desktop's folder chooser by default; a unit test stands in for the person with its own.
    void SetFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

    QTreeWidget* FolderList() const { return m_list; }

    static constexpr int ListId = 1145;
    static constexpr int AddId = 1000;
    static constexpr int RemoveId = 1030;
    static constexpr int ApplyId = 1006;

private:
    void BuildList();
    void AddButtons();
    void AppendRow(const FolderRow& row);
    void OnCheckboxChanged(QTreeWidgetItem* item, int column);

    QTreeWidget* m_list = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_apply = nullptr;
    QString m_locationFile;
    FolderChooser m_chooseFolder;
};

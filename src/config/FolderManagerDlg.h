#pragma once

#include "WizardPage.h"
#include "WizardValues.h"

#include <vector>

// The image source page: the folders whose pictures become slides, each with its "Folder" and
// "Subfolders" switches, kept in the location file.
class CFolderManagerDlg : public CWizardPage
{
    Q_OBJECT
public:
    explicit CFolderManagerDlg(QWidget* owner);

    // Fills the list from the location file (a missing file gives an empty list).
    bool Load(const QString& locationFile);
    // The rows as the list shows them now.
    std::vector<FolderRow> Rows() const;
    // Writes the rows to the location file (atomically); false when it cannot be written.
    bool WriteLocationFile(const QString& path) const;

private:
    std::vector<FolderRow> m_rows;
};

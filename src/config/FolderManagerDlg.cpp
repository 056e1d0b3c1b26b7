#include "FolderManagerDlg.h"

#include "Strings.h"

CFolderManagerDlg::CFolderManagerDlg(QWidget* owner)
    : CWizardPage(owner, Str::FoldersTitle, Str::FoldersSubtitle)
{
    Wizard().SetLonePageCaption(LoadString(Str::StartCaption));
}

bool CFolderManagerDlg::Load(const QString& /*locationFile*/)
{
    return false;
}

std::vector<FolderRow> CFolderManagerDlg::Rows() const
{
    return m_rows;
}

bool CFolderManagerDlg::WriteLocationFile(const QString& /*path*/) const
{
    return false;
}

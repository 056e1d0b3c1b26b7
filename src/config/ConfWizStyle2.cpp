#include "ConfWizStyle2.h"

#include "Strings.h"

CConfWizStyle2::CConfWizStyle2(QWidget* owner)
    : CWizardPage(owner, Str::LayoutTitle, Str::LayoutSubtitle)
{
}

void CConfWizStyle2::Fill(const LayoutChoice& values)
{
    m_stored = values;
}

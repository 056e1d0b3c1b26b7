#pragma once

#include "WizardPage.h"
#include "WizardValues.h"

// The layout page: the default layout style, the alignment of the Align style and the rule for
// small pictures. The values are stored when the page is left with Next.
class CConfWizStyle2 : public CWizardPage
{
    Q_OBJECT
public:
    explicit CConfWizStyle2(QWidget* owner);

    // Sets the controls from the settings' values.
    void Fill(const LayoutChoice& values);
    // The values stored by the last Next (the values filled in before that).
    LayoutChoice Stored() const { return m_stored; }

private:
    LayoutChoice m_stored;
};

#pragma once

#include "config/WizardPage.h"

// The wizard's first page: what the wizard does. It has no Back.
class CConfWizIntro : public CWizardPage
{
    Q_OBJECT
public:
    explicit CConfWizIntro(QWidget* owner);

    void OnBack() override { }
};

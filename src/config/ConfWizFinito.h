#pragma once

#include "config/WizardPage.h"

// The wizard's last page: Finish hands the choices to the main window.
class CConfWizFinito : public CWizardPage
{
    Q_OBJECT
public:
    explicit CConfWizFinito(QWidget* owner);
};

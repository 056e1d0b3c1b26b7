/*
 * Sets up the opening page with its texts and hides the inherited Back button.
 */
#include "config/ConfWizIntro.h"

#include "core/Strings.h"

#include <QPushButton>

CConfWizIntro::CConfWizIntro(QWidget* owner)
    : CWizardPage(owner, Str::IntroTitle, Str::IntroSubtitle)
{
    setAccessibleDescription(QStringLiteral("Introduction"));
    BackButton()->hide();
}

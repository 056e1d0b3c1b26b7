/*
 * Sets up the closing page with its texts and relabels the inherited Next button.
 */
#include "config/ConfWizFinito.h"

#include "core/Strings.h"

#include <QPushButton>

CConfWizFinito::CConfWizFinito(QWidget* owner)
    : CWizardPage(owner, Str::FinishTitle, Str::FinishSubtitle)
{
    setAccessibleDescription(QStringLiteral("Finish"));
    NextButton()->setText(tr("&Finish"));
}

#include "ConfWizSchedule.h"

#include "Strings.h"

CConfWizSchedule::CConfWizSchedule(QWidget* owner)
    : CWizardPage(owner, Str::ScheduleTitle, Str::ScheduleSubtitle)
{
}

void CConfWizSchedule::Fill(const ScheduleChoice& values)
{
    m_stored = values;
}

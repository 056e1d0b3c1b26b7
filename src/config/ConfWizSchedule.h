#pragma once

#include "WizardPage.h"
#include "WizardValues.h"

// The schedule page: when the slide changes. Leaving it with Next also creates, edits or removes
// the scheduled job (the systemd timer) to match the chosen type.
class CConfWizSchedule : public CWizardPage
{
    Q_OBJECT
public:
    explicit CConfWizSchedule(QWidget* owner);

    // Sets the controls from the settings' values.
    void Fill(const ScheduleChoice& values);
    // The values stored by the last Next or Back (the values filled in before that).
    ScheduleChoice Stored() const { return m_stored; }

private:
    ScheduleChoice m_stored;
};

#pragma once

#include "config/WizardPage.h"
#include "config/WizardValues.h"

class QComboBox;
class QLineEdit;
class IntervalSpinBox;

// The schedule page: when the slide changes. Leaving it with Next also creates, edits or removes
// the scheduled job (the systemd timer) to match the chosen type.
class CConfWizSchedule : public CWizardPage
{
    Q_OBJECT
public:
    explicit CConfWizSchedule(QWidget* owner);
    ~CConfWizSchedule() override;

    // The types the list offers, ";"-separated ("Seconds;Minutes;...;Task Scheduler" unless set);
    // set before Fill, which selects among them.
    void SetTypeList(const QString& types);
    // Sets the controls from the settings' values: the first type that begins with the stored one
    // (any letter case), else the first type; the interval as it is.
    void Fill(const ScheduleChoice& values);
    // The values stored by the last Next or Back (the values filled in before that).
    ScheduleChoice Stored() const { return m_stored; }

    // Both store what the controls show; Next then applies the type to the scheduled job.
    void OnNext() override;
    void OnBack() override;

    static constexpr int EveryLabelId = 1195;
    static constexpr int IntervalId = 1125;
    static constexpr int SpinId = 1180;
    static constexpr int TypeId = 1105;

private:
    void store();

    ScheduleChoice m_stored;
    QComboBox* m_type = nullptr;
    IntervalSpinBox* m_spin = nullptr;
    QLineEdit* m_interval = nullptr;
};

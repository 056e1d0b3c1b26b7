/*
 * Lets a person choose how often the slide changes, as a number and a type, and matches the
 * scheduled job to that type. Values enter through Fill, which selects among the types already in
 * the list, and leave through Stored once Next or Back has copied the controls into m_stored. The
 * number lives only as text in the spin box's edit, which the arrows, the accessibility properties
 * and the page all work from. Next applies the job at once, while the settings are written later
 * by CConfigWindows.
 */
#include "config/ConfWizSchedule.h"

#include "base/Log.h"
#include "config/WizardRules.h"
#include "core/Strings.h"
#include "engine/Schedule.h"
#include "engine/TaskSchedule.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

// The interval: an edit that takes digits only, with arrows that step between 1 and 999. A number
// typed beyond that range stays as typed (a QSpinBox would clamp it).
class IntervalSpinBox : public QAbstractSpinBox
{
    Q_OBJECT
    // Read by the accessibility bridge: a screen reader reads and sets the number through these.
    Q_PROPERTY(int value READ Value WRITE SetValue USER true)
    Q_PROPERTY(int minimum READ Minimum CONSTANT)
    Q_PROPERTY(int maximum READ Maximum CONSTANT)

public:
    explicit IntervalSpinBox(QWidget* parent)
        : QAbstractSpinBox(parent)
    {
        setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
        setAlignment(Qt::AlignRight);
    }
    QLineEdit* Edit() const { return lineEdit(); }
    int Value() const { return WizardRules::ParseInterval(text()); }
    // As a person would type it: digits only.
    void SetValue(int value) { lineEdit()->setText(QString::number(std::max(0, value))); }
    static int Minimum() { return WizardRules::IntervalMin; }
    static int Maximum() { return WizardRules::IntervalMax; }

    void stepBy(int steps) override
    {
        // Steps from the text as typed, since no separate number is kept that could differ from
        // it.
        lineEdit()->setText(QString::number(WizardRules::StepInterval(text(), steps)));
        lineEdit()->selectAll();
    }
    QValidator::State validate(QString& input, int&) const override
    {
        // An empty text is Acceptable, as all_of is true over nothing, so the field can be cleared
        // while typing; "12a" and "-5" are refused. The range is not checked here.
        const bool digits = std::all_of(input.begin(), input.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        return digits ? QValidator::Acceptable : QValidator::Invalid;
    }
    QSize sizeHint() const override
    {
        QSize hint = QAbstractSpinBox::sizeHint();
        hint.rwidth() += fontMetrics().horizontalAdvance(QStringLiteral("0000"));
        return hint;
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    StepEnabled stepEnabled() const override
    {
        // The bounds are tested one by one, so a number outside the range can only be stepped
        // back: 1500 leaves just the down arrow enabled, 0 just the up arrow.
        const int value = WizardRules::ParseInterval(text());
        StepEnabled enabled = StepNone;
        if (value < WizardRules::IntervalMax)
            enabled |= StepUpEnabled;
        if (value > WizardRules::IntervalMin)
            enabled |= StepDownEnabled;
        return enabled;
    }
};

CConfWizSchedule::CConfWizSchedule(QWidget* owner)
    : CWizardPage(owner, Str::ScheduleTitle, Str::ScheduleSubtitle)
{
    QWidget* body = Body();
    // The pages of one wizard share a width, wide enough for the header texts in a few lines.
    body->setMinimumWidth(body->fontMetrics().averageCharWidth() * WizardRules::PageBodyChars);
    m_spin = new IntervalSpinBox(body);
    m_spin->setObjectName(QString::number(SpinId));
    m_spin->setAccessibleName(tr("Interval"));
    // Borrowed from the spin box, which owns it: setting its text in Fill sets the spin box's
    // number too.
    m_interval = m_spin->Edit();
    m_interval->setObjectName(QString::number(IntervalId));
    m_interval->setAccessibleName(tr("Interval"));

    m_type = new QComboBox(body);
    m_type->setObjectName(QString::number(TypeId));
    m_type->setAccessibleName(tr("Schedule type"));
    SetTypeList(QString::fromLatin1(Schedule::TypeList));

    auto* every = new QLabel(tr("Every:"), body);
    every->setObjectName(QString::number(EveryLabelId));
    every->setBuddy(m_spin);

    auto* row = new QHBoxLayout;
    row->addWidget(m_spin);
    row->addWidget(m_type);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(every);
    layout->addLayout(row);
    layout->addStretch(2);
}

CConfWizSchedule::~CConfWizSchedule() = default;

void CConfWizSchedule::SetTypeList(const QString& types)
{
    m_type->clear();
    // Adding to the emptied list selects its first entry. split keeps empty parts, so a trailing
    // ";" would add a blank type.
    m_type->addItems(types.split(QLatin1Char(';')));
}

void CConfWizSchedule::Fill(const ScheduleChoice& values)
{
    LOG_TRACE();
    m_stored = values;
    // Read back from the list, so the index found fits whatever SetTypeList put there.
    QStringList types;
    for (int i = 0; i < m_type->count(); ++i)
        types.append(m_type->itemText(i));
    m_type->setCurrentIndex(WizardRules::ScheduleTypeIndex(types, values.type));
    m_interval->setText(QString::number(values.interval));
}

void CConfWizSchedule::store()
{
    m_stored.type = m_type->currentText();
    m_stored.interval = WizardRules::ParseInterval(m_interval->text());
}

void CConfWizSchedule::OnNext()
{
    LOG_TRACE();
    // Must come first: the job is made from m_stored.type.
    store();
    // The job follows the type now, before the wizard is finished: cancelling later keeps it.
    ApplyScheduleJob(m_stored.type);
    Wizard().OnWizFinish();
}

void CConfWizSchedule::OnBack()
{
    LOG_TRACE();
    // Keeps the edits for Stored, but leaves the scheduled job alone.
    store();
    Wizard().OnWizBack();
}

#include "ConfWizSchedule.moc"

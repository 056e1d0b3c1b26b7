/*
 * Builds the page that sets how a picture is laid out, and carries its values between a
 * LayoutChoice and the controls. The three lists show display names, but their choices are read
 * back by position in the keyword lists of WizardRules, so both must keep the same order. Fill
 * copies the values in and Next copies the controls out to m_stored, which Stored returns; Back
 * leaves m_stored as it was. Whenever the layout changes, applyAlignmentRule shows or hides the
 * alignment controls, which keep their selections while hidden.
 */
#include "config/ConfWizStyle2.h"

#include "base/Log.h"
#include "config/WizardRules.h"
#include "core/Strings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Adds one item per keyword in the order given, which lets KeywordAt turn an index back into a
// keyword. The parent owns the list, and id becomes its object name.
QComboBox* MakeKeywordList(QWidget* parent, int id, const QString& accessibleName, const QStringList& keywords)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::number(id));
    list->setAccessibleName(accessibleName);
    for (const QString& keyword : keywords)
        list->addItem(WizardRules::KeywordDisplayName(keyword), keyword);
    // A hidden list keeps its room, so the page does not jump when Align is chosen.
    QSizePolicy policy = list->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    list->setSizePolicy(policy);
    return list;
}

// The buddy must exist already, so the constructor makes each control before its label. An id of 0
// leaves the label without an object name.
QLabel* MakeLabel(QWidget* parent, const QString& text, QWidget* buddy, int id = 0)
{
    auto* label = new QLabel(text, parent);
    if (id != 0)
        label->setObjectName(QString::number(id));
    label->setBuddy(buddy);
    label->setWordWrap(true);
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    return label;
}

// Gives an empty string when nothing is selected (index -1) or the index lies past the keywords.
// keywords must be the list the combo box was filled from.
QString KeywordAt(const QComboBox* list, const QStringList& keywords)
{
    const int index = list->currentIndex();
    return index >= 0 && index < keywords.size() ? keywords[index] : QString();
}

} // namespace

CConfWizStyle2::CConfWizStyle2(QWidget* owner)
    : CWizardPage(owner, Str::LayoutTitle, Str::LayoutSubtitle)
{
    QWidget* body = Body();
    // The pages of one wizard share a width, wide enough for the header texts in a few lines.
    body->setMinimumWidth(body->fontMetrics().averageCharWidth() * WizardRules::PageBodyChars);
    m_layout = MakeKeywordList(body, LayoutId, tr("Layout"), WizardRules::LayoutKeywords());
    m_horizontal = MakeKeywordList(body, HorizontalId, tr("Horizontal Alignment"), WizardRules::HorizontalKeywords());
    m_vertical = MakeKeywordList(body, VerticalId, tr("Vertical Alignment"), WizardRules::VerticalKeywords());
    m_horizontalLabel = MakeLabel(body, tr("Horizontal Alignment:"), m_horizontal, HorizontalLabelId);
    m_verticalLabel = MakeLabel(body, tr("Vertical Alignment:"), m_vertical, VerticalLabelId);

    auto* lists = new QGridLayout;
    lists->addWidget(MakeLabel(body, tr("Layout:"), m_layout), 0, 0);
    lists->addWidget(m_layout, 1, 0);
    lists->addWidget(m_horizontalLabel, 0, 1);
    lists->addWidget(m_horizontal, 1, 1);
    lists->addWidget(m_verticalLabel, 0, 2);
    lists->addWidget(m_vertical, 1, 2);
    lists->setHorizontalSpacing(16);
    for (int column = 0; column < 3; ++column)
        lists->setColumnStretch(column, 1);

    m_threshold = new QLineEdit(body);
    m_threshold->setObjectName(QString::number(ThresholdId));
    m_threshold->setAccessibleName(tr("Threshold"));
    // Room for seven characters plus 12 pixels; only the width is bounded, not the number typed.
    m_threshold->setMaximumWidth(m_threshold->fontMetrics().horizontalAdvance(QStringLiteral("-999999")) + 12);
    auto* thresholdRow = new QHBoxLayout;
    thresholdRow->addWidget(MakeLabel(body, tr("Apply the following if the image width is less than"), m_threshold), 1);
    thresholdRow->addWidget(m_threshold);
    thresholdRow->addWidget(MakeLabel(body, tr("pixels:"), m_threshold));

    m_tile = new QRadioButton(tr("Tile the image"), body);
    m_tile->setObjectName(QString::number(TileId));
    m_random = new QRadioButton(tr("Position the image randomly"), body);
    m_random->setObjectName(QString::number(RandomId));
    m_smallImageGroup = new QButtonGroup(this);
    m_smallImageGroup->addButton(m_tile);
    m_smallImageGroup->addButton(m_random);

    m_lockScreen = new QCheckBox(tr("Use the slide for the lock screen too"), body);
    m_lockScreen->setObjectName(QString::number(LockScreenId));

    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(lists);
    layout->addSpacing(10);
    layout->addLayout(thresholdRow);
    layout->addWidget(m_tile);
    layout->addWidget(m_random);
    layout->addSpacing(10);
    layout->addWidget(m_lockScreen);
    layout->addStretch(1);

    // Connected once the lists and labels exist, because the rule touches all of them. The direct
    // call that follows sets the starting state, as no index change has reached the rule yet.
    connect(m_layout, &QComboBox::currentIndexChanged, this, [this] { applyAlignmentRule(); });
    applyAlignmentRule();
}

void CConfWizStyle2::Fill(const LayoutChoice& values)
{
    LOG_TRACE();
    m_stored = values;
    using namespace WizardRules;
    m_layout->setCurrentIndex(KeywordIndex(LayoutKeywords(), values.layout, QLatin1String(DefaultLayout)));
    m_horizontal->setCurrentIndex(
        KeywordIndex(HorizontalKeywords(), values.horizontal, QLatin1String(DefaultHorizontal)));
    m_vertical->setCurrentIndex(KeywordIndex(VerticalKeywords(), values.vertical, QLatin1String(DefaultVertical)));

    // Each button from its own flag: both or neither may be set, which an exclusive group forbids.
    m_smallImageGroup->setExclusive(false);
    m_tile->setChecked(values.tileSmall);
    m_random->setChecked(values.randomPosition);
    // Turning exclusivity on again leaves both states as set; it governs the clicks that follow.
    m_smallImageGroup->setExclusive(true);

    m_threshold->setText(QString::number(values.threshold));
    m_lockScreen->setChecked(values.lockScreenToo);
    // Called directly, since currentIndexChanged is not emitted when the filled-in layout was
    // already selected.
    applyAlignmentRule();
}

void CConfWizStyle2::SetLockScreenAvailable(bool available)
{
    // OnNext reads the box even when it is disabled, so the filled-in value passes through
    // unchanged.
    m_lockScreen->setEnabled(available);
    m_lockScreen->setToolTip(available ? QString()
                                       : tr("This desktop has no lock-screen picture of its own that Backdrift can "
                                            "set, so the lock screen stays as it is."));
}

void CConfWizStyle2::applyAlignmentRule()
{
    // Compares the keyword, not the display name, so the wording shown can change without breaking
    // the rule.
    const bool align = KeywordAt(m_layout, WizardRules::LayoutKeywords()) == QLatin1String(WizardRules::AlignLayout);
    for (QWidget* widget : {static_cast<QWidget*>(m_horizontal), static_cast<QWidget*>(m_vertical),
             static_cast<QWidget*>(m_horizontalLabel), static_cast<QWidget*>(m_verticalLabel)})
        widget->setVisible(align);
}

void CConfWizStyle2::OnNext()
{
    LOG_TRACE();
    // The hidden alignment lists are stored too, whatever the layout.
    m_stored.layout = KeywordAt(m_layout, WizardRules::LayoutKeywords());
    m_stored.horizontal = KeywordAt(m_horizontal, WizardRules::HorizontalKeywords());
    m_stored.vertical = KeywordAt(m_vertical, WizardRules::VerticalKeywords());
    // Both flags may be false, or both true when Fill set them so and neither button was clicked
    // since.
    m_stored.tileSmall = m_tile->isChecked();
    // The edit has no validator, so ParseThreshold gets the text just as typed.
    m_stored.threshold = WizardRules::ParseThreshold(m_threshold->text());
    m_stored.randomPosition = m_random->isChecked();
    m_stored.lockScreenToo = m_lockScreen->isChecked();
    Wizard().OnWizFinish();
}

void CConfWizStyle2::OnBack()
{
    LOG_TRACE();
    // m_stored keeps the values of the last Fill or Next; later changes stay in the controls but
    // are not stored.
    Wizard().OnWizBack();
}

#pragma once

#include "config/WizardPage.h"
#include "config/WizardValues.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// The layout page: the default layout style, the alignment of the Align style, the rule for small
// pictures and whether the lock screen shows the slide too. The values are stored when the page is
// left with Next.
class CConfWizStyle2 : public CWizardPage
{
    Q_OBJECT
public:
    explicit CConfWizStyle2(QWidget* owner);

    // Sets the controls from the settings' values.
    void Fill(const LayoutChoice& values);
    // Where the desktop keeps no lock-screen picture of its own, the lock-screen check box is
    // disabled (keeping the value filled in) and its tooltip says why.
    void SetLockScreenAvailable(bool available);
    // The values stored by the last Next (the values filled in before that).
    LayoutChoice Stored() const { return m_stored; }

    // Next stores what the controls show, then goes on; Back goes back and stores nothing.
    void OnNext() override;
    void OnBack() override;

    static constexpr int LayoutId = 1095;
    static constexpr int HorizontalId = 1100;
    static constexpr int VerticalId = 1110;
    static constexpr int ThresholdId = 1130;
    static constexpr int TileId = 1175;
    static constexpr int RandomId = 1170;
    static constexpr int HorizontalLabelId = 1190;
    static constexpr int VerticalLabelId = 1205;
    static constexpr int LockScreenId = 1220;

private:
    // The alignment lists and their labels are shown only while Align is the layout.
    void applyAlignmentRule();

    LayoutChoice m_stored;
    QComboBox* m_layout = nullptr;
    QComboBox* m_horizontal = nullptr;
    QComboBox* m_vertical = nullptr;
    QLabel* m_horizontalLabel = nullptr;
    QLabel* m_verticalLabel = nullptr;
    QLineEdit* m_threshold = nullptr;
    QRadioButton* m_tile = nullptr;
    QRadioButton* m_random = nullptr;
    QButtonGroup* m_smallImageGroup = nullptr;
    QCheckBox* m_lockScreen = nullptr;
};

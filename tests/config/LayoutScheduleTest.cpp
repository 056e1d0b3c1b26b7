/*
 * Tests the wizard's layout and schedule pages, from the plain rules up to the real controls. The
 * rules are checked as functions over tables of cases. The page tests share one path: Fill puts
 * values into the controls, clicks and keys change them, Next or Back is clicked, and Stored is
 * compared with what should have been kept. The schedule tests also look at the job's unit files
 * on disk. There a function answers in place of the job's editor, so the fixture clears old units
 * and installs that function before a test, and takes it out afterwards.
 */
#include "config/ConfWizSchedule.h"
#include "config/ConfWizStyle2.h"
#include "config/WizardRules.h"
#include "core/IniFile.h"
#include "engine/TaskSchedule.h"
#include "tests/common/TestEnvironment.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

// GoogleTest finds this through the namespace of QString, so it stands outside the unnamed
// namespace. Without it a QString, which has begin and end, would be printed as a list of separate
// characters.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Makes the one QApplication on the first call and hands out the same one after that. QApplication
// keeps references to argc and argv for as long as it lives, so they are static too. The object is
// not deleted, so no destructor runs for it at exit.
QApplication& TestApp()
{
    static int argc = 1;
    static char name[] = "test_config_pages";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Finds a control by its id, which is its object name in decimal. The type has to match as well:
// asking for a QLineEdit under the id of a combo box gives null, while QWidget accepts any
// control. EXPECT_NE is used because ASSERT_NE cannot stand in a function that returns a value.
template <typename T> T* Control(QWidget& page, int id)
{
    T* control = page.findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
}

// A click on the button's indicator, where a person clicks (a radio button stretched across the page
// does not take clicks beyond its text).
void ClickRadio(QRadioButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

QStringList Items(const QComboBox* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

// A settings file nobody has written yet.
class FreshSettings
{
public:
    FreshSettings() { m_ini.Init(m_dir.path() + QStringLiteral("/backdrift.ini"), QStringLiteral("General")); }
    const CIniFile& ini() const { return m_ini; }

private:
    // Declared before m_ini, so the folder exists before the settings object and is removed only
    // after that object is destroyed.
    QTemporaryDir m_dir;
    CIniFile m_ini;
};

// ---------------------------------------------------------------------------------------------
// The plain rules.

TEST(WizardRulesTest, KeywordIndexFallsBackToTheDefault)
{
    using namespace WizardRules;
    struct Case
    {
        QStringList list;
        const char* keyword;
        const char* fallback;
        int index;
    };
    // TOP and LEFT belong to the other alignment list, so each falls back to CENTER, which is
    // index 1 in both lists. The trailing space in "ALIGN " is enough to make it unknown and give
    // index 0.
    const Case cases[] = {
        {LayoutKeywords(), "STRETCH", DefaultLayout, 6},
        {LayoutKeywords(), "stretch", DefaultLayout, 0}, // exact, case-sensitive
        {LayoutKeywords(), "", DefaultLayout, 0},
        {LayoutKeywords(), "ALIGN ", DefaultLayout, 0},
        {HorizontalKeywords(), "RIGHT", DefaultHorizontal, 2},
        {HorizontalKeywords(), "TOP", DefaultHorizontal, 1},
        {VerticalKeywords(), "BOTTOM", DefaultVertical, 2},
        {VerticalKeywords(), "LEFT", DefaultVertical, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeywordIndex(c.list, QString::fromLatin1(c.keyword), QString::fromLatin1(c.fallback)), c.index)
            << c.keyword;
}

// Both readers take the whole text or nothing: "12abc" gives 0 and not 12, though spaces around a
// number are allowed. They differ only below zero, where the threshold keeps -5 and the interval
// becomes 0.
TEST(WizardRulesTest, NumbersAreReadAsTheEditsHoldThem)
{
    struct Case
    {
        const char* text;
        int threshold;
        int interval;
    };
    const Case cases[] = {
        {"300", 300, 300}, {"-5", -5, 0}, // the interval is unsigned
        {"abc", 0, 0}, {"", 0, 0}, {"12abc", 0, 0}, {" 42 ", 42, 42},
        {"5000", 5000, 5000},  // beyond the spin's range: as typed
        {"99999999999", 0, 0}, // not a number an int holds
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WizardRules::ParseThreshold(QString::fromLatin1(c.text)), c.threshold) << c.text;
        EXPECT_EQ(WizardRules::ParseInterval(QString::fromLatin1(c.text)), c.interval) << c.text;
    }
}

// The step is added to the number as typed, and only the result is brought into the range. So
// "5000" with -1 gives 4999 and then 999, not 998. An empty text counts as 0, so one step up gives
// 1. The largest int with one step up must end at 999 too: the sum may not wrap round to a
// negative number, which would give 1.
TEST(WizardRulesTest, SpinStepsStayBetweenOneAnd999)
{
    struct Case
    {
        const char* text;
        int steps;
        int result;
    };
    const Case cases[] = {
        {"5", 1, 6},
        {"5", -1, 4},
        {"1", -1, 1},
        {"999", 1, 999},
        {"998", 10, 999},
        {"", 1, 1},
        {"5000", 1, 999},
        {"2147483647", 1, 999},
        {"5000", -1, 999},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WizardRules::StepInterval(QString::fromLatin1(c.text), c.steps), c.result)
            << c.text << " " << c.steps;
}

// ---------------------------------------------------------------------------------------------
// The layout page.

class LayoutPageTest : public ::testing::Test
{
protected:
    LayoutPageTest()
    {
        TestApp();
        m_page.emplace(nullptr);
        // The page stands alone, so its next button finishes the wizard and the signal connected
        // below counts each finish.
        m_page->Wizard().SetPages(nullptr, &*m_page, nullptr);
        QObject::connect(&*m_page, &CWizardPage::wizardFinish, [this] { ++m_finished; });
    }

    // Fills the members by position, so the order here must match the order in LayoutChoice. Tests
    // that give only six values leave the last one, lockScreenToo, at its default.
    static LayoutChoice FromSettings(const CIniFile& ini)
    {
        return LayoutChoice {ini.Get(Settings::ImageLayout), ini.Get(Settings::ImageHorizontalAlign),
            ini.Get(Settings::ImageVerticalAlign), ini.Get(Settings::TileSmallImages),
            ini.Get(Settings::RandomImagePosition), ini.Get(Settings::SmallImageThreshhold),
            ini.Get(Settings::LockScreenToo)};
    }
    QComboBox* layout() { return Control<QComboBox>(*m_page, CConfWizStyle2::LayoutId); }
    QComboBox* horizontal() { return Control<QComboBox>(*m_page, CConfWizStyle2::HorizontalId); }
    QComboBox* vertical() { return Control<QComboBox>(*m_page, CConfWizStyle2::VerticalId); }
    QLineEdit* threshold() { return Control<QLineEdit>(*m_page, CConfWizStyle2::ThresholdId); }
    QRadioButton* tile() { return Control<QRadioButton>(*m_page, CConfWizStyle2::TileId); }
    QRadioButton* random() { return Control<QRadioButton>(*m_page, CConfWizStyle2::RandomId); }
    QCheckBox* lockScreen() { return Control<QCheckBox>(*m_page, CConfWizStyle2::LockScreenId); }
    // The four alignment controls, each true when shown.
    std::vector<bool> alignmentShown()
    {
        // isHidden tells whether the control itself was hidden. isVisible would be false for every
        // control while the page has not been shown, and several tests read this list without
        // showing the page.
        std::vector<bool> shown;
        for (int id : {CConfWizStyle2::HorizontalId, CConfWizStyle2::VerticalId, CConfWizStyle2::HorizontalLabelId,
                 CConfWizStyle2::VerticalLabelId})
            shown.push_back(!Control<QWidget>(*m_page, id)->isHidden());
        return shown;
    }

    // Held in an optional because a widget cannot be built before the QApplication: the
    // constructor calls TestApp first and builds the page after it.
    std::optional<CConfWizStyle2> m_page;
    int m_finished = 0;
};

TEST_F(LayoutPageTest, FreshSettingsShowTheDefaultsAndNextStoresThem)
{
    const FreshSettings settings;
    const LayoutChoice defaults = FromSettings(settings.ini());
    m_page->Fill(defaults);

    EXPECT_EQ(
        Items(layout()), (QStringList {"Auto Fit", "Full Bleed", "Center", "Align", "Tile", "Random", "Stretch"}));
    EXPECT_EQ(Items(horizontal()), (QStringList {"Left", "Center", "Right"}));
    EXPECT_EQ(Items(vertical()), (QStringList {"Top", "Center", "Bottom"}));
    EXPECT_EQ(layout()->currentText(), "Auto Fit");
    EXPECT_EQ(horizontal()->currentText(), "Center");
    EXPECT_EQ(vertical()->currentText(), "Center");
    // Auto Fit is the default layout, and the alignment controls belong to Align alone.
    EXPECT_EQ(alignmentShown(), std::vector<bool>(4, false));
    EXPECT_EQ(threshold()->text(), "300");
    EXPECT_TRUE(tile()->isChecked());
    EXPECT_FALSE(random()->isChecked());
    EXPECT_EQ(layout()->accessibleName(), "Layout");
    EXPECT_EQ(horizontal()->accessibleName(), "Horizontal Alignment");
    EXPECT_EQ(vertical()->accessibleName(), "Vertical Alignment");
    EXPECT_EQ(threshold()->accessibleName(), "Threshold");

    m_page->NextButton()->click();
    // What is stored are the keywords and not the texts in the list: "Auto Fit" on the page
    // becomes AUTOFIT here.
    EXPECT_EQ(m_page->Stored(), (LayoutChoice {"AUTOFIT", "CENTER", "CENTER", true, false, 300}));
    EXPECT_EQ(m_finished, 1);
}

// The words are compared exactly, so "Center" is unknown although the list shows that very text;
// the keyword is CENTER. Next then stores the default in place of the unknown word, so a bad
// setting does not survive a pass through the page.
TEST_F(LayoutPageTest, KeywordsNotInTheirListSelectTheDefaults)
{
    for (const char* keyword : {"", "autofit", "Center", "BOGUS", "ALIGN;TILE"}) {
        const QString text = QString::fromLatin1(keyword);
        m_page->Fill(LayoutChoice {text, text, text, false, false, 0});
        EXPECT_EQ(layout()->currentText(), "Auto Fit") << keyword;
        m_page->NextButton()->click();
        EXPECT_EQ(m_page->Stored(), (LayoutChoice {"AUTOFIT", "CENTER", "CENTER", false, false, 0})) << keyword;
    }
}

TEST_F(LayoutPageTest, AlignmentControlsShowOnlyWhileAlignIsSelected)
{
    m_page->Fill(LayoutChoice {"ALIGN", "RIGHT", "TOP", true, false, 300});
    EXPECT_EQ(alignmentShown(), std::vector<bool>(4, true));
    EXPECT_EQ(horizontal()->currentText(), "Right");
    EXPECT_EQ(vertical()->currentText(), "Top");

    const QStringList keywords = WizardRules::LayoutKeywords();
    for (int i = 0; i < keywords.size(); ++i) {
        // Changing the index in code sends the same change signal as a pick by hand, so the page
        // reacts to it. The index is also used for the keyword, which holds because the list and
        // LayoutKeywords have the same order; ALIGN is index 3 in both.
        layout()->setCurrentIndex(i);
        EXPECT_EQ(alignmentShown(), std::vector<bool>(4, keywords[i] == "ALIGN")) << keywords[i].toStdString();
    }

    // Hidden alignment lists are stored all the same.
    m_page->Fill(LayoutChoice {"TILE", "LEFT", "BOTTOM", true, false, 300});
    EXPECT_EQ(alignmentShown(), std::vector<bool>(4, false));
    m_page->NextButton()->click();
    EXPECT_EQ(m_page->Stored(), (LayoutChoice {"TILE", "LEFT", "BOTTOM", true, false, 300}));
}

// All four combinations are filled in, also both on and both off, which a group of exclusive radio
// buttons would not allow. Fill and Next must carry such pairs unchanged; one button clears the
// other only when a person clicks.
TEST_F(LayoutPageTest, RadioButtonsLoadFromTheirOwnFlagsAndClearEachOtherWhenClicked)
{
    for (const bool tileSet : {false, true}) {
        for (const bool randomSet : {false, true}) {
            m_page->Fill(LayoutChoice {"AUTOFIT", "CENTER", "CENTER", tileSet, randomSet, 300});
            EXPECT_EQ(tile()->isChecked(), tileSet);
            EXPECT_EQ(random()->isChecked(), randomSet);
            m_page->NextButton()->click();
            EXPECT_EQ(m_page->Stored().tileSmall, tileSet);
            EXPECT_EQ(m_page->Stored().randomPosition, randomSet);
        }
    }
    m_page->Fill(LayoutChoice {"AUTOFIT", "CENTER", "CENTER", true, false, 300});
    // A mouse click is sent to a position inside the button, so the page is shown first to give
    // its controls their real places.
    m_page->show();
    ClickRadio(random());
    EXPECT_FALSE(tile()->isChecked());
    EXPECT_TRUE(random()->isChecked());
    ClickRadio(tile());
    EXPECT_TRUE(tile()->isChecked());
    EXPECT_FALSE(random()->isChecked());
}

TEST_F(LayoutPageTest, ThresholdIsStoredAsTyped)
{
    struct Case
    {
        const char* typed;
        int stored;
    };
    for (const Case& c : {Case {"abc", 0}, Case {"-5", -5}, Case {"1024", 1024}, Case {"", 0}, Case {"7px", 0}}) {
        m_page->Fill(LayoutChoice {"AUTOFIT", "CENTER", "CENTER", true, false, 300});
        m_page->show();
        EXPECT_EQ(threshold()->text(), "300");
        // Empties the edit with keys, as a person would, so the typed text replaces the 300 that
        // Fill has just put back.
        threshold()->selectAll();
        QTest::keyClick(threshold(), Qt::Key_Delete);
        QTest::keyClicks(threshold(), QString::fromLatin1(c.typed));
        m_page->NextButton()->click();
        EXPECT_EQ(m_page->Stored().threshold, c.stored) << c.typed;
    }
    m_page->Fill(LayoutChoice {"AUTOFIT", "CENTER", "CENTER", true, false, -12});
    EXPECT_EQ(threshold()->text(), "-12");
}

// Shows that Back drops the changes from Stored but not from the controls. When the page is shown
// again without a new Fill, Next stores what was set before: index 3 gives ALIGN, index 2 gives
// RIGHT, TOP was not touched, and the click on tile has cleared the random flag.
TEST_F(LayoutPageTest, BackStoresNothingAndNextStoresWhatTheControlsShowThen)
{
    const LayoutChoice filled {"CENTER", "LEFT", "TOP", false, true, 120};
    m_page->Fill(filled);
    m_page->show();
    layout()->setCurrentIndex(3); // Align
    horizontal()->setCurrentIndex(2);
    threshold()->setText(QStringLiteral("640"));
    ClickRadio(tile());

    m_page->BackButton()->click();
    // Fill itself sets Stored, so after Back it still equals the values filled in.
    EXPECT_EQ(m_page->Stored(), filled);
    EXPECT_FALSE(m_page->isVisible());
    EXPECT_EQ(m_finished, 0);

    m_page->show();
    m_page->NextButton()->click();
    EXPECT_EQ(m_page->Stored(), (LayoutChoice {"ALIGN", "RIGHT", "TOP", true, false, 640}));
    EXPECT_EQ(m_finished, 1);
}

// The check box follows the value filled in and a click; where the desktop has no lock-screen
// picture it is disabled, says why, and the value filled in is stored unchanged.
TEST_F(LayoutPageTest, TheLockScreenBoxStoresItsValueAndIsDisabledWhereTheDesktopHasNone)
{
    LayoutChoice values {"AUTOFIT", "CENTER", "CENTER", true, false, 300};
    EXPECT_EQ(lockScreen()->text(), "Use the slide for the lock screen too");
    for (const bool set : {true, false}) {
        values.lockScreenToo = set;
        m_page->Fill(values);
        EXPECT_EQ(lockScreen()->isChecked(), set);
        m_page->NextButton()->click();
        EXPECT_EQ(m_page->Stored(), values);
    }
    // The loop above ended with the flag off, so the single click below has to turn it on.
    m_page->SetLockScreenAvailable(true);
    m_page->show();
    QTest::mouseClick(lockScreen(), Qt::LeftButton, {}, QPoint(6, lockScreen()->height() / 2));
    m_page->NextButton()->click();
    EXPECT_TRUE(m_page->Stored().lockScreenToo);
    EXPECT_TRUE(lockScreen()->toolTip().isEmpty());

    m_page->SetLockScreenAvailable(false);
    EXPECT_FALSE(lockScreen()->isEnabled());
    EXPECT_TRUE(lockScreen()->toolTip().contains(QStringLiteral("no lock-screen picture")))
        << lockScreen()->toolTip().toStdString();
    // Puts the flag back to off after the click that turned it on. If the disabled box took the
    // next click, Stored would come back with the flag on and differ from values.
    m_page->Fill(values);
    QTest::mouseClick(lockScreen(), Qt::LeftButton, {}, QPoint(6, lockScreen()->height() / 2));
    m_page->NextButton()->click();
    EXPECT_EQ(m_page->Stored(), values) << "a disabled box keeps the value";
}

// ---------------------------------------------------------------------------------------------
// The schedule page and the scheduled job.

class SchedulePageTest : public ::testing::Test
{
protected:
    SchedulePageTest()
    {
        TestApp();
        // Unit files stay on disk when a test ends, so the folder is deleted first; a job left by
        // another test would break the checks that no job exists.
        QDir(CTaskSchedule::UnitFolder()).removeRecursively();
        // The job's editor in place of the person: records what it was shown and accepts.
        CTaskSchedule::SetEditor([this](QString& expression) {
            m_editorShown.append(expression);
            // This expression means every five minutes. It differs from the timer of a new job, so
            // a test can tell whether the editor's answer was stored. Returning true accepts it.
            expression = QStringLiteral("*-*-* *:0/5:00");
            return true;
        });
        m_page.emplace(nullptr);
        m_page->Wizard().SetPages(nullptr, &*m_page, nullptr);
        QObject::connect(&*m_page, &CWizardPage::wizardFinish, [this] { ++m_finished; });
    }
    // The editor function holds this and would outlive the fixture, so it is replaced by an empty
    // one while the members still exist.
    ~SchedulePageTest() override { CTaskSchedule::SetEditor({}); }

    QComboBox* type() { return Control<QComboBox>(*m_page, CConfWizSchedule::TypeId); }
    QLineEdit* interval() { return Control<QLineEdit>(*m_page, CConfWizSchedule::IntervalId); }
    QAbstractSpinBox* spin() { return Control<QAbstractSpinBox>(*m_page, CConfWizSchedule::SpinId); }
    // Sorted by name, so that the result can be compared directly with jobUnits, where .service
    // also comes before .timer. If the folder does not exist the list is empty, which the tests
    // take as no job.
    static QStringList unitFiles() { return QDir(CTaskSchedule::UnitFolder()).entryList(QDir::Files, QDir::Name); }
    static QString timerPath()
    {
        CTaskSchedule job;
        job.Init(QStringLiteral("Backdrift"));
        return job.TimerPath();
    }
    // The job's two units, named after the program.
    static QStringList jobUnits()
    {
        CTaskSchedule job;
        job.Init(QStringLiteral("Backdrift"));
        return {job.UnitName() + ".service", job.UnitName() + ".timer"};
    }
    // A job as an earlier pass of the page leaves it.
    void createJob()
    {
        // Creating the job also opens its editor, so the record is cleared at the end and a test
        // sees only the editor calls it causes itself. The job is left with the editor's
        // five-minute expression.
        ApplyScheduleJob(QStringLiteral("Task Scheduler"));
        ASSERT_EQ(unitFiles(), jobUnits());
        m_editorShown.clear();
    }

    std::optional<CConfWizSchedule> m_page;
    QStringList m_editorShown;
    int m_finished = 0;
};

TEST_F(SchedulePageTest, FreshSettingsSelectMinutesEveryOne)
{
    const FreshSettings settings;
    m_page->Fill(ScheduleChoice {settings.ini().Get(Settings::ScheduleType), settings.ini().Get(Settings::Interval)});
    EXPECT_EQ(
        Items(type()), (QStringList {"Seconds", "Minutes", "Hours", "Days", "Logon", "Manual", "Task Scheduler"}));
    EXPECT_EQ(type()->currentText(), "Minutes");
    EXPECT_EQ(interval()->text(), "1");
    EXPECT_EQ(type()->accessibleName(), "Schedule type");
    EXPECT_EQ(spin()->accessibleName(), "Interval");
}

TEST_F(SchedulePageTest, StoredTypeSelectsTheFirstEntryItBegins)
{
    // The stored text has to be the beginning of an entry, in upper or lower case, and the first
    // such entry wins. Every entry begins with the empty text, so that one gives Seconds.
    // "Minutesx" and "Task Scheduler " are longer than the entry they resemble, so they match
    // nothing, and the first entry is selected.
    const std::pair<const char*, const char*> cases[] = {
        {"minutes", "Minutes"},
        {"Task", "Task Scheduler"},
        {"xyz", "Seconds"},
        {"MANUAL", "Manual"},
        {"h", "Hours"},
        {"d", "Days"},
        {"Lo", "Logon"},
        {"", "Seconds"},
        {"Task Scheduler ", "Seconds"},
        {"Minutesx", "Seconds"},
        {"task scheduler", "Task Scheduler"},
    };
    for (const auto& [stored, shown] : cases) {
        m_page->Fill(ScheduleChoice {QString::fromLatin1(stored), 3});
        EXPECT_EQ(type()->currentText(), shown) << '"' << stored << '"';
        m_page->BackButton()->click();
        // The full name of the entry is stored, so a short form such as "Task" turns into "Task
        // Scheduler" after one pass.
        EXPECT_EQ(m_page->Stored().type, shown) << '"' << stored << '"';
    }
}

TEST_F(SchedulePageTest, SpinStepsInItsRangeAndTypedNumbersAreStoredAsTyped)
{
    struct Step
    {
        int filled;
        Qt::Key key;
        const char* shown;
    };
    // The keys go to the spin control and the number changes in the separate edit. Page Up is a
    // step of ten: 998 would become 1008 and is held at 999.
    for (const Step& s : {Step {5, Qt::Key_Up, "6"}, Step {5, Qt::Key_Down, "4"}, Step {1, Qt::Key_Down, "1"},
             Step {999, Qt::Key_Up, "999"}, Step {998, Qt::Key_PageUp, "999"}}) {
        m_page->Fill(ScheduleChoice {"Minutes", s.filled});
        m_page->show();
        QTest::keyClick(spin(), s.key);
        EXPECT_EQ(interval()->text(), s.shown) << s.filled;
    }

    struct Typed
    {
        const char* keys;
        const char* shown;
        int stored;
    };
    // The edit takes digits only, so the letters and the minus sign of "12ab-3" are dropped while
    // typing and 123 is left. The limits of 1 and 999 hold for steps and not for typing: 5000 and
    // 0 are stored as they are, and an empty edit is stored as 0.
    for (const Typed& t :
        {Typed {"5000", "5000", 5000}, Typed {"", "", 0}, Typed {"12ab-3", "123", 123}, Typed {"0", "0", 0}}) {
        m_page->Fill(ScheduleChoice {"Minutes", 1});
        m_page->show();
        interval()->selectAll();
        QTest::keyClick(interval(), Qt::Key_Delete);
        QTest::keyClicks(interval(), QString::fromLatin1(t.keys));
        EXPECT_EQ(interval()->text(), t.shown) << t.keys;
        m_page->BackButton()->click();
        EXPECT_EQ(m_page->Stored().interval, t.stored) << t.keys;
    }
}

TEST_F(SchedulePageTest, ScreenReadersReadAndSetTheInterval)
{
    m_page->Fill(ScheduleChoice {"Minutes", 25});
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(spin());
    ASSERT_NE(access, nullptr);
    QAccessibleValueInterface* value = access->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(access->text(QAccessible::Name), "Interval");
    EXPECT_EQ(value->currentValue().toInt(), 25);
    EXPECT_EQ(value->minimumValue().toInt(), 1);
    EXPECT_EQ(value->maximumValue().toInt(), 999);
    // The range of 1 to 999 is reported to the screen reader but does not limit the value it sets:
    // 1500 is taken over like a typed number.
    value->setCurrentValue(1500);
    EXPECT_EQ(interval()->text(), "1500");
    m_page->BackButton()->click();
    EXPECT_EQ(m_page->Stored().interval, 1500);
}

// On this page Back stores the choice, unlike on the layout page, but only Next may create, change
// or remove the job.
TEST_F(SchedulePageTest, BackStoresButLeavesTheJobAlone)
{
    // No job: choosing Task Scheduler and going back creates none.
    m_page->Fill(ScheduleChoice {"Task Scheduler", 1});
    m_page->BackButton()->click();
    EXPECT_EQ(m_page->Stored(), (ScheduleChoice {"Task Scheduler", 1}));
    EXPECT_EQ(unitFiles(), QStringList());

    // A job: choosing another type and going back keeps it.
    createJob();
    // The timer's bytes are kept for the comparison after Back, because the file names alone would
    // not show a job that had been rewritten.
    const QByteArray timer = ReadFileBytes(timerPath());
    m_page->Fill(ScheduleChoice {"Hours", 2});
    type()->setCurrentIndex(5); // Manual
    m_page->BackButton()->click();
    EXPECT_EQ(m_page->Stored(), (ScheduleChoice {"Manual", 2}));
    EXPECT_EQ(unitFiles(), jobUnits());
    EXPECT_EQ(ReadFileBytes(timerPath()), timer);
    EXPECT_TRUE(m_editorShown.isEmpty());
    EXPECT_EQ(m_finished, 0);
}

TEST_F(SchedulePageTest, NextWithAnyOtherTypeRemovesTheJob)
{
    for (const char* chosen : {"Seconds", "Minutes", "Hours", "Days", "Logon", "Manual"}) {
        // Next removes the job on each pass, so every type needs a new one to remove.
        createJob();
        m_page->Fill(ScheduleChoice {QString::fromLatin1(chosen), 10});
        m_page->NextButton()->click();
        EXPECT_EQ(m_page->Stored(), (ScheduleChoice {chosen, 10}));
        EXPECT_EQ(unitFiles(), QStringList()) << chosen;
    }
    EXPECT_TRUE(m_editorShown.isEmpty());
    // The counter runs on through the loop: six types make six finishes, and the pass without a
    // job below makes the seventh.
    EXPECT_EQ(m_finished, 6);

    // Without a job there is nothing to remove and the page goes on all the same.
    m_page->Fill(ScheduleChoice {"Manual", 1});
    m_page->NextButton()->click();
    EXPECT_EQ(m_finished, 7);
}

TEST_F(SchedulePageTest, NextWithTaskSchedulerCreatesTheJobOnceAndOpensItsEditorEachTime)
{
    m_page->Fill(ScheduleChoice {"Minutes", 4});
    // The type is changed in the list after Fill, so the job must follow the control and not the
    // value filled in.
    type()->setCurrentIndex(6);
    m_page->NextButton()->click();
    EXPECT_EQ(m_page->Stored(), (ScheduleChoice {"Task Scheduler", 4}));
    EXPECT_EQ(unitFiles(), jobUnits());
    // The editor saw the new job's every-minute timer; its answer is the timer's now.
    ASSERT_EQ(m_editorShown.size(), 1);
    // A new job starts at every minute, although the page's interval is 4: that number is stored
    // with the choice but does not set the timer.
    EXPECT_EQ(m_editorShown[0], CTaskSchedule::CalendarForTrigger(TaskTrigger {1}));
    // A separate object, opened by the same name, reads the editor's answer back, so the answer
    // was stored with the job and not just held by the page.
    CTaskSchedule job;
    job.Init(QStringLiteral("Backdrift"));
    EXPECT_EQ(job.CalendarExpression(), "*-*-* *:0/5:00");
    EXPECT_TRUE(ReadFileBytes(job.ServicePath()).contains("-next -quit"));
    EXPECT_EQ(m_finished, 1);

    // A second pass edits the existing job: the editor shows its expression, nothing is added.
    m_page->Fill(ScheduleChoice {"Task Scheduler", 4});
    m_page->NextButton()->click();
    ASSERT_EQ(m_editorShown.size(), 2);
    // The editor is given its own earlier answer and not the every-minute timer, which shows that
    // the second pass did not create the job afresh.
    EXPECT_EQ(m_editorShown[1], "*-*-* *:0/5:00");
    EXPECT_EQ(unitFiles(), jobUnits());
    EXPECT_EQ(m_finished, 2);
}

} // namespace

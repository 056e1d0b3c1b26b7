/*
 * Runs the configuration wizard and opens the slides dialog for the main window. A launch creates
 * the pages asked for, links neighbours and fills them from the settings; the pages then report
 * back through queued finish and cancel signals. Finishing writes the stored values, indexes the
 * folders, destroys the pages, runs the waiting callback and calls InitSlide on the show, in that
 * order, because the first two steps read from the pages. Cancelling only destroys the pages and
 * runs the callback. A null page pointer means the page is not part of the current wizard.
 */
#include "config/ConfigWindows.h"

#include "base/Log.h"
#include "base/Settings.h"
#include "config/ConfWizFinito.h"
#include "config/ConfWizIntro.h"
#include "config/ConfWizSchedule.h"
#include "config/ConfWizStyle2.h"
#include "config/FolderManagerDlg.h"
#include "config/SlidesDlg.h"
#include "core/IniFile.h"
#include "core/MessageBox.h"
#include "core/Paths.h"
#include "core/Strings.h"
#include "engine/SlideListEdits.h"
#include "engine/SlideShow.h"
#include "store/IndexRun.h"
#include "ui/ChildPlacement.h"
#include "ui/IndexProgressDialog.h"

#include <QFile>

#include <utility>

namespace {

QString Key(const char* name)
{
    return QString::fromLatin1(name);
}

// Writes a value a wizard page chose. The page has closed by then and nothing else reports the
// write, so a failure is logged by its key.
void writeSetting(const CIniFile& ini, const char* name, const QString& value)
{
    if (!ini.SetString(Key(name), value))
        LogUnwrittenSetting(ini, Key(name));
}

// The overload follows the value's type. A plain string literal would land here, since a const
// char* turns into bool before QString, so texts are passed as QString.
void writeSetting(const CIniFile& ini, const char* name, bool value)
{
    if (!ini.SetBool(Key(name), value))
        LogUnwrittenSetting(ini, Key(name));
}

void writeSetting(const CIniFile& ini, const char* name, int value)
{
    if (!ini.SetInt(Key(name), value))
        LogUnwrittenSetting(ini, Key(name));
}

} // namespace

CConfigWindows::CConfigWindows(ConfigWindowsLinks links)
    : m_links(links)
{
}

CConfigWindows::~CConfigWindows()
{
    DestroyWizard();
    // Cleared before the member m_slidesDlg, which it may point to, is destroyed. A callback still
    // waiting for the wizard is dropped, not run.
    m_slides = nullptr;
}

void CConfigWindows::OnConfigSlides()
{
    LOG_TRACE();
    if (m_slidesDlg) {
        if (m_slidesDlg->isVisible()) {
            m_slidesDlg->raise();
            return;
        }
        m_links.placement.AlignChildWindow(m_slidesDlg.get(), false);
        m_slidesDlg->show();
        return;
    }
    m_slidesDlg = std::make_unique<CSlidesDlg>(
        SlidesDialogLinks {m_links.slides, m_links.ini, m_links.skin, m_links.commands, m_links.goTo});
    m_slidesDlg->OnInitDialog();
    m_slides = m_slidesDlg.get();
    m_slidesDlg->show();
    m_links.placement.AlignChildWindow(m_slidesDlg.get(), false);
}

QWidget* CConfigWindows::SlidesWindow() const
{
    return m_slidesDlg.get();
}

void CConfigWindows::Connect(CWizardPage& page)
{
    // Queued: the page's button handler has returned before the pages are destroyed.
    connect(&page, &CWizardPage::wizardFinish, this, &CConfigWindows::OnWizardFinish, Qt::QueuedConnection);
    connect(&page, &CWizardPage::wizardCancel, this, &CConfigWindows::OnWizardCancel, Qt::QueuedConnection);
}

CWizardPage* CConfigWindows::CreateWizard(int pages)
{
    LOG_TRACE();
    // Closes an earlier wizard without running m_whenWizardCloses, which goes on waiting for the
    // new one.
    if (m_intro || m_folders || m_layout || m_schedule || m_finish)
        DestroyWizard();
    QWidget* owner = &m_links.owner;
    CWizardPage* first = nullptr;
    // Created last to first, so the first page of the sequence is the one created last.
    if (pages & WizardPages::Finish) {
        m_finish = std::make_unique<CConfWizFinito>(owner);
        Connect(*m_finish);
    }
    if (pages & WizardPages::Schedule) {
        m_schedule = std::make_unique<CConfWizSchedule>(owner);
        Connect(*m_schedule);
        first = m_schedule.get();
    }
    if (pages & WizardPages::Layout) {
        m_layout = std::make_unique<CConfWizStyle2>(owner);
        Connect(*m_layout);
        first = m_layout.get();
    }
    if (pages & WizardPages::Folders) {
        m_folders = std::make_unique<CFolderManagerDlg>(owner);
        Connect(*m_folders);
        first = m_folders.get();
    }
    if (pages & WizardPages::Intro) {
        m_intro = std::make_unique<CConfWizIntro>(owner);
        Connect(*m_intro);
        first = m_intro.get();
    }
    return first;
}

// Resetting a null pointer does nothing, so this can be called with no wizard open. It does not
// run the waiting callback; OnWizardFinish and OnWizardCancel do so afterwards through
// WizardClosed.
void CConfigWindows::DestroyWizard()
{
    LOG_TRACE();
    m_intro.reset();
    m_folders.reset();
    m_layout.reset();
    m_schedule.reset();
    m_finish.reset();
}

void CConfigWindows::OnWizardLaunch(int pages)
{
    LOG_TRACE();
    LogMessage(
        LogLevel::Info, "CConfigWindows: configuration wizard requested (pages 0x%x)", static_cast<unsigned>(pages));
    CWizardPage* first = CreateWizard(pages);
    if (first == nullptr)
        return;
    // Absent neighbours are null, so a page launched alone is a lone page.
    auto link = [](CWizardPage* prev, CWizardPage* self, CWizardPage* next) {
        if (self != nullptr)
            self->Wizard().SetPages(prev, self, next);
    };
    // Only direct neighbours are joined, so the set needs to be a run without gaps: with Folders
    // and Layout, folders gets layout as next and layout gets folders as previous, while both
    // outer ends are null.
    link(nullptr, m_intro.get(), m_folders.get());
    link(m_intro.get(), m_folders.get(), m_layout.get());
    link(m_folders.get(), m_layout.get(), m_schedule.get());
    link(m_layout.get(), m_schedule.get(), m_finish.get());
    link(m_schedule.get(), m_finish.get(), nullptr);
    FillPages();

    first->adjustSize();
    first->show();
    first->raise();
    first->activateWindow();
    m_links.placement.AlignChildWindow(first, false);
}

void CConfigWindows::FillPages()
{
    const CIniFile& ini = m_links.ini;
    if (m_folders)
        m_folders->Load(GetPathLocationDatabase(ini));
    if (m_layout) {
        LayoutChoice values;
        values.layout = ini.Get(Settings::ImageLayout);
        values.horizontal = ini.Get(Settings::ImageHorizontalAlign);
        values.vertical = ini.Get(Settings::ImageVerticalAlign);
        values.tileSmall = ini.Get(Settings::TileSmallImages);
        values.randomPosition = ini.Get(Settings::RandomImagePosition);
        values.threshold = ini.Get(Settings::SmallImageThreshhold);
        m_layout->Fill(values);
    }
    if (m_schedule)
        m_schedule->Fill(ScheduleChoice {ini.Get(Settings::ScheduleType), ini.Get(Settings::Interval)});
}

void CConfigWindows::OnWizardFinish()
{
    LOG_TRACE();
    CSlideShow& show = m_links.show;
    // Read before IndexFolders can add slides; afterwards the count could not tell a first choice
    // from a later one.
    const bool wasEmpty = show.GetSlideCount() == 0;
    if (m_layout)
        WriteLayout();
    if (m_schedule)
        WriteSchedule();
    if (m_folders)
        IndexFolders();
    DestroyWizard();
    WizardClosed();
    show.InitSlide();
    // A person who has just chosen their pictures sees the first one now, not at the schedule's
    // first tick (a day away with "Days"); the schedule goes on from this change.
    if (wasEmpty) {
        // May run later, so the count is read again inside: the chosen folders may have given no
        // picture. show is held by reference and has to be alive then.
        show.WhenIdle([&show] {
            if (show.GetSlideCount() > 0)
                show.GoToSlideFirst();
        });
    }
}

void CConfigWindows::OnWizardCancel()
{
    LOG_TRACE();
    DestroyWizard();
    WizardClosed();
}

bool CConfigWindows::WhenWizardCloses(std::function<void()> then)
{
    const bool open = m_intro || m_folders || m_layout || m_schedule || m_finish;
    // Holds one callback: a second call replaces the first. With no wizard open, false is returned
    // and the callback is discarded, so the caller has to go on by itself.
    m_whenWizardCloses = open ? std::move(then) : std::function<void()>();
    return open;
}

void CConfigWindows::WizardClosed()
{
    // Emptied before the call, so the callback can ask to wait for another wizard without that
    // request being wiped, and cannot run twice.
    if (auto then = std::exchange(m_whenWizardCloses, {}))
        then();
}

void CConfigWindows::WriteLayout()
{
    const CIniFile& ini = m_links.ini;
    const LayoutChoice v = m_layout->Stored();
    writeSetting(ini, Settings::ImageLayout.name, v.layout);
    writeSetting(ini, Settings::ImageHorizontalAlign.name, v.horizontal);
    writeSetting(ini, Settings::ImageVerticalAlign.name, v.vertical);
    writeSetting(ini, Settings::TileSmallImages.name, v.tileSmall);
    writeSetting(ini, Settings::RandomImagePosition.name, v.randomPosition);
    writeSetting(ini, Settings::SmallImageThreshhold.name, v.threshold);
    // The next InitSlide reads the default style from ImageLayout again.
    m_links.show.Composer().ResetDefaultStyle();
}

void CConfigWindows::WriteSchedule()
{
    const CIniFile& ini = m_links.ini;
    const ScheduleChoice v = m_schedule->Stored();
    writeSetting(ini, Settings::ScheduleType.name, v.type);
    writeSetting(ini, Settings::Interval.name, v.interval);
}

int CConfigWindows::AskOverwrite(int count)
{
    // With no slides there is nothing to overwrite, so the answer is No without asking. In
    // IndexFolders, Yes replaces, No indexes without replacing, and anything else stops before
    // indexing.
    if (count == 0)
        return MessageBox::IdNo;
    MessageBox::Request request;
    request.owner = m_folders.get();
    request.text = LoadString(Str::OverwritePrompt).replace(QStringLiteral("%d"), QString::number(count));
    request.caption = LoadString(Str::OverwriteCaption);
    request.buttons = MessageBox::Buttons::YesNoCancel;
    request.icon = MessageBox::Icon::Warning;
    return MessageBox::show(request);
}

void CConfigWindows::IndexFolders()
{
    const CIniFile& ini = m_links.ini;
    CSlideShow& show = m_links.show;
    const bool slidesDialog = m_slides != nullptr && m_slides->Exists();
    const int answer = AskOverwrite(slidesDialog ? m_slides->ItemCount() : show.GetSlideCount());

    // The folder list is kept whatever the answer.
    const QString locationFile = GetPathLocationDatabase(ini);
    // A failed write is logged and indexing goes on, as the rows come from the page and not from
    // this file.
    if (!m_folders->WriteLocationFile(locationFile))
        LogMessage(LogLevel::Error, "ERROR: cannot write the location file %s", qUtf8Printable(locationFile));
    // Cancel ends only the indexing: layout and schedule were written before, and OnWizardFinish
    // still closes the wizard.
    if (answer != MessageBox::IdYes && answer != MessageBox::IdNo)
        return;

    // Tested before the pause, so this return leaves nothing to undo.
    if (m_links.slides.Database() == nullptr) {
        LogMessage(LogLevel::Error, "ERROR: the slide list cannot be read; nothing indexed");
        return;
    }
    // The earlier pause state is kept and put back at the end, so a show that was already paused
    // stays paused. No return may come in between.
    const bool wasPaused = show.SlidePause(true);
    if (slidesDialog)
        m_slides->SetEnabled(false);

    QList<IndexFolderRow> rows;
    // Disabled folders are passed on too, with the flag as text; encodeName gives the path in the
    // file system's encoding.
    for (const FolderRow& row : m_folders->Rows()) {
        rows.append(IndexFolderRow {
            QFile::encodeName(row.folder), row.enabled ? "true" : "false", row.subfolders ? "true" : "false"});
    }
    const bool replace = answer == MessageBox::IdYes;
    // The slides dialog shows the new rows from the run's announcement.
    m_links.slides.IndexFolders(rows, ini.Get(Settings::ImageFilter).toUtf8(), replace,
        [this] { return std::make_unique<CIndexProgressDialog>(&m_links.owner); });

    if (slidesDialog)
        m_slides->SetEnabled(true);
    show.SlidePause(wasPaused);
}

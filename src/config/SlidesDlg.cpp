/*
 * Shows the slide list in a skinned tool window and turns buttons, keys and menu items into edits
 * of it. OnInitDialog sets up the list and its model, and OnCommand hands command numbers to the
 * methods that do the work or passes them on to the main window. Edits go to the shared slide
 * list, whose slideListChanged signal comes back through OnSlideListChanged and ShowRows to the
 * model. The methods count on the model being up to date when an edit call returns, since they
 * then select and scroll by the new row positions.
 */
#include "config/SlidesDlg.h"

#include "base/Log.h"
#include "base/Settings.h"
#include "config/SlideListModel.h"
#include "config/SlideStyles.h"
#include "core/Commands.h"
#include "core/IniFile.h"
#include "core/MessageBox.h"
#include "core/Strings.h"
#include "engine/SlideGoTo.h"
#include "engine/SlideListEdits.h"
#include "store/NaturalOrder.h"
#include "store/SlideListFile.h"
#include "store/SlidesDB.h"
#include "ui/CommandTarget.h"
#include "ui/DesktopOpener.h"
#include "ui/ListCtrlSlides.h"
#include "ui/MenuChoice.h"
#include "ui/SkinFolders.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>

#include <algorithm>

namespace {

constexpr const char* kTextFilePatterns = "*.dat;*.txt;*csv";

// "Image Files (%s)" with the patterns as the file chooser reads them (separated by blanks).
QString chooserFilter(int descriptionId, const QString& patterns)
{
    QString spaced = patterns;
    spaced.replace(QLatin1Char(';'), QLatin1Char(' '));
    // simplified() also drops the doubled or trailing blanks that empty entries leave: "*.jpg;
    // *.png;" ends as "*.jpg *.png".
    return LoadString(descriptionId).replace(QStringLiteral("%s"), spaced.simplified());
}

QStringList desktopOpenFiles(QWidget* owner, const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileNames(owner, title, QString(), filter);
}

QString desktopOpenFile(QWidget* owner, const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileName(owner, title, QString(), filter);
}

// "line 2 (an unknown style), line 5 (a NUL byte) and 3 more": the refusals the result names.
QString namedRefusals(const SlideImportResult& result, const QString& item)
{
    QStringList named;
    for (const RefusedSlide& refused : result.firstRefused)
        named << QStringLiteral("%1 %2 (%3)")
                     .arg(item)
                     .arg(refused.line)
                     .arg(QString::fromLatin1(SlideRowCheck::PlainReason(refused.fault)));
    // firstRefused may hold fewer entries than refused counts. With 5 refused and 2 named, the
    // text ends in "and 3 more".
    const qsizetype more = result.refused - named.size();
    if (more > 0)
        return named.join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(more);
    // All are named, so the last one is taken off to follow "and": three entries read "a, b and
    // c", and a single one stands alone.
    const QString last = named.isEmpty() ? QString() : named.takeLast();
    return named.isEmpty() ? last : named.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// Says which lines of an import (or which chosen pictures) could not become slides, and why.
void showRefusals(QWidget* owner, const SlideImportResult& result, const QString& what, const QString& item)
{
    const QString added = result.added == 0 ? QStringLiteral("No slide was added.")
        : result.added == 1                 ? QStringLiteral("1 slide was added.")
                                            : QStringLiteral("%1 slides were added.").arg(result.added);
    MessageBox::Request request;
    request.owner = owner;
    // The four texts go into one arg call, which fills the places in a single pass, so a "%1"
    // inside a file name is not taken for a place to fill.
    request.text = QStringLiteral("%1 %2: %3. %4")
                       .arg(what, result.refused == 1 ? QStringLiteral("was refused") : QStringLiteral("were refused"),
                           namedRefusals(result, item), added);
    request.caption = QStringLiteral("Backdrift");
    request.icon = MessageBox::Icon::Information;
    MessageBox::show(request);
}

QString desktopSaveFile(QWidget* owner, const QString& title, const QString& filter, const QString& name)
{
    // The dialog is built by hand because the static save function offers no default suffix. A
    // name typed as "mine" comes back as "mine.dat".
    QFileDialog dialog(owner, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("dat"));
    dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QAction* addCommand(QMenu& menu, int textId, int command)
{
    QAction* action = menu.addAction(LoadString(textId));
    // The command number travels in the action's data, where OnContextMenu reads it after the
    // choice.
    action->setData(command);
    return action;
}

void addRadio(QMenu& menu, QActionGroup& group, int textId, int command, bool checked)
{
    QAction* action = addCommand(menu, textId, command);
    action->setCheckable(true);
    action->setChecked(checked);
    // An action group is exclusive by default, so choosing one item takes the mark off the others.
    group.addAction(action);
}

} // namespace

SlidesFileChoosers SlidesFileChoosers::Desktop()
{
    return {desktopOpenFiles, desktopOpenFile, desktopSaveFile};
}

CSlidesDlg::CSlidesDlg(SlidesDialogLinks links)
    : m_links(links)
    , m_choosers(SlidesFileChoosers::Desktop())
{
    LOG_TRACE();
    // A window of the main window that needs no place of its own in the task bar.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    const QString title = QStringLiteral("%1 Slides").arg(LoadString(Str::AppTitle));
    setWindowTitle(title);
    setAccessibleName(title);
    // The window's own size where the skin cannot be read.
    resize(420, 300);
    // This connection exists before OnInitDialog has made the list and the model, so a change may
    // arrive while both are null. OnSlideListChanged and ShowRows test for that.
    connect(&m_links.slides, &CSlideListEdits::slideListChanged, this, &CSlidesDlg::OnSlideListChanged);
}

CSlidesDlg::~CSlidesDlg()
{
    LOG_TRACE();
}

void CSlidesDlg::OnInitDialog()
{
    LOG_TRACE();
    Init();
    m_imageFilter = m_links.ini.Get(Settings::ImageFilter);
    m_skin.Skin(
        *this, m_links.skin.GetSkinFolder(), m_links.skin.GetLayoutFolder() + QStringLiteral("/window.slides.xml"));
    // Unique, so that running OnInitDialog again would not make each command act twice.
    connect(this, &CSkinDialog::command, this, &CSlidesDlg::OnCommand, Qt::UniqueConnection);

    // The cast gives null both for a missing control and for one of another type, and either way
    // the plain list takes over.
    m_list = qobject_cast<CListCtrlSlides*>(m_skin.GetControl(Ctrl::SlidesList));
    if (m_list == nullptr) {
        // A skin without the list still gets one, so the dialog keeps its use.
        LogMessage(LogLevel::Error, "ERROR: the slides dialog's layout has no list; a plain one is used");
        m_list = new CListCtrlSlides(this);
        // Leaves 8 pixels at the top and sides and 48 at the bottom. In a window of 420 by 300 the
        // list is 404 by 244.
        m_list->setGeometry(rect().adjusted(8, 8, -8, -48));
        m_list->setAccessibleName(QStringLiteral("Slides"));
    }
    m_model = new CSlideListModel([this] { return m_links.slides.Database(); }, this);
    m_list->setModel(m_model);
    connect(m_list, &CListCtrlSlides::contextMenuAt, this, &CSlidesDlg::OnContextMenu);
    // Not QAbstractItemView::activated: with the desktop's single-click setting it fires on a click.
    connect(m_list, &CListCtrlSlides::rowActivated, this, &CSlidesDlg::OnActivated);
    // The rows come before the widths, because the width of the number column depends on how many
    // rows there are.
    UpdateList();
    SetColumnWidths();
}

void CSlidesDlg::SetColumnWidths()
{
    if (m_list == nullptr)
        return;
    const QFontMetrics metrics = m_list->fontMetrics();
    // Item text is drawn with the focus frame margin plus one pixel on either side, so a frame
    // margin of 2 adds 2 * (2 + 1) = 6 to each measured text.
    const int margin = 2 * (m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 1);
    // Five digits and a blank, more for a list beyond 99999 slides, so a number is never cut.
    const int digits = std::max(5, static_cast<int>(QString::number(ItemCount()).size()));
    const int slide = metrics.horizontalAdvance(QString(digits, QLatin1Char('0')) + QLatin1Char(' ')) + margin;
    // A fixed sample sizes this column, two blanks included. A displayed style name longer than
    // the sample would call for a new one.
    const int style = metrics.horizontalAdvance(QStringLiteral("Full Bleed  ")) + margin;
    // The scroll bar's width is taken off whether or not it shows, so the columns still fit once
    // the list grows long enough to need it.
    const int inner = m_list->width() - 2 * m_list->frameWidth()
        - m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list);
    QHeaderView* header = m_list->horizontalHeader();
    header->resizeSection(CSlideListModel::SlideColumn, slide);
    // The title gets what the other two leave: with 382 inside, 50 for the number and 80 for the
    // style, it is 252 wide. In a very narrow list the difference could fall to nothing or below,
    // so the number column's width is the least it gets.
    header->resizeSection(CSlideListModel::TitleColumn, std::max(slide, inner - slide - style));
    header->resizeSection(CSlideListModel::StyleColumn, style);
}

void CSlidesDlg::OnCommand(int id)
{
    LOG_TRACE();
    // Style commands are found in the style table, so the switch has no cases for them. The
    // default style arrives as an empty value, which still counts as found and so reaches
    // SetSlideStyle.
    if (const auto style = SlideStyleForCommand(id)) {
        SetSlideStyle(*style);
        return;
    }
    switch (id) {
    case Ctrl::SlidesAdd:
        AddFiles();
        break;
    case Ctrl::SlidesRemove:
        RemoveSelected();
        break;
    case Ctrl::SlidesUp:
        MoveSlide(-1);
        break;
    case Ctrl::SlidesDown:
        MoveSlide(+1);
        break;
    case Cmd::SlidesRemoveAll:
        RemoveAll();
        break;
    case Cmd::SlidesImport:
        ImportFile();
        break;
    case Cmd::SlidesExport:
        ExportFile();
        break;
    case Cmd::SlidesOpenPicture:
    case Cmd::SlidesShowInFolder:
        ShowMarkedPicture(id == Cmd::SlidesOpenPicture);
        break;
    // Both do the same, because edits take effect as they are made and there is nothing left to
    // confirm or to take back.
    case Cmd::OK:
    case Cmd::Cancel:
        OnOK();
        break;
    default:
        // Folder Manager, the slide direction and the layout page are the main window's.
        m_links.commands.OnCommand(id);
        break;
    }
}

void CSlidesDlg::OnOK()
{
    LOG_TRACE();
    // The window is hidden and not destroyed, so the list, its model and the connections are still
    // there the next time it is shown.
    hide();
}

void CSlidesDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        OnOK();
    else if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier)
        OnCommand(Ctrl::SlidesRemove);
    else
        CSkinDialog::keyPressEvent(event);
}

void CSlidesDlg::closeEvent(QCloseEvent* event)
{
    // Ignoring the event stops Qt's own handling of the close, and the window takes the same way
    // out as OK.
    event->ignore();
    OnOK();
}

int CSlidesDlg::ItemCount() const
{
    return m_model == nullptr ? 0 : m_model->rowCount();
}

void CSlidesDlg::UpdateList()
{
    LOG_TRACE();
    // A table changed elsewhere (another program) is read again and announced; the list then
    // follows the announcement.
    if (!m_links.slides.ReadAgainIfChanged())
        ShowRows();
}

void CSlidesDlg::ShowRows()
{
    // Without a database the model keeps its row count and waits for a later announcement.
    if (m_links.slides.Database() == nullptr || m_model == nullptr)
        return;
    const int digitsBefore = static_cast<int>(QString::number(ItemCount()).size());
    m_model->Refresh();
    // The widths are set anew only when the count gains or loses a digit: 120 to 130 rows leaves
    // them alone, 999 to 1000 does not.
    if (QString::number(ItemCount()).size() != digitsBefore)
        SetColumnWidths();
}

void CSlidesDlg::OnSlideListChanged(const SlideListChange& change)
{
    // The model has to know the added rows before they can be selected below.
    ShowRows();
    // The rows an indexing run of the wizard added were picked nowhere here: they show selected.
    if (change.edit == SlideListChange::Edit::Index && m_list != nullptr)
        SelectItemsFrom(change.firstAdded);
}

// Returns the id of the button pressed. ImportFile reads Yes as replacing the list, No as adding
// to it, and anything else as giving up.
int CSlidesDlg::PromptOverWriteXItems(int count)
{
    LOG_TRACE();
    MessageBox::Request request;
    request.owner = this;
    request.text = LoadString(Str::OverwritePrompt).replace(QStringLiteral("%d"), QString::number(count));
    request.caption = LoadString(Str::OverwriteCaption);
    request.buttons = MessageBox::Buttons::YesNoCancel;
    request.icon = MessageBox::Icon::Warning;
    return MessageBox::show(request);
}

void CSlidesDlg::SelectItems(int first, int count, bool select)
{
    if (m_list == nullptr)
        return;
    QItemSelectionModel* selection = m_list->selectionModel();
    // The marked row loses its selection first, and it does so even when the range proves empty,
    // because the return comes later. Other selected rows stay as they are.
    const QModelIndex mark = selection->currentIndex();
    if (mark.isValid())
        selection->select(mark, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    // The range is cut at the end of the list: first 10 and count 5 in a list of 12 gives min(15,
    // 12) - 1 = 11, so rows 10 and 11.
    const int last = std::min(first + count, ItemCount()) - 1;
    if (count <= 0 || first < 0 || last < first)
        return;
    const QItemSelection rows(m_model->index(first, 0), m_model->index(last, CSlideListModel::ColumnCount - 1));
    selection->select(rows, (select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect));
}

void CSlidesDlg::SelectItemsFrom(int first)
{
    // When first is at or past the end, the count is zero or less. SelectItems then selects
    // nothing, and the scrolling is left out too.
    SelectItems(first, ItemCount() - first, true);
    if (first < ItemCount())
        m_list->scrollTo(m_model->index(first, 0));
}

std::vector<int> CSlidesDlg::GetSelectedItems() const
{
    std::vector<int> positions;
    if (m_list == nullptr)
        return positions;
    // Ranges come in no promised order and may cover a row more than once. Sorting and dropping
    // repeats turns 7-8 and 2-3 into 2, 3, 7, 8, and RemoveSelected relies on the front being the
    // topmost row.
    for (const QItemSelectionRange& range : m_list->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            positions.push_back(row);
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

QByteArray CSlidesDlg::GetSlideStyle(int position) const
{
    return m_model == nullptr ? QByteArray() : m_model->Field(position, "style");
}

void CSlidesDlg::ShowMarkedPicture(bool open)
{
    // Acts on the row with the mark, which is a single one and need not be selected.
    const QModelIndex mark = m_list != nullptr ? m_list->selectionModel()->currentIndex() : QModelIndex();
    if (!mark.isValid() || m_model == nullptr)
        return;
    // The path stays in its stored bytes, because a file name that does not fit the text encoding
    // would not survive being decoded and encoded again.
    const QByteArray path = m_model->Field(mark.row(), "folderpath") + '/' + m_model->Field(mark.row(), "filename");
    LogMessage(LogLevel::Info, "%s: %s", open ? "Open picture" : "Show in folder", path.constData());
    if (open)
        CDesktopOpener::OpenPicture(path, this);
    else
        CDesktopOpener::ShowInFolder(path, this);
}

void CSlidesDlg::SelectPositions(const std::vector<int>& positions)
{
    QItemSelection selection;
    // Gathers neighbouring positions into ranges, so 2, 3, 4, 7 becomes 2-4 and 7-7. The positions
    // have to be ascending for the runs to be found.
    for (size_t i = 0; i < positions.size();) {
        size_t j = i;
        while (j + 1 < positions.size() && positions[j + 1] == positions[j] + 1)
            ++j;
        selection.select(
            m_model->index(positions[i], 0), m_model->index(positions[j], CSlideListModel::ColumnCount - 1));
        i = j + 1;
    }
    // One call replaces the whole selection, so listeners hear of a single change.
    m_list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void CSlidesDlg::RemoveSelected()
{
    LOG_TRACE();
    const std::vector<int> positions = GetSelectedItems();
    // A failed edit is logged by the store and leaves the list as the table has it, which the
    // announcement shows; so for every edit here.
    static_cast<void>(m_links.slides.RemoveRows(positions));
    // The positions are those from before the removal, the count the one after it. Removing rows 8
    // and 9 of 10 leaves 8 rows, and min(8, 7) puts the mark on row 7, the new last one.
    if (!positions.empty() && ItemCount() > 0) {
        // The row that took the place of the first removed one carries the mark, unselected.
        const QModelIndex next = m_model->index(std::min(positions.front(), ItemCount() - 1), 0);
        // Clear empties the selection while the mark moves, so pressing Delete again does not take
        // the next slide as well.
        m_list->selectionModel()->setCurrentIndex(next, QItemSelectionModel::Clear);
    }
}

void CSlidesDlg::RemoveAll()
{
    LOG_TRACE();
    static_cast<void>(m_links.slides.RemoveAll());
}

void CSlidesDlg::MoveSlide(int direction)
{
    LOG_TRACE();
    const std::vector<int> positions = GetSelectedItems();
    if (m_links.slides.Database() == nullptr || positions.empty())
        return;
    // An empty result leaves the selection, the mark and the scroll position alone.
    const std::vector<int> moved = m_links.slides.MoveRows(positions, direction).positions;
    if (moved.empty())
        return;
    // The selection follows the moved slides, and the end they move towards stays in sight.
    SelectPositions(moved);
    // Upwards the topmost slide leads, downwards the lowest. If a step down returns 5 and 6, the
    // lead is 6.
    const int lead = direction < 0 ? moved.front() : moved.back();
    // NoUpdate moves the mark without touching the selection made just above.
    m_list->selectionModel()->setCurrentIndex(m_model->index(lead, 0), QItemSelectionModel::NoUpdate);
    m_list->scrollTo(m_model->index(lead, 0));
}

void CSlidesDlg::SetSlideStyle(const QByteArray& style)
{
    LOG_TRACE();
    const std::vector<int> positions = GetSelectedItems();
    if (m_links.slides.Database() == nullptr || positions.empty())
        return;
    static_cast<void>(m_links.slides.SetStyles(positions, style));
}

void CSlidesDlg::AddFiles()
{
    LOG_TRACE();
    const QStringList chosen = m_choosers.openFiles(
        this, LoadString(Str::SelectImageFiles), chooserFilter(Str::ImageFilesFilter, m_imageFilter));
    if (chosen.isEmpty() || m_links.slides.Database() == nullptr)
        return;
    QList<QByteArray> paths;
    for (const QString& path : chosen)
        paths.append(QFile::encodeName(path));
    // In the order the folder is indexed in, whatever order the chooser returns them in.
    std::sort(
        paths.begin(), paths.end(), [](const QByteArray& a, const QByteArray& b) { return NaturalOrder::Less(a, b); });
    // The count before the edit is the position of the first new slide. With 20 slides and 3
    // added, rows 20 to 22 are selected, provided the announcement has already refreshed the
    // model.
    const int before = ItemCount();
    const SlideImportResult result = m_links.slides.AppendPaths(paths);
    SelectItems(before, result.added, true);
    if (result.added > 0)
        m_list->scrollTo(m_model->index(before, 0));
    if (result.refused > 0) {
        const QString what = result.refused == 1 ? QStringLiteral("1 of the chosen pictures")
                                                 : QStringLiteral("%1 of the chosen pictures").arg(result.refused);
        showRefusals(this, result, what, QStringLiteral("picture"));
    }
}

void CSlidesDlg::ImportFile()
{
    LOG_TRACE();
    const QString filter = chooserFilter(Str::TextFileFilter, QString::fromLatin1(kTextFilePatterns));
    const QString path = m_choosers.openFile(this, LoadString(Str::SelectTextFile), filter);
    const QFileInfo file(path);
    if (path.isEmpty() || !file.exists() || file.isDir() || m_links.slides.Database() == nullptr)
        return;
    bool keep = false;
    // An empty list has nothing to lose, so no question is asked and keep stays false. Any answer
    // other than Yes or No leaves before the file is imported.
    if (ItemCount() > 0) {
        const int answer = PromptOverWriteXItems(ItemCount());
        if (answer != MessageBox::IdYes && answer != MessageBox::IdNo)
            return;
        keep = answer == MessageBox::IdNo;
    }
    const SlideImportResult result = m_links.slides.ImportFile(path, keep);
    if (result.refused > 0) {
        const QString what
            = (result.refused == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(result.refused))
            + QStringLiteral(" of ") + file.fileName();
        showRefusals(this, result, what, QStringLiteral("line"));
    }
}

void CSlidesDlg::ExportFile()
{
    LOG_TRACE();
    const QString filter = chooserFilter(Str::TextFileFilter, QString::fromLatin1(kTextFilePatterns));
    const QString path
        = m_choosers.saveFile(this, LoadString(Str::SelectTextFile), filter, QStringLiteral("slides.dat"));
    // Asked for only after the chooser has closed. The chooser runs its own event loop, during
    // which the slide show may replace its database, and a pointer taken earlier could be stale.
    CSlidesDB* db = m_links.slides.Database();
    if (path.isEmpty() || db == nullptr)
        return;
    if (!ExportSlides(*db, path)) {
        MessageBox::Request request;
        request.owner = this;
        request.text = QStringLiteral("The slide list could not be written to %1.").arg(path);
        request.caption = LoadString(Str::ErrorCaption);
        request.icon = MessageBox::Icon::Error;
        MessageBox::show(request);
    }
}

void CSlidesDlg::OnActivated(int position)
{
    LOG_TRACE();
    if (position >= 0)
        m_links.goTo.PostGoToSlide(position);
}

std::unique_ptr<QMenu> CSlidesDlg::CreateContextMenu(QPoint globalPos)
{
    // The point and the list's rectangle are compared in screen coordinates. Outside the list
    // there is no menu, and OnContextMenu takes the null as nothing to do.
    if (m_list == nullptr || !QRect(m_list->mapToGlobal(QPoint(0, 0)), m_list->size()).contains(globalPos))
        return nullptr;
    const QModelIndex mark = m_list->selectionModel()->currentIndex();
    // With no marked row, -1 matches no index below, so no layout item is checked. The check
    // follows the marked row, while choosing a style changes every selected one.
    const int markedStyle = mark.isValid() ? SlideStyleMenuIndex(GetSlideStyle(mark.row())) : -1;
    const QString direction = m_links.ini.Get(Settings::SlideDirection);

    // The dialog is the menu's parent, but the returned pointer owns it. Deleting the menu also
    // takes it off the dialog's children, so it is not deleted twice.
    auto menu = std::make_unique<QMenu>(this);
    // The marked row's picture first: what a person looking at a row reaches for.
    addCommand(*menu, Str::OpenPictureItem, Cmd::SlidesOpenPicture)->setEnabled(mark.isValid());
    addCommand(*menu, Str::ShowInFolderItem, Cmd::SlidesShowInFolder)->setEnabled(mark.isValid());
    menu->addSeparator();
    addCommand(*menu, Str::AddItem, Ctrl::SlidesAdd);
    addCommand(*menu, Str::RemoveItem, Ctrl::SlidesRemove);
    addCommand(*menu, Str::RemoveAllItem, Cmd::SlidesRemoveAll);
    menu->addSeparator();

    QMenu* layout = menu->addMenu(LoadString(Str::LayoutMenu));
    auto* styles = new QActionGroup(layout);
    int index = 0;
    // The running index matches markedStyle because SlideStyleMenuIndex counts in the same table
    // in the same order.
    for (const SlideStyle& style : SlideStyles())
        addRadio(*layout, *styles, style.nameId, style.command, index++ == markedStyle);

    QMenu* directions = menu->addMenu(LoadString(Str::DirectionMenu));
    auto* ways = new QActionGroup(directions);
    const bool reverse = direction == QLatin1String("reverse");
    const bool random = direction == QLatin1String("random");
    // Forward is marked for any setting that is neither "reverse" nor "random", an empty one
    // included.
    addRadio(*directions, *ways, Str::ForwardItem, Cmd::SlideDirectionForward, !reverse && !random);
    addRadio(*directions, *ways, Str::ReverseItem, Cmd::SlideDirectionReverse, reverse);
    addRadio(*directions, *ways, Str::RandomItem, Cmd::SlideDirectionRandom, random);
    menu->addSeparator();

    addCommand(*menu, Str::ImportItem, Cmd::SlidesImport);
    addCommand(*menu, Str::ExportItem, Cmd::SlidesExport);
    addCommand(*menu, Str::FolderManagerItem, Cmd::FolderManager);
    return menu;
}

void CSlidesDlg::OnContextMenu(QPoint globalPos)
{
    LOG_TRACE();
    const std::unique_ptr<QMenu> menu = CreateContextMenu(globalPos);
    if (!menu)
        return;
    const QAction* chosen = ExecMenu(*menu, globalPos);
    // The chosen action belongs to the menu, so its data is read while the menu is still alive.
    if (chosen != nullptr)
        OnCommand(chosen->data().toInt());
}

/*
 * Edits a list of folders as rows with two check boxes each and writes them back to a file. The
 * tree widget is where the rows live: Load fills it from the file, adding and removing act on it
 * directly, and Rows reads it back for saving and for the check made before the wizard finishes.
 * Load also remembers the path that OnApply writes to, so it has to come before the first Apply.
 * Adding or removing a row by itself leaves the file as it is.
 */
#include "config/FolderManagerDlg.h"

#include "base/Log.h"
#include "config/FolderList.h"
#include "core/MessageBox.h"
#include "core/Strings.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

enum Column { FolderColumn = 0, SubfoldersColumn = 1 };

// The header's picture: an empty check box as the style draws one, at 1x and 2x so that it stays
// sharp on a high-density screen.
QIcon EmptyCheckBoxIcon(const QWidget& widget)
{
    QStyle* style = widget.style();
    const int side = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &widget);
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        // The pixmap has side * ratio real pixels, while the ratio set on it keeps the painter in
        // logical units, so one option.rect serves both passes. A 16-pixel indicator gives pixmaps
        // of 16x16 and 32x32.
        QPixmap pixmap(QSize(side, side) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        QStyleOptionButton option;
        option.initFrom(&widget);
        option.rect = QRect(0, 0, side, side);
        option.state = QStyle::State_Enabled | QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, &widget);
        // Ending the painter finishes the drawing before the icon takes its copy of the pixmap.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

Qt::CheckState CheckState(bool set)
{
    return set ? Qt::Checked : Qt::Unchecked;
}

QString DesktopFolderChooser(QWidget* owner, const QString& title)
{
    return QFileDialog::getExistingDirectory(owner, title);
}

} // namespace

CFolderManagerDlg::CFolderManagerDlg(QWidget* owner)
    : CWizardPage(owner, Str::FoldersTitle, Str::FoldersSubtitle)
    , m_chooseFolder(DesktopFolderChooser)
{
    LOG_TRACE();
    Wizard().SetLonePageCaption(LoadString(Str::StartCaption));
    // The list is built first because AddButtons starts the tab order at m_list.
    BuildList();
    AddButtons();
}

CFolderManagerDlg::~CFolderManagerDlg() = default;

void CFolderManagerDlg::BuildList()
{
    m_list = new QTreeWidget(Body());
    // The numeric id as text, "1145" here, becomes the object name, so the widget can be looked up
    // by its id.
    m_list->setObjectName(QString::number(ListId));
    m_list->setAccessibleName(QStringLiteral("Folders"));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({tr("Folder"), tr("Subfolders")});
    const QIcon box = EmptyCheckBoxIcon(*m_list);
    for (int column : {FolderColumn, SubfoldersColumn}) {
        m_list->headerItem()->setIcon(column, box);
        m_list->headerItem()->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
    }
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setTextElideMode(Qt::ElideMiddle);
    // The folder takes the width the switch column leaves; the switch column fits its header.
    QHeaderView* header = m_list->header();
    // A tree's header stretches its last section by default, which would give the spare width to
    // the switch column instead of the folder.
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setSectionResizeMode(FolderColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(SubfoldersColumn, QHeaderView::ResizeToContents);
    m_list->setMinimumHeight(m_list->fontMetrics().height() * 6);

    // What the search takes, by the formats' names (the ImageFilter setting holds their extensions).
    auto* formats = new QLabel(tr("Pictures: JPEG, PNG, GIF, BMP, HEIC/HEIF, AVIF, JPEG XL, WebP, TIFF."), Body());
    formats->setAccessibleName(QStringLiteral("Supported pictures"));
    formats->setWordWrap(true);
    // A wrapped label asks for its height only for a given width, which the page's own minimum
    // leaves out: two lines are held for it (one on the wide wizard page, two on the folder manager).
    formats->setMinimumHeight(formats->fontMetrics().lineSpacing() * 2);

    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_list);
    layout->addWidget(formats);

    connect(m_list, &QTreeWidget::itemChanged, this, &CFolderManagerDlg::OnCheckboxChanged);
}

void CFolderManagerDlg::AddButtons()
{
    const auto makeButton = [this](const QString& text, int id, const QString& name) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QString::number(id));
        button->setAccessibleName(name);
        // Inside a QDialog a push button is auto-default unless told otherwise, and Enter could
        // then click it.
        button->setAutoDefault(false);
        return button;
    };
    m_add = makeButton(QStringLiteral("+"), AddId, tr("Add folder"));
    m_remove = makeButton(QStringLiteral("-"), RemoveId, tr("Remove folder"));
    m_apply = makeButton(tr("&Apply"), ApplyId, tr("Apply"));
    // "+" and "-" are square buttons, as tall as the row.
    for (QPushButton* button : {m_add, m_remove}) {
        const QSize hint = button->sizeHint();
        // The width is the larger of the row height and three times the text's width, so a wide
        // font keeps room around the sign. With a hint 24 high and a "+" 10 wide it is max(24, 30)
        // = 30.
        button->setFixedWidth(std::max(hint.height(), button->fontMetrics().horizontalAdvance(button->text()) * 3));
    }
    // Inserting by index at the front pushes what the row already holds to the right: "+", "-", a
    // gap one button wide, Apply, then the rest.
    ButtonRow()->insertWidget(0, m_add);
    ButtonRow()->insertWidget(1, m_remove);
    ButtonRow()->insertSpacing(2, m_add->width());
    ButtonRow()->insertWidget(3, m_apply);
    // Tab goes along the row from left to right, as it is shown.
    setTabOrder(m_list, m_add);
    setTabOrder(m_add, m_remove);
    setTabOrder(m_remove, m_apply);
    setTabOrder(m_apply, BackButton());
    setTabOrder(BackButton(), NextButton());

    connect(m_add, &QPushButton::clicked, this, [this] { OnAddFolder(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { OnRemoveFolder(); });
    // The result of OnApply can be dropped here, as OnApply has already told the person about a
    // failure.
    connect(m_apply, &QPushButton::clicked, this, [this] { OnApply(); });
}

bool CFolderManagerDlg::Load(const QString& locationFile)
{
    LOG_TRACE();
    // The path is kept whatever the read gives, so OnApply has its target even when Load returns
    // false.
    m_locationFile = locationFile;
    m_list->clear();
    std::vector<FolderRow> rows;
    const bool read = ReadFolderList(locationFile, rows);
    // Repainting is held back while the rows go in, so a long list is painted once and not row by
    // row.
    m_list->setUpdatesEnabled(false);
    for (const FolderRow& row : rows)
        AppendRow(row);
    m_list->setUpdatesEnabled(true);
    return read;
}

void CFolderManagerDlg::AppendRow(const FolderRow& row)
{
    // Filled before it joins the list, so that only a person's clicks report a changed check box.
    auto item = std::make_unique<QTreeWidgetItem>();
    // The flags hold for the whole item, so both columns can be toggled. ItemIsEditable is left
    // out, which keeps the folder text from being typed over.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setText(FolderColumn, row.folder);
    item->setToolTip(FolderColumn, row.folder);
    item->setCheckState(FolderColumn, CheckState(row.enabled));
    item->setCheckState(SubfoldersColumn, CheckState(row.subfolders));
    // This column shows a check box without text, so a screen reader needs a name to read out.
    item->setData(SubfoldersColumn, Qt::AccessibleTextRole, tr("Subfolders"));
    // The tree owns the item from here on, hence the release.
    m_list->addTopLevelItem(item.release());
}

std::vector<FolderRow> CFolderManagerDlg::Rows() const
{
    std::vector<FolderRow> rows;
    rows.reserve(static_cast<size_t>(m_list->topLevelItemCount()));
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_list->topLevelItem(i);
        // Anything but Unchecked counts as set, so a partially checked box would be saved as on.
        rows.push_back({item->text(FolderColumn), item->checkState(FolderColumn) != Qt::Unchecked,
            item->checkState(SubfoldersColumn) != Qt::Unchecked});
    }
    return rows;
}

bool CFolderManagerDlg::WriteLocationFile(const QString& path) const
{
    LOG_TRACE();
    return WriteFolderList(path, Rows());
}

void CFolderManagerDlg::OnAddFolder()
{
    LOG_TRACE();
    // The name stays as chosen: folder names are case-sensitive here.
    const QString folder = m_chooseFolder(this, LoadString(Str::SelectFolderTitle));
    // Covers a cancelled chooser, which gives an empty text, and a path that is not an existing
    // directory. Both end without a message.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    if (!IsStorableFolder(folder)) {
        LogMessage(LogLevel::Warning, "WARN: CFolderManagerDlg::OnAddFolder: refused %s",
            QFile::encodeName(folder).constData());
        MessageBox::show({this, LoadString(Str::FolderNotStorable).arg(folder), LoadString(Str::ImageSourceCaption),
            MessageBox::Buttons::Ok, MessageBox::Icon::Warning});
        return;
    }
    AppendRow({folder, true, true});
}

void CFolderManagerDlg::OnRemoveFolder()
{
    LOG_TRACE();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        if (m_list->topLevelItem(i)->isSelected()) {
            // takeTopLevelItem hands the item over to the caller, so the unique_ptr deletes it on
            // return. Leaving at once keeps the loop off the shifted indices and limits one click
            // to one row: with rows 1 and 3 selected, row 1 goes.
            std::unique_ptr<QTreeWidgetItem> removed(m_list->takeTopLevelItem(i));
            return;
        }
    }
}

bool CFolderManagerDlg::OnApply()
{
    LOG_TRACE();
    if (WriteLocationFile(m_locationFile))
        return true;
    MessageBox::show({this, LoadString(Str::FolderListNotSaved).arg(m_locationFile), LoadString(Str::ErrorCaption),
        MessageBox::Buttons::Ok, MessageBox::Icon::Warning});
    return false;
}

void CFolderManagerDlg::OnNext()
{
    LOG_TRACE();
    // The check looks at the rows on the screen and not at the file, so a folder enabled a moment
    // ago counts without Apply.
    if (!AnyFolderEnabled(Rows())) {
        MessageBox::show({this, LoadString(Str::NoFolderSelected), LoadString(Str::ImageSourceCaption),
            MessageBox::Buttons::Ok, MessageBox::Icon::Information});
        return;
    }
    Wizard().OnWizFinish();
}

void CFolderManagerDlg::OnCheckboxChanged(QTreeWidgetItem* item, int column)
{
    // Nothing has to be stored here, since the item itself holds the new state and Rows reads it
    // from there. Column 0 is the folder's own switch, column 1 the one for subfolders.
    LogMessage(LogLevel::Info, "in CXListCtrlTestDlg::OnCheckbox:  %d, %d", m_list->indexOfTopLevelItem(item), column);
}

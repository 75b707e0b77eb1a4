/*
 * Creates or edits a project in a modal sheet: its name, symbol and ordered list of source
 * folders, the first of which is the main one. The dialog works on its own copies, so cancelling
 * leaves the stored project untouched. Folder changes go through refreshFolders, which rebuilds
 * the rows and ends in refresh; name and symbol changes need only refresh. Choosing folders and
 * saving are asynchronous callbacks, which present connects to the file dialog and the workspace,
 * and the sheet closes only when a save reports success.
 */
#include "ui/projects/ProjectEditor.h"
#include "ui/kit/PlainText.h"

#include "base/Async.h"
#include "base/Json.h"
#include "base/Text.h"
#include "projects/ManagedProjectFolders.h"
#include "store/Workspace.h"
#include "store/WorkspaceProjects.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/ModuleHost.h"
#include "ui/kit/FileChooser.h"
#include "ui/kit/Icons.h"
#include "ui/kit/ButtonText.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QAbstractItemView>

// Differs for each existing project, while creating always has the same id.
QString ProjectEditorMode::id() const
{
    return project ? json::idString(project->id) : QStringLiteral("create");
}

// Built on the first call and then shared. The 12 names fill three rows of four in the chooser,
// and the chosen name itself is what gets saved, so renaming one affects projects that already use
// it.
const QStringList& ProjectEditor::symbols()
{
    static const QStringList list{
        QStringLiteral("folder"), QStringLiteral("briefcase"),  QStringLiteral("book"),           QStringLiteral("star"),
        QStringLiteral("hammer"), QStringLiteral("lightbulb"),  QStringLiteral("leaf"),           QStringLiteral("heart"),
        QStringLiteral("pencil"), QStringLiteral("music.note"), QStringLiteral("gamecontroller"), QStringLiteral("globe"),
    };
    return list;
}

// Rows are 50 high, matching the fixed height in refreshFolders. Three folders take 150; four
// would take 200 but are held at 154, and the rest is reached by scrolling. No folders gives 0.
int ProjectEditor::listHeight(int count)
{
    return std::min(50 * count, 154);
}

// Builds all widgets before the first refresh, because refreshFolders and refresh use the buttons,
// list and caption without null tests.
ProjectEditor::ProjectEditor(ProjectEditorMode mode, Callbacks callbacks, SkinPalette ink, QWidget* parent)
    : QDialog(parent), m_mode(std::move(mode)), m_callbacks(std::move(callbacks)), m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("ProjectEditor"));
    setFixedWidth(490);
    m_symbol = QStringLiteral("folder");
    // Editing starts from the stored folders and symbol; a project without a symbol gets "folder",
    // the same as a new one.
    if (m_mode.project) {
        m_folders = m_mode.project->folders;
        m_symbol = m_mode.project->symbol.value_or(QStringLiteral("folder"));
    }
    const bool create = m_mode.isCreate();
    setWindowTitle(create ? QStringLiteral("创建项目") : QStringLiteral("编辑项目"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(18);

    auto* titleRow = new QHBoxLayout();
    auto* title = new QLabel(create ? QStringLiteral("创建项目") : QStringLiteral("编辑项目"), this);
    QFont titleFont = title->font();
    // A font sized in pixels reports a point size of -1, so it has to be scaled in pixels instead.
    // 10 points become 15, and 13 pixels become 19 after truncation.
    if (titleFont.pointSizeF() > 0)
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    else
        titleFont.setPixelSize(int(titleFont.pixelSize() * 1.5));
    titleFont.setBold(true);
    title->setFont(titleFont);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("ProjectCancel"));
    close->setAccessibleName(QStringLiteral("关闭"));
    close->setAutoRaise(true);
    close->setFixedSize(26, 26);
    close->setIcon(icons::icon(QStringLiteral("xmark"), 13, m_ink.muted));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(close);
    layout->addLayout(titleRow);

    auto* nameRow = new QWidget(this);
    nameRow->setFixedHeight(39);
    auto* nameLine = new QHBoxLayout(nameRow);
    nameLine->setContentsMargins(6, 0, 10, 0);
    m_symbolButton = new QToolButton(nameRow);
    m_symbolButton->setAccessibleName(QStringLiteral("选择项目图标"));
    m_symbolButton->setAutoRaise(true);
    m_symbolButton->setFixedSize(27, 28);
    m_symbolButton->setPopupMode(QToolButton::InstantPopup);
    auto* chooser = new QMenu(m_symbolButton);
    auto* grid = new QWidget(chooser);
    auto* cells = new QGridLayout(grid);
    for (int i = 0; i < symbols().size(); ++i) {
        auto* cell = new QToolButton(grid);
        const QString symbol = symbols().at(i);
        cell->setObjectName(QStringLiteral("Symbol-") + symbol);
        cell->setToolTip(symbol);
        cell->setAutoRaise(true);
        cell->setFixedSize(29, 29);
        cell->setIcon(icons::icon(symbol, 25, m_ink.text));
        // A symbol without an icon shows its first letter, so the cell does not look empty.
        if (!icons::exists(symbol))
            cell->setText(symbol.left(1));
        // A click on a widget embedded in a menu does not close the menu as a normal entry would,
        // so it is closed here.
        connect(cell, &QToolButton::clicked, this, [this, chooser, symbol] {
            chooseSymbol(symbol);
            chooser->close();
        });
        // Index 6 lands in row 1, column 2.
        cells->addWidget(cell, i / 4, i % 4);
    }
    auto* gridAction = new QWidgetAction(chooser);
    gridAction->setDefaultWidget(grid);
    chooser->addAction(gridAction);
    m_symbolButton->setMenu(chooser);
    nameLine->addWidget(m_symbolButton);
    m_name = new QLineEdit(nameRow);
    m_name->setObjectName(QStringLiteral("ProjectName"));
    m_name->setAccessibleName(QStringLiteral("名称"));
    m_name->setPlaceholderText(QStringLiteral("项目名称"));
    m_name->setFrame(false);
    if (m_mode.project)
        m_name->setText(m_mode.project->name);
    // Connected only after the initial text is set. Otherwise setText would call refresh before
    // the save button and caption have been created.
    connect(m_name, &QLineEdit::textChanged, this, &ProjectEditor::refresh);
    nameLine->addWidget(m_name, 1);
    nameRow->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(m_ink.surface.name()));
    layout->addWidget(nameRow);

    auto* section = new QVBoxLayout();
    section->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("源文件夹"), this);
    QFont medium = heading->font();
    medium.setWeight(QFont::Medium);
    heading->setFont(medium);
    section->addWidget(heading);
    m_list = new QScrollArea(this);
    m_list->setObjectName(QStringLiteral("ProjectFolders"));
    m_list->setFrameShape(QFrame::NoFrame);
    // Lets the rows follow the width of the list; with the horizontal bar off, long names have to
    // be elided instead of scrolled to.
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget(m_list);
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_list->setWidget(rows);
    section->addWidget(m_list);

    m_addArea = new QWidget(this);
    auto* add = new QVBoxLayout(m_addArea);
    m_hint = new QLabel(QStringLiteral("在此电脑上添加文件夹"), m_addArea);
    add->addWidget(m_hint, 0, Qt::AlignHCenter);
    auto* addButton = new QPushButton(QStringLiteral("添加"), m_addArea);
    addButton->setObjectName(QStringLiteral("ProjectAddFolders"));
    addButton->setAccessibleName(QStringLiteral("添加源文件夹"));
    addButton->setIcon(icons::icon(QStringLiteral("folder.badge.plus"), 14, m_ink.text));
    connect(addButton, &QPushButton::clicked, this, &ProjectEditor::chooseFolders);
    add->addWidget(addButton, 0, Qt::AlignHCenter);
    section->addWidget(m_addArea);
    m_default = plaintext::label(QString(), this);
    m_default->setObjectName(QStringLiteral("ProjectDefaultFolder"));
    m_default->setWordWrap(true);
    section->addWidget(m_default);
    layout->addLayout(section);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setFlat(true);
    // Keeps the cancel button from becoming the default when it has the focus.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_save = new QPushButton(create ? QStringLiteral("创建项目") : QStringLiteral("保存"), this);
    m_save->setObjectName(QStringLiteral("ProjectSave"));
    m_save->setFixedHeight(32);
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &ProjectEditor::save);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    // Also calls refresh, so this one call brings the whole sheet up to date.
    refreshFolders();
    m_name->setFocus();
}

const QString ProjectEditor::name() const
{
    return m_name->text();
}

// Goes through textChanged, so a changed name refreshes the save button and the caption too.
void ProjectEditor::setName(const QString& name)
{
    m_name->setText(name);
}

void ProjectEditor::chooseSymbol(const QString& symbol)
{
    m_symbol = symbol;
    refresh();
}

// The present folders are placed before the new ones, and uniqueFolders deals with duplicates
// across both.
void ProjectEditor::addFolders(const QList<StoredUrl>& chosen)
{
    m_folders = LocalProject::uniqueFolders(m_folders + chosen);
    refreshFolders();
}

// Removing before prepending leaves exactly one copy: with A, B, C, making C the main folder gives
// C, A, B. Pass a copy and not a reference into m_folders, since removeAll would invalidate it
// before prepend reads it.
void ProjectEditor::makeMain(const StoredUrl& folder)
{
    m_folders.removeAll(folder);
    m_folders.prepend(folder);
    refreshFolders();
}

// Removing the first folder makes the next one the main folder. Removing the last one brings back
// the hint and, if a name is entered, the default folder caption.
void ProjectEditor::removeFolder(const StoredUrl& folder)
{
    m_folders.removeAll(folder);
    refreshFolders();
}

void ProjectEditor::chooseFolders()
{
    if (!m_callbacks.chooseFolders)
        return;
    QPointer<ProjectEditor> self(this);
    // The sheet can be closed while the folder dialog is open, so the pointer is tested after the
    // wait. No value means the choice was cancelled and the list stays as it is; the coroutine
    // takes the pointer as a parameter because a capture would not outlive the temporary lambda.
    async::launch([](QPointer<ProjectEditor> self) -> QCoro::Task<> {
        const std::optional<QList<StoredUrl>> chosen = co_await self->m_callbacks.chooseFolders();
        if (self && chosen)
            self->addFolders(*chosen);
    }(self));
}

// Reached from the button and from the Return key. The key is not stopped by a disabled button, so
// a blank name and a save in progress are checked here too.
void ProjectEditor::save()
{
    if (m_saving || text::isBlank(m_name->text()) || !m_callbacks.save)
        return;
    // Set before the task starts, so a second Return cannot save twice; the refresh then disables
    // the button.
    m_saving = true;
    refresh();
    QPointer<ProjectEditor> self(this);
    // Name, folders and symbol are copied when saving starts, so edits made during the wait do not
    // reach this save. If it reports false, the sheet stays open with its entries and the button
    // is enabled again.
    async::launch([](QPointer<ProjectEditor> self, QString name, QList<StoredUrl> folders,
                     QString symbol) -> QCoro::Task<> {
        const bool saved = co_await self->m_callbacks.save(name, folders, symbol);
        if (!self)
            co_return;
        self->m_saving = false;
        if (saved)
            self->accept();
        else
            self->refresh();
    }(self, m_name->text(), m_folders, m_symbol));
}

// Return is consumed even when save refuses, so QDialog never gets to press its default button for
// it. Other keys, such as Escape, keep their usual dialog behaviour.
void ProjectEditor::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        save();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ProjectEditor::refresh()
{
    const bool blank = text::isBlank(m_name->text());
    m_save->setEnabled(!blank && !m_saving);
    // The style sheet has no separate rule for the disabled state, so the fill colour has to show
    // it: text colour when saving is possible, translucent grey when not.
    const QColor fill = !blank && !m_saving ? m_ink.text : SkinPalette::withAlpha(QColor(Qt::gray), 0.45);
    // HexArgb keeps the alpha value; the plain colour name would drop it and paint solid grey.
    m_save->setStyleSheet(QStringLiteral("QPushButton { color: white; font-weight: 500; background: %1; border: none;"
                                         " border-radius: 8px; padding: 0 14px; }")
                              .arg(fill.name(QColor::HexArgb)));
    m_symbolButton->setIcon(icons::icon(m_symbol, 18, m_ink.text));
    m_symbolButton->setText(icons::exists(m_symbol) ? QString() : buttontext::literal(m_symbol.left(1)));

    // The default folder matters only when no source folder is chosen, and a blank name gives
    // nothing to base a suggestion on.
    const bool caption = m_folders.isEmpty() && !blank;
    m_default->setVisible(caption);
    if (caption) {
        StoredUrl folder;
        // A managed folder the project already has takes precedence over a suggestion. Otherwise
        // the suggestion is worked out from the current name, so it follows the typing.
        if (m_mode.project && m_mode.project->managedFolder)
            folder = *m_mode.project->managedFolder;
        else if (m_callbacks.suggestedFolder)
            folder = m_callbacks.suggestedFolder(m_name->text());
        const QString path = folder.localPath();
        QString shown = path;
        const QString home = QDir::homePath();
        // The slash in the test prevents false matches: with home /home/user, the path
        // /home/user/app becomes ~/app, while /home/user2/app stays whole. The tooltip is made
        // from the unshortened path.
        if (shown == home || shown.startsWith(home + u'/'))
            shown = u'~' + shown.mid(home.size());
        m_default->setText(QStringLiteral("默认工作目录  ") + shown);
        m_default->setToolTip(plaintext::toolTip(path));
    }
}

// Rebuilds all rows instead of patching them, as the main-folder label and the menu entries depend
// on the position.
void ProjectEditor::refreshFolders()
{
    // takeAt only detaches the item, so the widget and the layout item must each be deleted. The
    // widgets go at once and not through deleteLater, which is why the row menus below use queued
    // connections.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < m_folders.size(); ++i) {
        // A copy, because the menu handlers keep it beyond this loop and beyond later changes to
        // m_folders.
        const StoredUrl folder = m_folders.at(i);
        const QString path = folder.localPath();
        const QString last = QFileInfo(path).fileName();
        auto* row = new QWidget(m_list->widget());
        row->setFixedHeight(50);
        auto* line = new QHBoxLayout(row);
        auto* icon = new QLabel(row);
        icon->setPixmap(icons::pixmap(QStringLiteral("folder"), 14, m_ink.muted));
        line->addWidget(icon);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(0);
        // A deep folder's name and path give way with "…", keeping the row's mark and menu in view.
        auto* name = new ElidedLabel(last, Qt::ElideMiddle, row);
        name->setObjectName(QStringLiteral("ProjectFolderName"));
        texts->addWidget(name);
        auto* full = new ElidedLabel(path, Qt::ElideMiddle, row);
        full->setObjectName(QStringLiteral("ProjectFolderPath"));
        QPalette secondary = full->palette();
        secondary.setColor(QPalette::WindowText, m_ink.muted);
        full->setPalette(secondary);
        texts->addWidget(full);
        line->addLayout(texts, 1);
        if (i == 0) {
            auto* main = new QLabel(QStringLiteral("主文件夹"), row);
            main->setPalette(secondary);
            line->addWidget(main);
        }
        auto* more = new QToolButton(row);
        more->setAutoRaise(true);
        more->setAccessibleName(last + QStringLiteral("文件夹选项"));
        more->setIcon(icons::icon(QStringLiteral("ellipsis"), 13, m_ink.muted));
        more->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(more);
        // Queued so that the handler runs after the menu has finished with the click; called
        // directly, it would delete the row, its button and this menu while they are still in use.
        // The first row is already the main folder and does not get this entry.
        if (i > 0)
            connect(menu->addAction(QStringLiteral("设为主文件夹")), &QAction::triggered, this,
                    [this, folder] { makeMain(folder); }, Qt::QueuedConnection);
        connect(menu->addAction(QStringLiteral("移除文件夹")), &QAction::triggered, this,
                [this, folder] { removeFolder(folder); }, Qt::QueuedConnection);
        more->setMenu(menu);
        line->addWidget(more);
        m_rows->addWidget(row);
    }
    m_list->setVisible(!m_folders.isEmpty());
    // With no folders the height is 0 and the list is hidden as well.
    m_list->setFixedHeight(listHeight(int(m_folders.size())));
    m_hint->setVisible(m_folders.isEmpty());
    // An empty list leaves the add area more room, 20 above and below instead of 4.
    m_addArea->layout()->setContentsMargins(0, m_folders.isEmpty() ? 20 : 4, 0, m_folders.isEmpty() ? 20 : 4);
    refresh();
}

namespace projecteditor {

namespace {

// Returns no value when the dialog is cancelled. The guarded parent is null if the window has
// gone, in which case the dialog is created without a parent.
QCoro::Task<std::optional<QList<StoredUrl>>> chooseIn(QPointer<QWidget> parent)
{
    auto* dialog = new QFileDialog(parent, QString());
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    // The toolkit's own dialog, whose views can select several folders.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("添加文件夹"));
    // Several folders at once.
    if (auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (auto* tree = dialog->findChild<QAbstractItemView*>(QStringLiteral("treeView")))
        tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    const std::optional<QStringList> paths = co_await filechooser::choose(dialog);
    if (!paths)
        co_return std::nullopt;
    QList<StoredUrl> chosen;
    for (const QString& path : *paths)
        chosen.append(StoredUrl::fromLocalPath(path, true));
    co_return chosen;
}

// An id selects updating, no id selects creating. An empty result becomes false, which keeps the
// editor open.
QCoro::Task<bool> saveProject(Workspace& workspace, std::optional<QUuid> id, QString name, QList<StoredUrl> folders,
                              QString symbol)
{
    std::optional<LocalProject> stored;
    if (id)
        stored = co_await workspaceprojects::updateProject(workspace, *id, name, folders, symbol);
    else
        stored = co_await workspaceprojects::createProject(workspace, name, folders, symbol);
    co_return stored.has_value();
}

}  // namespace

void present(ModuleHost& host, ProjectEditorMode mode)
{
    // The callbacks run after this function has returned, so they capture the workspace pointer
    // and not the host reference; the workspace must outlive the sheet.
    Workspace* workspace = &host.workspace();
    ProjectEditor::Callbacks callbacks;
    callbacks.suggestedFolder = [workspace](const QString& name) {
        return ManagedProjectFolders(workspace->folders().managedProjectsRoot).suggested(name);
    };
    // Taken out now because mode is moved into the editor further down.
    const std::optional<QUuid> id = mode.project ? std::optional(mode.project->id) : std::nullopt;
    callbacks.save = [workspace, id](QString name, QList<StoredUrl> folders, QString symbol) {
        return saveProject(*workspace, id, std::move(name), std::move(folders), std::move(symbol));
    };
    // Guarded, since the window may be destroyed before the folder chooser is asked for.
    QPointer<QWidget> window = host.window();
    callbacks.chooseFolders = [window] { return chooseIn(window); };
    // One sheet at a time, as the window presents it.
    if (host.window()->findChild<ProjectEditor*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    // The window as direct parent is what lets the check above find an open sheet; while one
    // exists, a further call is dropped, even for another project.
    auto* sheet = new ProjectEditor(std::move(mode), std::move(callbacks), host.ink(), host.window());
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

}  // namespace projecteditor

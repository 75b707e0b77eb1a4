/*
 * Shows the settings page for connections and their models, and rebuilds the whole page whenever
 * the connections or the chosen model change. Change signals go through scheduleRebuild(), which
 * merges them into one rebuild() that makes new rows but carries the engine dock and, where still
 * valid, the open credential drawer over to the new page. Unsaved input belongs to m_edits, keyed
 * by connection id, and a connection not yet saved lives in m_newConnection. Rows, drawer and
 * sheets act through callbacks that save to the store and then refresh the selection.
 */
#include "ui/settings/ModelsIslandView.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/PlainText.h"

#include "ui/settings/OfficialEngineDock.h"

#include "provider/ConnectionDraft.h"
#include "provider/Connections.h"
#include "provider/ModelNaming.h"
#include "provider/ModelSelection.h"
#include "base/Errors.h"
#include <QScrollBar>
#include "ui/integrity/IntegrityCheckButton.h"
#include "ui/settings/CredentialDrawer.h"
#include "ui/settings/CredentialEdits.h"
#include "ui/settings/IslandModelRow.h"
#include "ui/settings/ModelSheets.h"
#include "ui/kit/SettingsIsland.h"
#include "ui/settings/VendorBadge.h"
#include "ui/kit/SettingsSymbols.h"
#include "ui/kit/AlertWidth.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QLabel* heading(const QString& text, const SkinPalette& ink)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("font-size:13px;font-weight:600;color:%1;").arg(ink.text.name()));
    return label;
}

QLabel* hint(const QString& text, const SkinPalette& ink)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setContentsMargins(14, 14, 14, 14);
    label->setStyleSheet(QStringLiteral("color:%1;font-size:13px;").arg(ink.muted.name()));
    return label;
}

}  // namespace

ModelsIslandView::ModelsIslandView(Connections& connections, ModelSelection& selection, SkinPalette ink, QWidget* parent)
    : QScrollArea(parent), m_connections(connections), m_selection(selection), m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("ModelsIslandView"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    viewport()->setAutoFillBackground(false);
    // Both signals lead to the same queued rebuild, so a save that triggers both costs only one.
    connect(&m_connections, &Connections::itemsChanged, this, &ModelsIslandView::scheduleRebuild);
    connect(&m_selection, &ModelSelection::changed, this, &ModelsIslandView::scheduleRebuild);
    rebuild();
}

ModelsIslandView::~ModelsIslandView() = default;

CredentialDrawer* ModelsIslandView::drawer() const
{
    return m_drawer.data();
}

ConnectionModelEditor* ModelsIslandView::editor() const
{
    return m_editor.data();
}

ModelSyncPanel* ModelsIslandView::syncPanel() const
{
    return m_sync.data();
}

// A connection is new while its id matches the unsaved one held here; the drawer's saved callback
// ends that.
bool ModelsIslandView::isNew(const APIConnection& connection) const
{
    return m_newConnection && m_newConnection->id == connection.id;
}

// The unsaved connection comes first, so its form opens at the top. Official engines are left out
// because the dock shows them.
QList<APIConnection> ModelsIslandView::services() const
{
    QList<APIConnection> out;
    if (m_newConnection)
        out.append(*m_newConnection);
    for (const APIConnection& connection : m_connections.items())
        if (!connection.isOfficialEngine())
            out.append(connection);
    return out;
}

QList<ModelChoice> ModelsIslandView::models() const
{
    QList<ModelChoice> out;
    // Goes through connection.models and not enabledModels(), so a disabled model keeps its row
    // and can be switched on again. Official engines are included here, unlike in services().
    for (const APIConnection& connection : m_connections.items())
        for (const QString& model : connection.models)
            out.append(ModelChoice{connection, model});
    return out;
}

QString ModelsIslandView::headerSubtitle(const APIConnection& connection)
{
    const QUrl url(connection.baseURL);
    // Text without a scheme, such as localhost/v1, parses as a bare path with no host, so it gets
    // the generic label, as does an invalid URL.
    const QString host = url.isValid() && !url.host().isEmpty() ? url.host() : QStringLiteral("自定义接口");
    return host + QStringLiteral(" · 已启用 ") + QString::number(connection.enabledModels().size()) + QStringLiteral(" 个模型");
}

OfficialEngineDock* ModelsIslandView::dock() const
{
    return m_dock.data();
}

bool ModelsIslandView::dockExpanded() const
{
    // Until a value is set, the dock is open exactly when there are no services. Once the user
    // toggles it or adds a connection, the stored value wins.
    return m_dockExpanded.value_or(services().isEmpty());
}

// Runs rebuild() once control is back in the event loop, so the widget whose signal led here is
// not replaced in the middle of its own handler. Further calls before then are dropped. With this
// as the timer's context, nothing runs if the view is destroyed first.
void ModelsIslandView::scheduleRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before rebuilding, so a change signalled during the rebuild queues another one
        // and is not lost.
        m_rebuildQueued = false;
        rebuild();
    });
}

// Builds a complete new page beside the old one and swaps them at the end. The drawer has to leave
// the old page before the service blocks are made, and the old page may go only after the dock and
// the drawer have moved.
void ModelsIslandView::rebuild()
{
    // The position is read now, because the swap below replaces the content it belongs to.
    const int scrolled = verticalScrollBar() ? verticalScrollBar()->value() : 0;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ModelsIslandPage"));
    page->setStyleSheet(QStringLiteral("#ModelsIslandPage{background:transparent;}"));
    m_column = new QVBoxLayout(page);
    m_column->setContentsMargins(22, 16, 22, 22);
    m_column->setSpacing(6);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("模型与连接"));
    title->setStyleSheet(QStringLiteral("font-size:19px;font-weight:600;color:%1;").arg(m_ink.text.name()));
    header->addWidget(title);
    header->addStretch();
    auto* add = new QPushButton(settingssymbols::icon(QStringLiteral("plus"), 12, Qt::white), QStringLiteral("添加接口"));
    add->setObjectName(QStringLiteral("ModelsAddConnection"));
    add->setFixedHeight(29);
    add->setCursor(Qt::PointingHandCursor);
    add->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:8px;padding:0 11px;font-size:13px;}")
                           .arg(m_ink.text.name()));
    connect(add, &QPushButton::clicked, this, &ModelsIslandView::addConnection);
    header->addWidget(add);
    m_column->addLayout(header);
    // The dock is created once and reused, which keeps its own state. Adding it to the new
    // column's layout gives it the new page as parent, so it is not deleted with the old one.
    if (!m_dock) {
        m_dock = new OfficialEngineDock(m_connections, m_selection, dockExpanded(), OfficialEngineDock::Operations::standard(), m_ink);
        connect(m_dock, &OfficialEngineDock::expandedChanged, this, [this](bool expanded) { m_dockExpanded = expanded; });
    }
    m_dock->setExpanded(dockExpanded());
    m_column->addWidget(m_dock);

    auto* servicesColumn = new QVBoxLayout;
    servicesColumn->setSpacing(6);
    servicesColumn->addWidget(heading(QStringLiteral("接口服务"), m_ink));
    auto* servicesIsland = new SettingsIsland(12, false, m_ink);
    const QList<APIConnection> list = services();
    if (list.isEmpty())
        servicesIsland->rows()->addWidget(hint(QStringLiteral("添加第一个接口以配置模型。"), m_ink));
    // A guarded copy is needed because serviceBlock() may point m_drawer at a new drawer while the
    // old one is still waiting here.
    QPointer<CredentialDrawer> kept = m_drawer;
    if (kept) {
        kept->setMoving(true);
        kept->setParent(nullptr);  // survives the old page; reused or dropped below
    }
    for (int i = 0; i < list.size(); ++i)
        servicesIsland->rows()->addWidget(serviceBlock(list[i], i == 0));
    // Still having no parent means no block took the drawer back: its connection was collapsed or
    // removed, or a new drawer replaced it. Only when m_drawer still points to it are the pointer
    // and its key cleared, so a replacement is left alone.
    if (kept && !kept->parent()) {
        kept->setMoving(false);
        kept->deleteLater();
        if (m_drawer == kept) {
            m_drawer = nullptr;
            m_drawerFor.reset();
        }
    }
    servicesColumn->addWidget(servicesIsland);
    m_column->addLayout(servicesColumn);

    auto* modelsColumn = new QVBoxLayout;
    modelsColumn->setSpacing(8);
    auto* modelsHeading = heading(QStringLiteral("聊天可选模型"), m_ink);
    modelsHeading->setContentsMargins(0, 12, 0, 0);
    modelsColumn->addWidget(modelsHeading);
    auto* modelsIsland = new SettingsIsland(12, false, m_ink);
    const QList<ModelChoice> all = models();
    if (all.isEmpty())
        modelsIsland->rows()->addWidget(hint(QStringLiteral("在上方展开任一接口，即可从该接口拉取或手动添加模型。"), m_ink));
    for (int i = 0; i < all.size(); ++i) {
        if (i > 0)
            modelsIsland->rows()->addWidget(new IslandRule(m_ink));
        modelsIsland->rows()->addWidget(modelRow(all[i], false));
    }
    modelsColumn->addWidget(modelsIsland);
    m_column->addLayout(modelsColumn);
    m_column->addStretch();

    // setWidget() would delete the old page at once. Taking it out first and deleting it later
    // matters because open() calls rebuild() directly from the click of a button on that page.
    QWidget* old = takeWidget();
    setWidget(page);
    if (old)
        old->deleteLater();
    // Put the reader back where they were; the scroll bar limits the value if the new page is
    // shorter.
    verticalScrollBar()->setValue(scrolled);
}

// Builds the header row for one connection and, if it is the expanded one, places the drawer under
// it. This is where a drawer set aside by rebuild() is taken back or replaced.
QWidget* ModelsIslandView::serviceBlock(const APIConnection& connection, bool first)
{
    auto* block = new QWidget;
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    if (!first)
        stack->addWidget(new IslandRule(m_ink));
    auto* headerRow = new QWidget;
    auto* header = new QHBoxLayout(headerRow);
    header->setContentsMargins(14, 9, 14, 9);
    header->setSpacing(10);
    const QStringList enabled = connection.enabledModels();
    // The badge is chosen by the first enabled model, or by the connection alone when none is
    // enabled.
    header->addWidget(new VendorBadge(ModelChoice{connection, enabled.isEmpty() ? QString() : enabled.first()}, 32, m_ink));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    // A long name or host is cut at the pane's edge, whole in its tooltip.
    auto* title = new ElidedLabel(connection.name.isEmpty() ? QStringLiteral("新接口") : connection.name, Qt::ElideRight, nullptr);
    title->setObjectName(QStringLiteral("ConnectionTitle"));
    title->setStyleSheet(QStringLiteral("font-size:13.5px;font-weight:500;color:%1;").arg(m_ink.text.name()));
    texts->addWidget(title);
    auto* subtitle = new ElidedLabel(headerSubtitle(connection), Qt::ElideMiddle, nullptr);
    subtitle->setObjectName(QStringLiteral("ConnectionSubtitle"));
    subtitle->setStyleSheet(QStringLiteral("font-size:11px;font-family:monospace;color:%1;").arg(m_ink.muted.name()));
    texts->addWidget(subtitle);
    header->addLayout(texts, 1);
    // An unsaved connection gets no check button.
    if (!isNew(connection)) {
        auto* check = new IntegrityCheckButton(connection, m_selection.choice(), m_connections, m_ink);
        header->addWidget(check);
    }
    // m_expanded may be empty, and an empty optional equals no id, so then every block is closed.
    const bool open = m_expanded == connection.id;
    auto* expand = new QPushButton(open ? QStringLiteral("收起") : QStringLiteral("编辑"));
    expand->setAccessibleName(QStringLiteral("编辑接口 ") + connection.name);
    expand->setCursor(Qt::PointingHandCursor);
    expand->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:none;border-radius:6px;padding:4px 9px;font-size:12px;color:%2;}")
                              .arg(m_ink.selected.name(), m_ink.text.name()));
    // The connection is captured by value, because the list it comes from is local to rebuild()
    // and gone by the time of a click.
    connect(expand, &QPushButton::clicked, this, [this, connection] { toggleExpanded(connection); });
    header->addWidget(expand);
    stack->addWidget(headerRow);
    if (open && m_edits.contains(connection.id)) {
        // A drawer's model rows are built from the record and the current choice. It is reused
        // only while both are equal to those it was made with; otherwise the rows would show old
        // models or mark the wrong one as current.
        const auto key = std::make_pair(connection, m_selection.choice());
        if (!m_drawer || !m_drawerFor || !(*m_drawerFor == key)) {
            if (m_drawer)
                m_drawer->deleteLater();
            m_drawer = makeDrawer(connection);
            m_drawerFor = key;
        }
        stack->addWidget(m_drawer);
        // Qt hides a widget when its parent changes, so a drawer carried over from the old page
        // must be shown again.
        m_drawer->setVisible(true);
        m_drawer->setMoving(false);
    }
    return block;
}

// Needs an entry in m_edits for this id, since the pointer is dereferenced below. open() inserts
// it, and serviceBlock() checks for it before calling.
CredentialDrawer* ModelsIslandView::makeDrawer(const APIConnection& connection)
{
    const QUuid id = connection.id;
    CredentialDrawer::Actions actions;
    const QPointer<ModelsIslandView> self(this);
    actions.saved = [this, self, id] {
        if (!self)
            return;
        // The saved record now comes from the store, so the unsaved copy is dropped; keeping it
        // would list the connection twice.
        if (m_newConnection && m_newConnection->id == id)
            m_newConnection.reset();
        m_selection.refreshChoice();
        scheduleRebuild();
    };
    actions.remove = [this, connection] { return removeConnection(connection); };
    actions.pull = [this, self](const APIConnection& record) {
        if (self)
            openSync(record);
    };
    actions.add = [this, self](const APIConnection& record) {
        // The absent original makes the editor open for adding, with this connection as its first
        // target.
        if (self)
            openEditor(ModelEditorItem{QUuid::createUuid(), record.id, std::nullopt});
    };
    QList<QWidget*> rows;
    // These rows can be edited, unlike the ones in the chat list further down the page.
    for (const QString& model : connection.models)
        rows.append(modelRow(ModelChoice{connection, model}, true));
    return new CredentialDrawer(connection, isNew(connection), m_connections, *m_edits.value(id), actions, rows, m_ink);
}

// Takes the connection by value, because the coroutine is suspended during the removal and a
// reference could outlive its source. If the store throws, the lines after the wait do not run, so
// the edits and the open drawer stay as they were.
QCoro::Task<> ModelsIslandView::removeConnection(APIConnection connection)
{
    const QUuid id = connection.id;
    QPointer<ModelsIslandView> self(this);
    // A connection that was never saved is not in the store, so dropping the local copy is enough.
    if (m_newConnection && m_newConnection->id == id) {
        m_newConnection.reset();
    } else {
        Connections* connections = &m_connections;
        co_await connections->remove(connection);
        // The view may have been destroyed during the wait; its members must not be touched then.
        if (!self)
            co_return;
    }
    // take() removes the entry as well, so no later block can build a drawer on edits about to be
    // deleted.
    if (CredentialEdits* edits = m_edits.take(id))
        edits->deleteLater();
    m_expanded.reset();
    m_selection.refreshChoice();
    scheduleRebuild();
}

QWidget* ModelsIslandView::modelRow(const ModelChoice& choice, bool editable)
{
    const bool current = m_selection.choice() && *m_selection.choice() == choice;
    // Stays an empty function for rows in the chat list, which offer no editing.
    std::function<void()> edit;
    if (editable)
        edit = [this, choice] { openEditor(ModelEditorItem{QUuid::createUuid(), choice.connection.id, choice.model}); };
    return new IslandModelRow(
        choice, current, [this, choice] { m_selection.use(choice); }, edit, [this, choice] { toggleModel(choice); }, m_ink);
}

void ModelsIslandView::addConnection()
{
    // At most one unsaved connection exists at a time. Pressing the button again returns to the
    // same one, with what was typed into it.
    if (!m_newConnection)
        m_newConnection = ConnectionDraft().configuration();
    // Folds the dock so that it takes no room above the new form.
    m_dockExpanded = false;
    open(*m_newConnection);
}

void ModelsIslandView::open(const APIConnection& connection)
{
    // Edits are made once per connection and owned by the view, not by the drawer. Collapsing and
    // reopening therefore keeps unsaved input. They must exist before rebuild(), or serviceBlock()
    // would show no drawer.
    if (!m_edits.contains(connection.id))
        m_edits.insert(connection.id, new CredentialEdits(ConnectionDraft(connection, QString()), !isNew(connection), this));
    m_expanded = connection.id;
    rebuild();
}

// One id is stored, so opening a connection closes the one open before it.
void ModelsIslandView::toggleExpanded(const APIConnection& connection)
{
    if (m_expanded == connection.id) {
        m_expanded.reset();
        scheduleRebuild();
    } else {
        open(connection);
    }
}

// Flips the model's enabled flag in a copy of the record and saves that whole record. A connection
// without a settings map starts from an empty one, so after the first toggle the map holds just
// this model.
void ModelsIslandView::toggleModel(const ModelChoice& choice)
{
    APIConnection record = choice.connection;
    ConnectionModelSettings settings = modelnaming::settings(choice);
    auto map = record.modelSettings.value_or(QMap<QString, ConnectionModelSettings>());
    settings.enabled = !settings.enabled;
    map.insert(choice.model, settings);
    record.modelSettings = map;
    try {
        m_connections.saveRecord(record);
    } catch (const UserFacingError& error) {
        m_issue = error.message();
        auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("保存失败"), error.message(), QMessageBox::Ok, this);
        alert->button(QMessageBox::Ok)->setText(QStringLiteral("好"));
        alert->setAttribute(Qt::WA_DeleteOnClose);
        plaintext::labelsOf(alert);
        alertwidth::keepTitleWhole(*alert);
        connect(alert, &QMessageBox::finished, this, [this] { m_issue.reset(); });
        // open() does not block, so the alert outlives this function and deletes itself on
        // closing. m_issue is kept for just as long.
        alert->open();
        return;
    }
    m_selection.refreshChoice();
}

// Exceptions from saveRecord() are deliberately let through: the sheet that called catches them,
// shows the text and stays open. The choice is refreshed only after a save that worked.
void ModelsIslandView::sheetSave(const APIConnection& record)
{
    m_connections.saveRecord(record);
    m_selection.refreshChoice();
}

void ModelsIslandView::openEditor(const ModelEditorItem& item)
{
    // One editor at a time: an earlier one still open is dropped before m_editor is pointed at its
    // replacement.
    if (m_editor)
        m_editor->deleteLater();
    m_editor = new ConnectionModelEditor(item, m_connections, [this](const APIConnection& record) { sheetSave(record); }, m_ink, this);
    // The sheet frees itself when closed.
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    m_editor->open();
}

void ModelsIslandView::openSync(const APIConnection& connection)
{
    if (m_sync)
        m_sync->deleteLater();
    m_sync = new ModelSyncPanel(connection, m_connections, [this](const APIConnection& record) { sheetSave(record); }, m_ink, this);
    m_sync->setAttribute(Qt::WA_DeleteOnClose);
    m_sync->open();
    // The listing starts only once the sheet is open, so the user sees its initial status while
    // waiting.
    m_sync->fetch();
}

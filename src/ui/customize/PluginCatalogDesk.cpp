/*
 * Shows the plugin catalog with its search, the detail page of a connected plugin or server, and
 * the dialogs for connecting and managing them. The navigation object holds the selection and the
 * query; changes there, in the MCP registry or in the Drive account lead to rebuild(), which
 * replaces the whole page below the header. Clicks therefore change the navigation or the registry
 * and let the signals redraw the page. Refreshing and removing run as coroutines and report in the
 * status line, which outlives the pages. One dialog at a time is kept, through setSheet().
 */
#include "ui/customize/PluginCatalogDesk.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "drive/DriveLibraryAccount.h"
#include "mcp/MCPTools.h"
#include "platform/UserDefaults.h"
#include "ui/customize/CatalogMark.h"
#include "ui/customize/CustomizationNavigation.h"
#include "ui/customize/MCPSettings.h"
#include "ui/customize/PluginConnectSheet.h"
#include "ui/drive/DriveLibrarySignIn.h"
#include "ui/kit/ClampedText.h"
#include "ui/kit/DestructiveConfirmation.h"
#include "ui/kit/Icons.h"
#include "ui/kit/PlainText.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The catalog's groups in the order they are drawn. A plugin gets a cell only if its section
// equals one of these strings exactly.
const QStringList sections{QStringLiteral("热门"), QStringLiteral("效率工具")};

QLabel* textLabel(const QString& text, int pixelSize, bool secondary, QWidget* parent, int weight = QFont::Normal)
{
    auto* label = new QLabel(text, parent);
    // Names and summaries are shown literally, never as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    if (secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
        label->setPalette(palette);
    }
    return label;
}

// A button as tall as the content its layout holds at its width, not as its own text would be.
class LayoutButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // QPushButton measures its own text and icon, which are empty here, and would give a row too
    // low for its labels. Without a layout the usual hint applies.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QPushButton::sizeHint(); }
    QSize minimumSizeHint() const override
    {
        return layout() ? layout()->minimumSize() : QPushButton::minimumSizeHint();
    }
};

// A flat button whose whole rectangle takes clicks and that lays out its own content.
QPushButton* rowButton(QWidget* parent)
{
    auto* button = new LayoutButton(parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // The fixed vertical policy holds a row at the height its layout asks for; pluginCell()
    // replaces it where the height depends on the width.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;text-align:left;}"));
    return button;
}

}  // namespace

// Tells dialogs apart, so that setSheet() can see that the requested one is already open. Managing
// one server is identified by its UUID in upper case without braces, and managing with no server
// chosen by a fixed word, so going from the general settings to a certain server counts as another
// dialog.
QString PluginCatalogDesk::Dialog::id() const
{
    switch (kind) {
    case Kind::connect:
        return plugin ? plugin->id : QString();
    case Kind::manage:
        return server ? server->toString(QUuid::WithoutBraces).toUpper() : QStringLiteral("settings");
    case Kind::addCustom:
        return QStringLiteral("custom");
    case Kind::drive:
        return QStringLiteral("drive");
    }
    return {};
}

// Builds the parts that last as long as the desk: scroll area, heading, search box, action buttons
// and status line. The tools and drive pointers in the services are dereferenced here and must not
// be null. The header's parts get no layout yet; the first rebuild() arranges them for the width.
PluginCatalogDesk::PluginCatalogDesk(CustomizationNavigation& navigation, Services services, QWidget* parent)
    : QWidget(parent), m_navigation(navigation), m_services(std::move(services)), m_tools(*m_services.tools),
      m_drive(*m_services.drive)
{
    setObjectName(QStringLiteral("PluginCatalogDesk"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    m_content = new QWidget(m_scroll);
    m_content->setObjectName(QStringLiteral("PluginCatalogContent"));
    m_column = new QVBoxLayout(m_content);
    m_column->setSpacing(0);
    m_scroll->setWidget(m_content);
    outer->addWidget(m_scroll);

    m_header = new QWidget(m_content);
    m_header->setObjectName(QStringLiteral("PluginCatalogHeader"));
    m_heading = new QWidget(m_header);
    auto* heading = new QVBoxLayout(m_heading);
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(6);
    heading->addWidget(textLabel(QStringLiteral("插件"), 25, false, m_heading, QFont::DemiBold));
    heading->addWidget(textLabel(QStringLiteral("连接插件，让 Tamsel 在你的各类工具中协同工作"), 14, true, m_heading));

    m_searchBox = new QWidget(m_header);
    m_searchBox->setObjectName(QStringLiteral("PluginSearchBox"));
    m_searchBox->setFixedHeight(32);
    m_searchBox->setStyleSheet(QStringLiteral("#PluginSearchBox{border:1px solid rgb(222,222,222);border-radius:16px;}"));
    auto* search = new QHBoxLayout(m_searchBox);
    search->setContentsMargins(10, 0, 10, 0);
    search->setSpacing(6);
    auto* glass = new QLabel(m_searchBox);
    glass->setPixmap(icons::pixmap(QStringLiteral("magnifyingglass"), 13, palette().color(QPalette::PlaceholderText),
                                   devicePixelRatioF()));
    search->addWidget(glass);
    m_search = new QLineEdit(m_searchBox);
    m_search->setObjectName(QStringLiteral("PluginSearch"));
    m_search->setFrame(false);
    m_search->setPlaceholderText(QStringLiteral("搜索插件"));
    m_search->setAccessibleName(QStringLiteral("搜索插件"));
    m_search->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;}"));
    // Set before textChanged is connected, so taking over the present query does not write it back
    // to the navigation.
    m_search->setText(m_navigation.query());
    search->addWidget(m_search, 1);
    m_clear = new QToolButton(m_searchBox);
    m_clear->setObjectName(QStringLiteral("PluginSearchClear"));
    m_clear->setAutoRaise(true);
    m_clear->setIcon(icons::icon(QStringLiteral("xmark.circle.fill"), 13, palette().color(QPalette::PlaceholderText)));
    m_clear->setAccessibleName(QStringLiteral("清除搜索"));
    search->addWidget(m_clear);
    // The field and the navigation's query follow each other. Each direction compares first, which
    // ends the loop after one round and keeps setText() from moving the cursor to the end while
    // the user types.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text != m_navigation.query())
            m_navigation.setQuery(text);
    });
    connect(m_clear, &QToolButton::clicked, this, [this] { m_navigation.setQuery(QString()); });

    m_actions = new QWidget(m_header);
    auto* actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    const QColor ink = palette().color(QPalette::WindowText);
    m_refreshButton = new QToolButton(m_actions);
    m_refreshButton->setObjectName(QStringLiteral("PluginRefresh"));
    m_refreshButton->setAutoRaise(true);
    m_refreshButton->setFixedSize(29, 32);
    m_refreshButton->setIcon(icons::icon(QStringLiteral("arrow.clockwise"), 14, ink));
    m_refreshButton->setToolTip(QStringLiteral("刷新连接的工具"));
    m_refreshButton->setAccessibleName(QStringLiteral("刷新连接的工具"));
    connect(m_refreshButton, &QToolButton::clicked, this, [this] { refresh(m_tools.servers()); });
    actions->addWidget(m_refreshButton);
    auto* manage = new QToolButton(m_actions);
    manage->setObjectName(QStringLiteral("PluginManage"));
    manage->setAutoRaise(true);
    manage->setFixedSize(29, 32);
    manage->setIcon(icons::icon(QStringLiteral("gearshape"), 14, ink));
    manage->setToolTip(QStringLiteral("管理 MCP 服务"));
    manage->setAccessibleName(QStringLiteral("管理 MCP 服务"));
    connect(manage, &QToolButton::clicked, this, [this] { setSheet(Dialog::manage(std::nullopt)); });
    actions->addWidget(manage);
    auto* add = new QToolButton(m_actions);
    add->setObjectName(QStringLiteral("PluginAdd"));
    add->setText(QStringLiteral("添加"));
    add->setIcon(icons::icon(QStringLiteral("chevron.down"), 9, Qt::white));
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Right-to-left layout puts the arrow icon after the text instead of before it.
    add->setLayoutDirection(Qt::RightToLeft);
    add->setPopupMode(QToolButton::InstantPopup);
    add->setFixedHeight(32);
    add->setAccessibleName(QStringLiteral("添加插件"));
    add->setStyleSheet(QStringLiteral("QToolButton{color:white;background:rgb(26,26,26);border-radius:16px;padding:0 12px;}"
                                      "QToolButton::menu-indicator{image:none;width:0;}"));
    auto* menu = new QMenu(add);
    menu->setObjectName(QStringLiteral("PluginAddMenu"));
    connect(menu->addAction(QStringLiteral("添加自定义 MCP 服务…")), &QAction::triggered, this,
            [this] { setSheet(Dialog::addCustom()); });
    menu->addSeparator();
    // Each action keeps its own copy of the plugin, as the loop variable is only a reference.
    for (const CatalogPlugin& plugin : CatalogPlugin::all())
        connect(menu->addAction(plugin.name), &QAction::triggered, this, [this, plugin] { select(plugin); });
    add->setMenu(menu);
    actions->addWidget(add);
    m_column->addWidget(m_header);

    m_statusLine = new QLabel(m_content);
    m_statusLine->setObjectName(QStringLiteral("PluginStatus"));
    m_statusLine->setAccessibleName(QStringLiteral("PluginStatus"));
    m_statusLine->setTextFormat(Qt::PlainText);
    m_statusLine->setWordWrap(true);
    m_statusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette muted = m_statusLine->palette();
    muted.setColor(QPalette::WindowText, muted.color(QPalette::PlaceholderText));
    m_statusLine->setPalette(muted);
    m_statusLine->setContentsMargins(0, 14, 0, 0);

    // A status belongs to the page it was reported on, so moving to another one drops it. A
    // changed query leaves it in place.
    connect(&m_navigation, &CustomizationNavigation::selectionChanged, this, [this] {
        m_status.reset();
        rebuild();
    });
    connect(&m_navigation, &CustomizationNavigation::queryChanged, this, [this] {
        if (m_search->text() != m_navigation.query())
            m_search->setText(m_navigation.query());
        rebuild();
    });
    // Serves a request to focus the search field. The work waits for the next turn of the event
    // loop, when the current signal and any rebuild are over. Several calls may queue up before
    // that, so the request is checked again and then cleared; the first one serves it and the
    // others find nothing.
    auto focus = [this] {
        if (!m_navigation.focusRequest())
            return;
        QPointer<PluginCatalogDesk> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self || !self->m_navigation.focusRequest())
                return;
            self->m_search->setFocus(Qt::OtherFocusReason);
            self->m_navigation.setFocusRequest(std::nullopt);
        });
    };
    connect(&m_navigation, &CustomizationNavigation::focusRequestChanged, this, focus);
    connect(&m_tools, &MCPTools::serversChanged, this, &PluginCatalogDesk::rebuild);
    connect(&m_tools, &MCPTools::browserConnectedChanged, this, &PluginCatalogDesk::rebuild);
    connect(&m_tools, &MCPTools::chromePreparedChanged, this, &PluginCatalogDesk::rebuild);
    connect(&m_drive, &DriveLibraryAccount::changed, this, &PluginCatalogDesk::rebuild);
    // The page is built before focus() handles a request that was made before the desk existed and
    // so sends no signal to it.
    rebuild();
    focus();
}

// An open dialog is a child of the window, not of the desk, and would outlive it. It is
// disconnected first so that its deletion cannot call back into a desk that is being destroyed.
PluginCatalogDesk::~PluginCatalogDesk()
{
    if (m_sheetView) {
        m_sheetView->disconnect(this);
        delete m_sheetView;
    }
}

// The server's explicit flag decides when it is set, even against the tool list: true with no
// tools counts as discovered, false with three tools does not. Only when the flag is unset does a
// non-empty list count.
bool PluginCatalogDesk::discovered(const MCPServer& server)
{
    return server.discovered ? *server.discovered : !server.tools.isEmpty();
}

// Keeps the catalog's own order, so filtering never rearranges the cells.
QList<CatalogPlugin> PluginCatalogDesk::sectionPlugins(const QString& section, const QString& query)
{
    QList<CatalogPlugin> shown;
    for (const CatalogPlugin& plugin : CatalogPlugin::all())
        if (plugin.section == section && plugin.matches(query))
            shown.append(plugin);
    return shown;
}

// Servers that belong to a catalog plugin are left out, because the plugin's cell stands for them.
// The rest match the query by name or by place.
QList<MCPServer> PluginCatalogDesk::customServers(const QList<MCPServer>& servers, const QString& query)
{
    QList<MCPServer> shown;
    for (const MCPServer& server : servers) {
        if (CatalogPlugin::forServer(server))
            continue;
        // An endpoint without a host, such as a local file, is searched by its file name: a path
        // ending in /bin/notes is found under "notes", a web address under its host.
        const QString place = server.endpoint.host().isEmpty() ? server.endpoint.fileName() : server.endpoint.host();
        if (CatalogPlugin::matches(query, {server.name, place}))
            shown.append(server);
    }
    return shown;
}

// Three kinds of plugin have a state of their own in the Drive account or the registry. For the
// others the server with exactly the plugin's endpoint is looked up, and being listed is not
// enough: it must also have been discovered. A plugin with no endpoint is never connected by this
// path.
bool PluginCatalogDesk::connected(const CatalogPlugin& plugin) const
{
    using A = CatalogPlugin::Authorization;
    switch (plugin.authorization) {
    case A::driveAccount:
        return m_drive.connected();
    case A::localBrowser:
        return m_tools.browserConnected();
    case A::chromeTab:
        return m_tools.chromePrepared();
    default:
        break;
    }
    if (!plugin.endpoint)
        return false;
    for (const MCPServer& server : m_tools.servers())
        if (server.endpoint == *plugin.endpoint)
            return discovered(server);
    return false;
}

int PluginCatalogDesk::sidePadding() const
{
    // This limit is separate from the one for two columns: at a width of 527 the grid has two
    // columns but still the narrow margin of 18.
    return width() < 530 ? 18 : 30;
}

bool PluginCatalogDesk::driveChatEnabled() const
{
    // Chat use of Drive is on unless a stored value turns it off; a missing store or an unset key
    // both give true.
    return !m_services.defaults || m_services.defaults->boolean(driveChatKey).value_or(true);
}

// Margins follow every resize, but the page is built again only when a limit is crossed. Going
// from 600 to 660 keeps two columns and the stacked header, so nothing is rebuilt; going on to 680
// switches to the wide header. The limits here must equal those in rebuild(), otherwise every
// resize between them would build the page anew.
void PluginCatalogDesk::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int columns = width() >= 525 ? 2 : 1;
    const bool wide = width() >= 670;
    m_column->setContentsMargins(sidePadding(), 20, sidePadding(), 20);
    if (columns != m_columns || wide != m_wide)
        rebuild();
}

// Arranges the same three parts in one row when wide, or with the heading above the search box and
// buttons when narrow.
void PluginCatalogDesk::placeHeader()
{
    // A widget takes a new layout only after the old one is gone. Deleting a layout leaves its
    // widgets alive as children of the header, so they can be placed again.
    delete m_header->layout();
    if (m_wide) {
        auto* row = new QHBoxLayout(m_header);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(m_heading, 1, Qt::AlignTop);
        row->addSpacing(6);
        // Both branches set the minimum, the maximum and the policy of the search box, since each
        // has to undo what the other left behind.
        m_searchBox->setMinimumWidth(120);
        m_searchBox->setMaximumWidth(225);
        m_searchBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        row->addWidget(m_searchBox, 0, Qt::AlignTop);
        row->addWidget(m_actions, 0, Qt::AlignTop);
        row->setStretchFactor(m_searchBox, 0);
    } else {
        auto* column = new QVBoxLayout(m_header);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        column->addWidget(m_heading);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        m_searchBox->setMinimumWidth(0);
        m_searchBox->setMaximumWidth(QWIDGETSIZE_MAX);
        m_searchBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->addWidget(m_searchBox, 1);
        row->addWidget(m_actions);
        column->addLayout(row);
    }
}

// Draws the present state from nothing: header controls, then the page for the selection, then the
// status line. It can run at any time, also from a click inside the page it replaces. Pages hold
// no state worth keeping, so whatever must survive belongs in the desk, the navigation or the
// registry.
void PluginCatalogDesk::rebuild()
{
    m_columns = width() >= 525 ? 2 : 1;
    const bool wide = width() >= 670;
    // The header is arranged again only when its form changes; the missing layout covers the first
    // call, when m_wide may already equal the new value.
    if (wide != m_wide || !m_header->layout()) {
        m_wide = wide;
        placeHeader();
    }
    m_column->setContentsMargins(sidePadding(), 20, sidePadding(), 20);
    m_clear->setVisible(!m_navigation.query().isEmpty());
    m_refreshButton->setEnabled(!m_refreshing);
    m_refreshButton->setIcon(icons::icon(m_refreshing ? QStringLiteral("ellipsis") : QStringLiteral("arrow.clockwise"), 14,
                                         palette().color(QPalette::WindowText)));

    if (m_body) {
        // Out of the tree at once; deleted once the click that may have led here is over.
        m_column->removeWidget(m_body);
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
        m_body = nullptr;
    }
    // The status label is only taken out of the column and comes back below the new page. Left in,
    // its layout item would be deleted by the loop and the label would lose its place.
    m_column->removeWidget(m_statusLine);
    // The header stays first; the stretch below the status goes with the old page.
    while (m_column->count() > 1)
        delete m_column->takeAt(1);

    // Chooses a detail page only while its subject is there. A server that was removed, or a Drive
    // account or browser that was disconnected, leaves page null, and the catalog is shown
    // although the selection still names the old subject. The Chrome page has no such condition.
    const CustomizationSelection selection = m_navigation.selection();
    QWidget* page = nullptr;
    using K = CustomizationSelection::Kind;
    if (selection.kind == K::server) {
        if (const MCPServer* server = m_tools.server(selection.serverID))
            page = serverDetail(*server);
    } else if (selection.kind == K::drive && m_drive.connected()) {
        page = driveDetail();
    } else if (selection.kind == K::browser && m_tools.browserConnected()) {
        page = browserDetail();
    } else if (selection.kind == K::chrome) {
        page = chromeDetail();
    }
    const bool catalog = page == nullptr;
    // Title, search and actions belong to the catalog; a detail page is shown without them.
    m_header->setVisible(catalog);
    m_body = catalog ? catalogPage() : page;
    m_column->addWidget(m_body);
    m_column->addWidget(m_statusLine);
    m_column->addStretch(1);
    syncStatus();
}

void PluginCatalogDesk::syncStatus()
{
    // Hidden rather than just empty, so that its top margin takes no room when there is nothing to
    // say.
    m_statusLine->setVisible(m_status.has_value());
    m_statusLine->setText(m_status.value_or(QString()));
}

// Changes only the status line. Code that also changes the page sets m_status directly and calls
// rebuild(), which ends in the same sync.
void PluginCatalogDesk::setStatus(std::optional<QString> status)
{
    m_status = std::move(status);
    syncStatus();
}

QWidget* PluginCatalogDesk::sectionLabel(const QString& title, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 31, 0, 14);
    QLabel* label = textLabel(title, 17, false, box, QFont::DemiBold);
    label->setObjectName(QStringLiteral("PluginSection"));
    layout->addWidget(label);
    return box;
}

// Builds the catalog for the current query: the groups with their cells, the custom servers, or a
// note that nothing was found. Groups without a match are left out together with their titles.
QWidget* PluginCatalogDesk::catalogPage()
{
    auto* page = new QWidget(m_content);
    page->setObjectName(QStringLiteral("PluginCatalogPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 13, 0, 0);
    column->setSpacing(0);
    auto* open = new QLabel(QStringLiteral("公开"), page);
    open->setObjectName(QStringLiteral("PluginPublic"));
    QFont openFont = open->font();
    openFont.setPixelSize(13);
    openFont.setWeight(QFont::Medium);
    open->setFont(openFont);
    open->setFixedHeight(33);
    open->setStyleSheet(QStringLiteral("QLabel{background:rgb(241,241,241);border-radius:16px;padding:0 14px;}"));
    column->addWidget(open, 0, Qt::AlignLeft);

    const QString query = m_navigation.query();
    for (const QString& section : sections) {
        const QList<CatalogPlugin> plugins = sectionPlugins(section, query);
        if (plugins.isEmpty())
            continue;
        column->addWidget(sectionLabel(section, page));
        auto* gridBox = new QWidget(page);
        gridBox->setObjectName(QStringLiteral("PluginGrid"));
        auto* grid = new QGridLayout(gridBox);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(22);
        grid->setVerticalSpacing(11);
        // Cells fill the grid row by row. With two columns the cell at index 3 goes to row 1,
        // column 1; with one column it goes to row 3. m_columns is at least 1, as rebuild() sets
        // it before the page is built.
        for (qsizetype i = 0; i < plugins.size(); ++i)
            grid->addWidget(pluginCell(plugins[i], gridBox), int(i / m_columns), int(i % m_columns));
        // Equal stretch keeps the columns the same width. The second column gets it even when a
        // search leaves a single cell, which therefore does not spread over the whole row.
        for (int c = 0; c < m_columns; ++c)
            grid->setColumnStretch(c, 1);
        column->addWidget(gridBox);
    }

    const QList<MCPServer> custom = customServers(m_tools.servers(), query);
    if (!custom.isEmpty()) {
        column->addWidget(sectionLabel(QStringLiteral("自定义连接"), page));
        for (const MCPServer& server : custom)
            column->addWidget(customRow(server, page));
    }

    // Asks the whole catalog, without regard to sections. The note appears only if neither a
    // plugin nor a custom server matches.
    bool any = false;
    for (const CatalogPlugin& plugin : CatalogPlugin::all())
        any = any || plugin.matches(query);
    if (!any && custom.isEmpty()) {
        auto* none = new QWidget(page);
        none->setObjectName(QStringLiteral("PluginNoResults"));
        auto* noneColumn = new QVBoxLayout(none);
        noneColumn->setContentsMargins(0, 32, 0, 32);
        auto* glass = new QLabel(none);
        glass->setPixmap(icons::pixmap(QStringLiteral("magnifyingglass"), 28, palette().color(QPalette::PlaceholderText),
                                       devicePixelRatioF()));
        noneColumn->addWidget(glass, 0, Qt::AlignHCenter);
        QLabel* text = textLabel(QStringLiteral("没有“%1”的结果").arg(query), 17, false, none, QFont::DemiBold);
        text->setAlignment(Qt::AlignHCenter);
        noneColumn->addWidget(text);
        QLabel* hint = textLabel(QStringLiteral("检查拼写或尝试新的搜索。"), 13, true, none);
        hint->setAlignment(Qt::AlignHCenter);
        noneColumn->addWidget(hint);
        column->addWidget(none);
    }
    return page;
}

// One plugin as a clickable cell. Whether it is connected is read once here and decides the
// accessible name and the symbol; the signals connected in the constructor rebuild the page when
// that state changes.
QWidget* PluginCatalogDesk::pluginCell(const CatalogPlugin& plugin, QWidget* parent)
{
    const bool on = connected(plugin);
    QPushButton* cell = rowButton(parent);
    cell->setObjectName(QStringLiteral("Catalog-") + plugin.id);
    cell->setAccessibleName((on ? QStringLiteral("管理 ") : QStringLiteral("连接 ")) + plugin.name);
    // Holds the symbol's name on the button itself, because the picture in the label cannot be
    // read back as a name.
    cell->setProperty("symbol", on ? QStringLiteral("ellipsis") : QStringLiteral("plus"));
    cell->setMinimumHeight(60);
    // As tall as its summary's lines at the cell's width.
    QSizePolicy grows(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The summary wraps to one or two lines depending on the width, so the fixed height from
    // rowButton() would not fit. The layout is asked for a height at the actual width instead.
    grows.setHeightForWidth(true);
    cell->setSizePolicy(grows);
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    auto* mark = new CatalogMark(plugin.id, 36, cell);
    // The labels lie over the button and would take the mouse from it; passing the events through
    // makes the whole cell clickable. The same holds for the text and the symbol below.
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(mark);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel* name = textLabel(plugin.name, 14, false, cell, QFont::Medium);
    name->setWordWrap(false);
    texts->addWidget(name);
    // Two lines at most, the rest cut with "…"; the cell's tooltip holds it whole.
    auto* summary = new ClampedText(plugin.summary, 2, cell);
    summary->setObjectName(QStringLiteral("PluginSummary"));
    QFont summaryFont = summary->font();
    summaryFont.setPixelSize(12);
    summary->setFont(summaryFont);
    QPalette secondary = summary->palette();
    secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
    summary->setPalette(secondary);
    texts->addWidget(summary);
    cell->setToolTip(plaintext::toolTip(plugin.summary));
    for (QWidget* label : std::initializer_list<QWidget*>{name, summary})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addLayout(texts, 1);
    auto* symbol = new QLabel(cell);
    symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    symbol->setPixmap(icons::pixmap(on ? QStringLiteral("ellipsis") : QStringLiteral("plus"), on ? 12 : 16,
                                    palette().color(QPalette::WindowText), devicePixelRatioF()));
    row->addWidget(symbol);
    // The plugin is copied into the handler, since the argument refers to a list that ends with
    // catalogPage().
    connect(cell, &QPushButton::clicked, this, [this, plugin] { select(plugin); });
    return cell;
}

// One server outside the catalog as a row, with its tool count once it has been discovered.
QWidget* PluginCatalogDesk::customRow(const MCPServer& server, QWidget* parent)
{
    QPushButton* button = rowButton(parent);
    button->setObjectName(QStringLiteral("PluginCustomRow"));
    button->setAccessibleName(server.name);
    button->setMinimumHeight(52);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(12);
    auto* mark = new CatalogMark(std::nullopt, 34, button);
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(mark);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel* name = textLabel(server.name, 13, false, button, QFont::Medium);
    QLabel* line = textLabel(discovered(server) ? QStringLiteral("已导入 %1 个工具").arg(server.tools.size())
                                                : QStringLiteral("待连接"),
                             12, true, button);
    line->setObjectName(QStringLiteral("PluginCustomLine"));
    for (QLabel* label : {name, line}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
    auto* chevron = new QLabel(button);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    chevron->setPixmap(icons::pixmap(QStringLiteral("chevron.right"), 12, palette().color(QPalette::PlaceholderText),
                                     devicePixelRatioF()));
    row->addWidget(chevron);
    // The handler keeps the id and not the server, whose copy would grow old. A discovered server
    // opens its detail page; one still waiting opens the settings dialog with that server
    // selected, where it can be completed.
    const QUuid id = server.id;
    const bool known = discovered(server);
    connect(button, &QPushButton::clicked, this, [this, id, known] {
        if (known)
            m_navigation.setSelection(CustomizationSelection::server(id));
        else
            setSheet(Dialog::manage(id));
    });
    return button;
}

// Opens what a plugin leads to: its detail page when it is connected, otherwise the connect
// dialog. Cells and the entries of the add menu both end here.
void PluginCatalogDesk::select(const CatalogPlugin& plugin)
{
    using A = CatalogPlugin::Authorization;
    switch (plugin.authorization) {
    case A::driveAccount:
        if (m_drive.connected())
            m_navigation.setSelection(CustomizationSelection::drive());
        else
            setSheet(Dialog::connect(plugin));
        return;
    case A::localBrowser:
        // The flag goes first, because rebuild() shows the browser page only while the registry
        // reports the browser as connected; selecting first would draw the catalog. The choice is
        // also written to the defaults so that it is stored beyond this run.
        m_tools.setBrowserConnected(true);
        m_tools.defaults().setValue(MCPTools::browserConnectedKey, true);
        m_tools.defaults().sync();
        m_navigation.setSelection(CustomizationSelection::browser());
        return;
    case A::chromeTab:
        // No condition and no dialog: the Chrome page is shown whether or not Chrome is prepared.
        m_navigation.setSelection(CustomizationSelection::chrome());
        return;
    default:
        break;
    }
    // A server with the plugin's endpoint that has not been discovered is passed over, so the
    // connect dialog opens for it as for a plugin with no server at all.
    if (plugin.endpoint)
        for (const MCPServer& server : m_tools.servers())
            if (server.endpoint == *plugin.endpoint && discovered(server)) {
                m_navigation.setSelection(CustomizationSelection::server(server.id));
                return;
            }
    setSheet(Dialog::connect(plugin));
}

// Discovers the tools of the enabled servers again, one after another. A server that fails adds a
// line with its name and reason, and the rest still get their turn. The success message with the
// count appears only if none failed.
void PluginCatalogDesk::refresh(const QList<MCPServer>& servers)
{
    if (m_refreshing)
        return;
    // A list of its own, because the registry's list can change while the discoveries are awaited.
    QList<MCPServer> enabled;
    for (const MCPServer& server : servers)
        if (server.enabled)
            enabled.append(server);
    if (enabled.isEmpty()) {
        setStatus(QStringLiteral("当前没有可刷新的 MCP 连接。"));
        return;
    }
    // Set before rebuild(), which disables the button and shows the ellipsis. Together with the
    // check at the top this keeps two refreshes from overlapping.
    m_refreshing = true;
    m_status.reset();
    rebuild();
    QPointer<PluginCatalogDesk> self(this);
    QPointer<MCPTools> tools(&m_tools);
    // Everything is passed as a parameter and nothing captured, so that the values live in the
    // coroutine frame and not in the temporary lambda.
    async::launch([](QPointer<PluginCatalogDesk> self, QPointer<MCPTools> tools, QList<MCPServer> servers) -> QCoro::Task<> {
        QStringList errors;
        for (const MCPServer& server : servers) {
            try {
                if (!tools)
                    throw Cancelled();
                co_await tools->discover(server.id);
            } catch (...) {
                errors.append(server.name + QStringLiteral(" · ") + async::describe(std::current_exception()));
            }
        }
        // The desk may have been closed during the discoveries; their results are then in the
        // registry and there is no status to show.
        if (!self)
            co_return;
        self->m_refreshing = false;
        self->m_status = errors.isEmpty() ? QStringLiteral("已更新 %1 个连接的工具。").arg(servers.size())
                                          : errors.join(QLatin1Char('\n'));
        self->rebuild();
    }(self, tools, enabled));
}

// Asks before a server is removed. Passing no server withdraws the question; passing another one
// replaces it.
void PluginCatalogDesk::setRemoving(std::optional<MCPServer> server)
{
    m_removing = std::move(server);
    if (m_alert) {
        // The old alert is disconnected before it closes. Its finished handler would otherwise
        // clear m_removing, which by now holds the new server.
        m_alert->disconnect(this);
        m_alert->close();
        m_alert = nullptr;
    }
    if (!m_removing)
        return;
    const DestructiveConfirmation alert{QStringLiteral("PluginRemovalAlert"), QStringLiteral("移除插件连接？"),
                                        QStringLiteral("移除插件连接？"),
                                        QStringLiteral("移除「%1」后，本机将删除其连接设置和访问令牌。").arg(m_removing->name),
                                        QStringLiteral("移除"), QString()};
    m_alert = alert.open(this, [this] { confirmRemoval(); });
    // Covers every way the alert can end, cancelling included. confirmRemoval() needs m_removing,
    // so the callback given to open() has to run before this handler clears it.
    connect(m_alert, &QMessageBox::finished, this, [this] {
        m_removing.reset();
        m_alert = nullptr;
    });
}

void PluginCatalogDesk::confirmRemoval()
{
    // Takes the server out of the member in one step, so a second call finds nothing and cannot
    // start another removal.
    const std::optional<MCPServer> server = std::exchange(m_removing, std::nullopt);
    if (!server)
        return;
    async::launch(runRemoval(*server));
}

// Holds the server by value, as the registry drops its own entry during the wait. On failure the
// page stays as it is with the reason below it; on success the desk returns to the catalog.
QCoro::Task<> PluginCatalogDesk::runRemoval(MCPServer server)
{
    const QPointer<PluginCatalogDesk> self(this);
    const QPointer<MCPTools> tools(&m_tools);
    // Only a server with a token can cause a keychain prompt, so only then is the user told to
    // expect one.
    if (server.hasToken)
        setStatus(QStringLiteral("正在从钥匙串移除访问令牌；如系统请求解锁钥匙串，请在弹出的窗口中解锁。"));
    QString failure;
    try {
        co_await tools->remove(server);
    } catch (...) {
        failure = async::describe(std::current_exception());
    }
    if (!self || !tools)
        co_return;
    if (!failure.isEmpty()) {
        setStatus(failure);
        co_return;
    }
    // Clears the keychain message, then leaves the removed server's page. The query is emptied
    // too, so the full catalog is shown and not an old search.
    setStatus(std::nullopt);
    m_navigation.setSelection(CustomizationSelection::catalog());
    m_navigation.setQuery(QString());
}

// The one way to open, replace or close the dialog; no value closes it.
void PluginCatalogDesk::setSheet(std::optional<Dialog> dialog)
{
    // Asking for the dialog that is already open leaves it alone, so what has been typed in it is
    // not lost.
    if (dialog && m_sheet && m_sheetView && dialog->id() == m_sheet->id())
        return;
    if (m_sheetView) {
        // Disconnected and forgotten before close(), so that its finished signal cannot reach the
        // handler in showSheet(). It is deleted later and not at once, because this call may come
        // from one of the dialog's own callbacks.
        QDialog* old = m_sheetView;
        old->disconnect(this);
        m_sheetView = nullptr;
        old->close();
        old->deleteLater();
    }
    m_sheet = std::move(dialog);
    if (m_sheet)
        showSheet();
}

// Creates the dialog that m_sheet describes, which must be set. The dialog belongs to the window,
// so the desk has to remove it itself when it is replaced, finished or left behind.
void PluginCatalogDesk::showSheet()
{
    QDialog* view = nullptr;
    const Dialog dialog = *m_sheet;
    QWidget* host = window();
    switch (dialog.kind) {
    case Dialog::Kind::connect: {
        QPointer<PluginCatalogDesk> self(this);
        view = new PluginConnectSheet(
            *dialog.plugin, m_tools,
            [self](const QUrl& url) {
                if (!self)
                    return;
                // The dialog is closed before the browser opens. It still exists until control
                // returns to the event loop, so this callback and the address it was given remain
                // usable here.
                self->setSheet(std::nullopt);
                if (self->m_services.openBrowser)
                    self->m_services.openBrowser(url);
            },
            [self](const CustomizationSelection& selection) {
                if (!self)
                    return;
                // Closed first, so the page that the new selection brings up is not covered by a
                // modal dialog.
                self->setSheet(std::nullopt);
                self->m_navigation.setSelection(selection);
            },
            host);
        break;
    }
    case Dialog::Kind::manage:
    // Both kinds use the same editor. They differ in its arguments: managing may name a server to
    // start with, adding starts with a new entry.
    case Dialog::Kind::addCustom: {
        auto* sheet = new QDialog(host);
        sheet->setObjectName(QStringLiteral("MCPSettingsSheet"));
        sheet->setWindowTitle(QStringLiteral("MCP 工具服务"));
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        // The editor's dismiss callback can be called after the dialog is gone; the guard then
        // turns it into nothing.
        QPointer<QDialog> guard(sheet);
        layout->addWidget(new MCPSettings(m_tools, dialog.server, dialog.kind == Dialog::Kind::addCustom,
                                          [guard] {
                                              if (guard)
                                                  guard->accept();
                                          },
                                          sheet));
        sheet->resize(670, 490);
        view = sheet;
        break;
    }
    case Dialog::Kind::drive:
        view = new DriveLibrarySignIn(m_drive, host);
        break;
    }
    // Only the window that holds the desk is blocked; other windows stay usable.
    view->setWindowModality(Qt::WindowModal);
    m_sheetView = view;
    // Runs when the dialog ends by itself or by the user. Clearing m_sheet with the view lets the
    // same dialog be opened again; the comparison ignores a dialog that has already been replaced.
    connect(view, &QDialog::finished, this, [this, view] {
        if (m_sheetView != view)
            return;
        m_sheetView = nullptr;
        m_sheet.reset();
        view->deleteLater();
    });
    // Returns at once and runs no nested event loop, so the result arrives through the finished
    // signal.
    view->open();
}

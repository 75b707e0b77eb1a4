/*
 * Builds the customization sidebar as rows derived from the navigation's selection and from the
 * state of the tools and the drive account, and separately moves a selection away from an entry
 * that has gone. A signal from any of the three leads to rebuild(), which throws the rows away and
 * makes them anew. A click on a row only sets the navigation's selection; the highlight follows
 * when selectionChanged comes back. CustomizationUpkeep draws nothing: it keeps the server ids and
 * connection flags it saw last and compares them on a signal. Both classes hold references, so the
 * navigation, tools and drive must outlive them.
 */
#include "ui/customize/CustomizationSidebar.h"

#include "ui/kit/ElidedLabel.h"
#include "drive/DriveLibraryAccount.h"
#include "mcp/CatalogPlugin.h"
#include "mcp/MCPTools.h"
#include "ui/customize/CatalogMark.h"
#include "ui/customize/CustomizationNavigation.h"
#include "ui/kit/Icons.h"
#include "ui/kit/WindowTitleDragArea.h"

#include <QCollator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Keeps the registry's order, so comparing two results with == reports a mere reordering as a
// change too. That does no harm in CustomizationUpkeep, which then still finds the selected id in
// the list.
QList<QUuid> idsOf(const QList<MCPServer>& servers)
{
    QList<QUuid> ids;
    for (const MCPServer& server : servers)
        ids.append(server.id);
    return ids;
}

// The colour and pixel ratio are read from the parent now and fixed in the pixmap, so a later
// palette change shows only once the row is built again. The parent must not be null.
QLabel* symbolIcon(const QString& name, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setPixmap(icons::pixmap(name, 15, parent->palette().color(QPalette::WindowText), parent->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    return icon;
}

}  // namespace

CustomizationSidebar::CustomizationSidebar(CustomizationNavigation& navigation, MCPTools& tools,
                                           DriveLibraryAccount& drive, QWidget* parent)
    : QWidget(parent), m_navigation(navigation), m_tools(tools), m_drive(drive)
{
    setObjectName(QStringLiteral("CustomizationSidebar"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new WindowTitleDragArea(this);
    bar->setFixedHeight(45);
    auto* title = new QHBoxLayout(bar);
    title->setContentsMargins(16, 0, 10, 0);
    auto* heading = new QLabel(QStringLiteral("自定义"), bar);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(15);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    title->addWidget(heading);
    title->addStretch(1);
    auto* search = new QToolButton(bar);
    search->setObjectName(QStringLiteral("CustomizationSearch"));
    search->setAutoRaise(true);
    search->setFixedSize(26, 26);
    search->setIcon(icons::icon(QStringLiteral("magnifyingglass"), 14, palette().color(QPalette::PlaceholderText)));
    search->setAccessibleName(QStringLiteral("搜索插件"));
    connect(search, &QToolButton::clicked, this, [this] { m_navigation.search(); });
    title->addWidget(search);
    outer->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;} QScrollArea > QWidget > QWidget{background:transparent;}"));
    m_list = new QWidget(scroll);
    // QScrollArea expects the widget's layout to be in place before setWidget, so the rows' layout
    // is made first.
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(8, 0, 8, 0);
    m_rows->setSpacing(2);
    scroll->setWidget(m_list);
    outer->addWidget(scroll, 1);

    // The signals share one slot because rebuild() reads the whole state afresh; neither their
    // order nor which of them fired matters. The direct call at the end fills the list for the
    // first time.
    connect(&m_navigation, &CustomizationNavigation::selectionChanged, this, &CustomizationSidebar::rebuild);
    connect(&m_tools, &MCPTools::serversChanged, this, &CustomizationSidebar::rebuild);
    connect(&m_tools, &MCPTools::browserConnectedChanged, this, &CustomizationSidebar::rebuild);
    connect(&m_tools, &MCPTools::chromePreparedChanged, this, &CustomizationSidebar::rebuild);
    connect(&m_drive, &DriveLibraryAccount::changed, this, &CustomizationSidebar::rebuild);
    rebuild();
}

QList<MCPServer> CustomizationSidebar::installed(const QList<MCPServer>& servers)
{
    QList<MCPServer> kept;
    // A set flag decides alone: a server with discovered == false and five listed tools is left
    // out. Only without the flag do the tools count, so five tools keep the server and none drop
    // it.
    for (const MCPServer& server : servers)
        if (server.discovered ? *server.discovered : !server.tools.isEmpty())
            kept.append(server);
    // The user's locale; without one (the C locale) a neutral one that still sorts digits by value.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    // By value "server 2" comes before "server 10"; compared character by character, "10" would
    // come first.
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that differ only in case, such as "Files" and "files", compare as equal here, and the
    // stable sort leaves them in the order they were given.
    std::stable_sort(kept.begin(), kept.end(), [&collator](const MCPServer& a, const MCPServer& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return kept;
}

// Makes one clickable row and takes over the icon: it becomes the button's child and is deleted
// with it, so callers may pass an icon without a parent and must not reuse it.
QWidget* CustomizationSidebar::row(const QString& title, const CustomizationSelection& selection, QWidget* icon)
{
    // Fixed when the row is made. No code here updates an existing row; selectionChanged replaces
    // them all.
    const bool chosen = m_navigation.selection() == selection;
    auto* button = new QPushButton(m_list);
    button->setObjectName(QStringLiteral("CustomizationRow"));
    button->setAccessibleName(title);
    button->setProperty("selected", chosen);
    button->setFlat(true);
    button->setFixedHeight(31);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(chosen ? QStringLiteral("QPushButton{border:none;border-radius:8px;background:rgb(236,236,236);}")
                                 : QStringLiteral("QPushButton{border:none;background:transparent;}"));
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(9, 0, 9, 0);
    layout->setSpacing(10);
    icon->setParent(button);
    icon->setFixedSize(17, 17);
    // The icon and the title let the mouse through, so a click on either reaches the button
    // beneath.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(icon);
    // A server's long name is cut at the sidebar's edge.
    auto* text = new ElidedLabel(title, Qt::ElideRight, button);
    text->setObjectName(QStringLiteral("CustomizationRowTitle"));
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = text->font();
    font.setPixelSize(14);
    font.setWeight(chosen ? QFont::Medium : QFont::Normal);
    text->setFont(font);
    QPalette colours = text->palette();
    // Only unselected rows are set to grey, about 74 of 255 in each channel; the selected one
    // keeps the palette's own text colour.
    if (!chosen)
        colours.setColor(QPalette::WindowText, QColor::fromRgbF(0.29f, 0.29f, 0.29f));
    text->setPalette(colours);
    layout->addWidget(text, 1);
    // The selection is captured by value, since callers pass temporaries that are gone long before
    // a click.
    connect(button, &QPushButton::clicked, this, [this, selection] { m_navigation.setSelection(selection); });
    return button;
}

// Empties the list and fills it in fixed order: the two fixed entries, the heading, the connected
// built-in plugins, then the discovered servers.
void CustomizationSidebar::rebuild()
{
    // takeAt gives null once the layout is empty, which ends the loop. It hands over the layout
    // item but not the widget inside, so the two are disposed of separately.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            // A click on a row can lead here through the selection change while that button is
            // still emitting clicked, so the old widgets are detached at once but destroyed later.
            widget->deleteLater();
        }
        delete item;
    }
    m_rows->addWidget(row(QStringLiteral("插件"), CustomizationSelection::catalog(),
                          symbolIcon(QStringLiteral("puzzlepiece.extension"), m_list)));
    m_rows->addWidget(row(QStringLiteral("技能"), CustomizationSelection::skills(),
                          symbolIcon(QStringLiteral("shippingbox"), m_list)));
    auto* heading = new QLabel(QStringLiteral("已安装"), m_list);
    heading->setObjectName(QStringLiteral("CustomizationInstalled"));
    QFont headingFont = heading->font();
    headingFont.setPixelSize(13);
    headingFont.setWeight(QFont::Medium);
    heading->setFont(headingFont);
    QPalette muted = heading->palette();
    // A label draws its text in WindowText, so the placeholder colour is copied into that role.
    // The palette also serves the notice for an empty list.
    muted.setColor(QPalette::WindowText, muted.color(QPalette::PlaceholderText));
    heading->setPalette(muted);
    heading->setContentsMargins(9, 16, 0, 7);
    m_rows->addWidget(heading);

    const QList<MCPServer> servers = installed(m_tools.servers());
    // True only when none of the sources below will add a row. A new kind of entry must be added
    // to this condition too, or the notice would stand above it.
    if (servers.isEmpty() && !m_drive.connected() && !m_tools.browserConnected() && !m_tools.chromePrepared()) {
        auto* none = new QLabel(QStringLiteral("暂无已连接的插件"), m_list);
        none->setObjectName(QStringLiteral("CustomizationNone"));
        none->setPalette(muted);
        none->setContentsMargins(9, 5, 9, 5);
        m_rows->addWidget(none);
    }
    if (m_tools.chromePrepared())
        m_rows->addWidget(row(QStringLiteral("Chrome 浏览器"), CustomizationSelection::chrome(),
                              new CatalogMark(QStringLiteral("chrome"), 16)));
    if (m_tools.browserConnected())
        m_rows->addWidget(row(QStringLiteral("浏览器"), CustomizationSelection::browser(),
                              new CatalogMark(QStringLiteral("browser"), 16)));
    if (m_drive.connected())
        m_rows->addWidget(row(QStringLiteral("Google Drive"), CustomizationSelection::drive(),
                              new CatalogMark(QStringLiteral("drive"), 16)));
    for (const MCPServer& server : servers) {
        // A server that matches a catalog plugin passes that plugin's id to the mark; any other
        // passes nullopt.
        const std::optional<CatalogPlugin> plugin = CatalogPlugin::forServer(server);
        m_rows->addWidget(row(server.name, CustomizationSelection::server(server.id),
                              new CatalogMark(plugin ? std::optional<QString>(plugin->id) : std::nullopt, 16)));
    }
    // Keeps the rows at the top when the list is shorter than the view. It is an item without a
    // widget, which is why the clearing loop checks for one.
    m_rows->addStretch(1);
}

// The state at construction is the baseline. The handlers take nothing from the signals, so each
// compares the present state with the one kept here and returns when they match.
CustomizationUpkeep::CustomizationUpkeep(CustomizationNavigation& navigation, MCPTools& tools,
                                         DriveLibraryAccount& drive, QObject* parent)
    : QObject(parent), m_navigation(navigation), m_tools(tools), m_drive(drive), m_ids(idsOf(tools.servers())),
      m_browser(tools.browserConnected()), m_driveConnected(drive.connected())
{
    connect(&m_tools, &MCPTools::serversChanged, this, [this] {
        const QList<QUuid> ids = idsOf(m_tools.servers());
        if (ids == m_ids)
            return;
        // Stored before reset() runs, so the change counts as seen even when reset() declines to
        // act.
        m_ids = ids;
        // The predicate may refer to the local ids because reset() calls it right away and does
        // not keep it.
        reset(CustomizationSelection::Kind::server,
              [&ids](const CustomizationSelection& selection) { return !ids.contains(selection.serverID); });
    });
    connect(&m_tools, &MCPTools::browserConnectedChanged, this, [this] {
        const bool connected = m_tools.browserConnected();
        if (connected == m_browser)
            return;
        m_browser = connected;
        // Only a disconnection can leave the selection without its entry. There is a single
        // browser entry, so the kind alone identifies it and the predicate is always true.
        if (!connected)
            reset(CustomizationSelection::Kind::browser, [](const CustomizationSelection&) { return true; });
    });
    connect(&m_drive, &DriveLibraryAccount::changed, this, [this] {
        const bool connected = m_drive.connected();
        if (connected == m_driveConnected)
            return;
        m_driveConnected = connected;
        if (!connected)
            reset(CustomizationSelection::Kind::drive, [](const CustomizationSelection&) { return true; });
    });
}

// Returns to the catalog only if the current selection is of the given kind and the predicate
// calls it gone; a selection of another kind stays, whatever was removed.
void CustomizationUpkeep::reset(CustomizationSelection::Kind kind,
                                const std::function<bool(const CustomizationSelection&)>& gone)
{
    // Without a callback from setActive the upkeep counts as active.
    if (m_active && !m_active())
        return;
    const CustomizationSelection selection = m_navigation.selection();
    // The kind is checked first, so the predicate for servers reads serverID only from a server
    // selection.
    if (selection.kind != kind || !gone(selection))
        return;
    m_navigation.setSelection(CustomizationSelection::catalog());
    m_navigation.setQuery(QString());
}

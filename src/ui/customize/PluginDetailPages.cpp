// The detail pages of the plugin catalog desk: one MCP server, the Chrome
// bridge, the in-app browser and the drive.
#include "ui/customize/PluginCatalogDesk.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "base/TextControls.h"
#include "drive/DriveLibraryAccount.h"
#include "mcp/MCPTools.h"
#include "platform/UserDefaults.h"
#include "ui/customize/CatalogMark.h"
#include "ui/customize/CustomizationNavigation.h"
#include "ui/kit/ClampedText.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/LazyRows.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/SelectableLabel.h"
#include "web/ChromeTabPlugin.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The lines a tool's description shows on the server's page.
constexpr int toolDescriptionLines = 3;

// Builds the wrapped text that the pages below are made of. The font size is set in pixels, 13
// unless the caller asks for another: the server's address takes 12 and the drive tool's name 14.
QLabel* pageText(const QString& text, bool secondary, QWidget* parent, int pixelSize = 13)
{
    auto* label = new QLabel(text, parent);
    // QLabel guesses the format by default, so an address or path that looks like markup could be
    // rendered as such; plain text shows it character by character.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    if (secondary) {
        QPalette palette = label->palette();
        // Secondary text borrows the palette's placeholder colour instead of a fixed grey, so it
        // suits the palette the label has when it is built.
        palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
        label->setPalette(palette);
    }
    return label;
}

// The page functions cast page->layout() to QVBoxLayout with static_cast, so the layout made here
// must stay of that type. The server page passes a spacing of 0 and gets its gaps from margins;
// the others pass 12.
QWidget* pageColumn(QWidget* parent, int spacing)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return page;
}

// The object name identifies the button to findChild and style sheets independently of its title,
// which can vary: the Chrome page picks one of two titles for the same name.
QPushButton* pageButton(const QString& title, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setObjectName(name);
    return button;
}

// One tool's entry, its name above its description, and the hairline under it.
QWidget* toolRow(const MCPFunction& tool, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* lines = new QVBoxLayout(row);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    // The text sits in a widget of its own inside the row, so the 9 pixels above and below pad the
    // text only and the hairline closes the row without a gap.
    auto* entry = new QWidget(row);
    entry->setObjectName(QStringLiteral("PluginServerTool"));
    auto* stack = new QVBoxLayout(entry);
    stack->setContentsMargins(0, 9, 0, 9);
    stack->setSpacing(4);
    // Written out so a line feed or a direction control cannot make it read as another name;
    // a long one is cut at the page's edge rather than widening it, whole in its tooltip.
    auto* name = new SelectableLabel(text::escapedLayoutControls(tool.name), entry);
    name->setObjectName(QStringLiteral("PluginServerToolName"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    mono.setWeight(QFont::Medium);
    name->setFont(mono);
    // Ignored makes the layout disregard the label's preferred width, so a long name gets the
    // width the page has instead of asking for more.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The tooltip is built from the label's escaped text, not from tool.name, so control
    // characters stay written out there too.
    name->setToolTip(plaintext::toolTip(name->text()));
    stack->addWidget(name);
    // A tool without a description gets no second label, and so no empty line or extra spacing of
    // 4 under its name.
    if (!tool.description.isEmpty()) {
        // A few lines, the rest cut with "…" and whole in the tooltip: a server's
        // description of pages cannot push the page's other tools out of sight.
        auto* description = new ClampedText(tool.description, toolDescriptionLines, entry);
        description->setObjectName(QStringLiteral("PluginServerToolDescription"));
        QFont font = description->font();
        font.setPixelSize(12);
        description->setFont(font);
        QPalette secondary = description->palette();
        secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
        description->setPalette(secondary);
        description->setToolTip(plaintext::toolTip(tool.description));
        stack->addWidget(description);
    }
    lines->addWidget(entry);
    auto* line = new QFrame(row);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette hairline = line->palette();
    // A plain HLine is drawn in the WindowText colour, so the hairline is tinted through the
    // palette. Alpha 28 of 255 is about 11 % black.
    hairline.setColor(QPalette::WindowText, QColor(0, 0, 0, 28));
    line->setPalette(hairline);
    lines->addWidget(line);
    return row;
}

// Decides whether serverDetail() offers to authorise again. A new kind of authorisation counts as
// not browser based until it is added here, and its servers then show no such button.
bool signsInByBrowser(CatalogPlugin::Authorization authorization)
{
    using A = CatalogPlugin::Authorization;
    return authorization == A::googleToken || authorization == A::githubToken || authorization == A::slackToken
        || authorization == A::outlookToken;
}

}  // namespace

// Shared by all the detail pages. Without a logo the mark is still created, with an empty
// optional, so the title starts at the same place on each page.
QWidget* PluginCatalogDesk::detailHeading(const QString& title, const std::optional<QString>& logo, QWidget* parent)
{
    auto* heading = new QWidget(parent);
    heading->setObjectName(QStringLiteral("PluginDetailHeading"));
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 0, 0, 14);
    row->setSpacing(10);
    row->addWidget(new CatalogMark(logo, 39, heading));
    // A server's long name is cut at the page's edge, whole in its tooltip.
    auto* text = new ElidedLabel(title, Qt::ElideRight, heading);
    text->setObjectName(QStringLiteral("PluginDetailTitle"));
    QFont font = text->font();
    font.setPixelSize(25);
    font.setWeight(QFont::DemiBold);
    text->setFont(font);
    // The stretch of 1 hands the title all the width the mark leaves, which is the width its text
    // is elided to.
    row->addWidget(text, 1);
    return heading;
}

// Builds the page from the server as it is now. The handlers outlive this call and the reference
// it was given, so they keep only the id, or a copy of the plugin, and those that need the server
// look it up again when clicked.
QWidget* PluginCatalogDesk::serverDetail(const MCPServer& server)
{
    QWidget* page = pageColumn(m_content, 0);
    page->setObjectName(QStringLiteral("PluginServerPage"));
    auto* column = static_cast<QVBoxLayout*>(page->layout());
    // Empty when the server matches no catalog plugin. That decides two things below: the
    // heading's logo and which of the first buttons appears.
    const std::optional<CatalogPlugin> plugin = CatalogPlugin::forServer(server);
    column->addWidget(detailHeading(server.name, plugin ? std::optional<QString>(plugin->id) : std::nullopt, page));
    QLabel* address = pageText(server.isLocal() ? server.endpoint.toLocalFile() : server.endpoint.toString(), true, page, 12);
    address->setObjectName(QStringLiteral("PluginServerAddress"));
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(address);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 16, 0, 16);
    actions->setSpacing(10);
    // Three cases. A plugin with, say, githubToken gets the button to authorise again; a server
    // outside the catalog gets its connection settings; a catalog plugin with another kind of
    // authorisation gets neither, and the row starts with the refresh button.
    if (plugin && signsInByBrowser(plugin->authorization)) {
        QPushButton* again = pageButton(QStringLiteral("重新授权"), QStringLiteral("PluginReauthorize"), page);
        // The capture copies the plugin out of the optional, which is a local and gone by the time
        // of a click.
        connect(again, &QPushButton::clicked, this, [this, plugin = *plugin] { setSheet(Dialog::connect(plugin)); });
        actions->addWidget(again);
    } else if (!plugin) {
        QPushButton* settings = pageButton(QStringLiteral("连接设置"), QStringLiteral("PluginServerSettings"), page);
        connect(settings, &QPushButton::clicked, this, [this, id = server.id] { setSheet(Dialog::manage(id)); });
        actions->addWidget(settings);
    }
    QPushButton* refreshTools = pageButton(QStringLiteral("刷新工具"), QStringLiteral("PluginServerRefresh"), page);
    // Read once, while the page is built: the button does not follow later changes of m_refreshing
    // by itself.
    refreshTools->setEnabled(!m_refreshing);
    connect(refreshTools, &QPushButton::clicked, this, [this, id = server.id] {
        // The server may have been removed since the page was built; the click then does nothing.
        // Otherwise its current state is passed on as a list of one.
        if (const MCPServer* current = m_tools.server(id))
            refresh({*current});
    });
    actions->addWidget(refreshTools);
    QPushButton* remove = pageButton(QStringLiteral("移除"), QStringLiteral("PluginServerRemove"), page);
    QPalette destructive = remove->palette();
    destructive.setColor(QPalette::ButtonText, QColor(0xC0, 0x39, 0x2B));
    remove->setPalette(destructive);
    // The click only hands the current server to setRemoving(); nothing is removed in this
    // handler.
    connect(remove, &QPushButton::clicked, this, [this, id = server.id] {
        if (const MCPServer* current = m_tools.server(id))
            setRemoving(*current);
    });
    actions->addWidget(remove);
    actions->addStretch(1);
    column->addLayout(actions);

    auto* enabled = new QCheckBox(QStringLiteral("在对话中启用"), page);
    enabled->setObjectName(QStringLiteral("PluginServerEnabled"));
    enabled->setChecked(server.enabled);
    // clicked reports the user's own clicks and not setChecked(), so showing the stored state
    // never writes it back to the registry.
    connect(enabled, &QCheckBox::clicked, this, [this, id = server.id](bool on) { m_tools.setEnabled(on, id); });
    column->addWidget(enabled);

    // One copy of the list serves the count in the title and the rows, so the two agree even if
    // the server's tools change while the page is open.
    const QList<MCPFunction> available = server.availableTools();
    QWidget* title = sectionLabel(QStringLiteral("可提供给对话的工具 · %1").arg(available.size()), page);
    // Relies on sectionLabel() returning a widget with a QLabel below it: findChild searches
    // descendants, not the widget itself, and the result is used at once.
    title->findChild<QLabel*>()->setObjectName(QStringLiteral("PluginServerToolsTitle"));
    column->addWidget(title);
    // The optional may be unset or hold an empty list; both mean there is nothing to report, and
    // the note is left out.
    if (server.staleToolNames && !server.staleToolNames->isEmpty()) {
        QLabel* note = pageText(QStringLiteral("部分工具已变化或已移除，刷新工具即可同步。"), true, page);
        note->setObjectName(QStringLiteral("PluginServerStaleNote"));
        column->addWidget(note);
    }
    // Only the rows in sight are built: a server of hundreds of tools costs a screenful.
    if (!available.isEmpty()) {
        // The builder captures the list by value because rows are made after this function has
        // returned. QList shares its data, so the copy does not duplicate the tools.
        auto* rows = new LazyRows(int(available.size()), 0,
                                  [available](int index, QWidget* parent) { return toolRow(available.at(index), parent); },
                                  page);
        rows->setObjectName(QStringLiteral("PluginServerToolRows"));
        column->addWidget(rows);
    }
    return page;
}

// The page is fixed text except for two parts read while it is built: the extension folder, and
// the title of the first button.
QWidget* PluginCatalogDesk::chromeDetail()
{
    QWidget* page = pageColumn(m_content, 12);
    page->setObjectName(QStringLiteral("PluginChromePage"));
    auto* column = static_cast<QVBoxLayout*>(page->layout());
    column->addWidget(detailHeading(QStringLiteral("Chrome 浏览器"), QStringLiteral("chrome"), page));
    column->addWidget(pageText(
        QStringLiteral("桌面对话可以使用 Chrome 中已经登录的标签页。也可以点击工具栏的 Tamsel 在侧栏对话。"), false, page));
    column->addWidget(pageText(
        QStringLiteral("在 Chrome 打开 chrome://extensions/ 并开启右上角「开发者模式」，点击「加载已解压的扩展程序」选择 ChromeExtension "
                       "文件夹（若已有旧版，点卡片右下角刷新按钮 ↻ 即可生效）。安装后，Tamsel 可以读取和操作你在 Chrome 中打开的网页；需要确认的步骤会先在对话中请你允许。"),
        true, page));
    // Where the folder to pick in Chrome's dialog is, on this machine.
    if (const std::optional<QString> folder = ChromeTabPlugin::Setup::standard().extension;
        folder && QFileInfo(*folder + QStringLiteral("/manifest.json")).isFile()) {
        // Reached only when the setup names a folder and manifest.json in it is a file, so the
        // page never points to a folder that lacks the extension's manifest.
        QLabel* where = pageText(QStringLiteral("扩展文件夹：") + *folder, true, page);
        where->setObjectName(QStringLiteral("PluginChromeFolder"));
        where->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(where);
    }
    column->addWidget(pageText(QStringLiteral("可直接在 Tamsel 对话中说「在 Chrome 打开 GitHub 搜索 qt/qtbase」或「看看我当前 Chrome "
                                              "页面」。Tamsel 按对话的权限模式操作网页，需要确认的步骤会先请你允许。"),
                               true, page));
    // Only the title depends on whether Chrome was prepared before. Either way the click runs
    // prepareChrome() in full, so preparing can be repeated.
    QPushButton* prepare = pageButton(m_tools.chromePrepared() ? QStringLiteral("打开扩展管理页和安装文件夹")
                                                               : QStringLiteral("准备并安装 Chrome 扩展"),
                                      QStringLiteral("PluginChromePrepare"), page);
    connect(prepare, &QPushButton::clicked, this, &PluginCatalogDesk::prepareChrome);
    // With an alignment the button keeps its natural width; without one the column would stretch
    // it across the page.
    column->addWidget(prepare, 0, Qt::AlignLeft);
    QPushButton* check = pageButton(QStringLiteral("检查共享状态"), QStringLiteral("PluginChromeCheck"), page);
    // The lambda drops the bool that clicked carries, which cannot be converted to the QString
    // lead, and lets lead take its default.
    connect(check, &QPushButton::clicked, this, [this] { checkChrome(); });
    column->addWidget(check, 0, Qt::AlignLeft);
    column->addWidget(pageText(QStringLiteral("试着说“总结我当前的 Chrome 网页”。要停止，在 chrome://extensions/ 关闭「Tamsel · 浏览器代理」扩展。"), true, page));
    return page;
}

// Runs the installation, then records it, copies the address and checks the connection. A failure
// ends the method with its message in the status, leaving the prepared flag and the clipboard as
// they were.
void PluginCatalogDesk::prepareChrome()
{
    try {
        // Calling an empty std::function would throw std::bad_function_call. Throwing a readable
        // error instead sends a missing hook down the same path to the status as a failed
        // preparation.
        if (!m_services.chromePrepare)
            throw WorkspaceError(QStringLiteral("此版本没有附带 Chrome 扩展。"));
        m_services.chromePrepare();
    } catch (const UserFacingError& error) {
        setStatus(error.message());
        return;
    } catch (...) {
        // Anything that is not a UserFacingError has no message() to rely on, so async::describe
        // turns the exception into text.
        setStatus(async::describe(std::current_exception()));
        return;
    }
    m_tools.setChromePrepared(true);
    // The browser opens no chrome:// page named from outside: the address goes to the clipboard instead.
    QGuiApplication::clipboard()->setText(extensionsPage);
    const QString prepared = QStringLiteral("本机连接已准备好。加载扩展后，Tamsel 操作你当前的网页标签页，或在它自己打开的标签页中浏览。\n") + extensionsPageCopied;
    // Shown before the check because that one finishes later, or returns at once when there is no
    // diagnosis; the text then stays as it is. The same text is passed as the lead, so the check's
    // result follows it instead of replacing it.
    setStatus(prepared);
    // Then what is still missing: the browser, or the extension loaded in it.
    checkChrome(prepared + u'\n');
}

// Starts the diagnosis and returns without waiting. The status is set once, when the result is
// there, as lead followed by the result.
void PluginCatalogDesk::checkChrome(const QString& lead)
{
    if (!m_services.chromeDiagnosis)
        return;
    // The desk can be destroyed while the diagnosis runs; the QPointer then turns null, where a
    // plain this would dangle.
    QPointer<PluginCatalogDesk> self(this);
    // The lambda captures nothing and takes all it needs as parameters. A coroutine copies its
    // parameters into its own frame, while captures stay in the lambda object, a temporary that is
    // gone after this statement.
    async::launch([](QPointer<PluginCatalogDesk> self, std::function<QCoro::Task<QString>()> diagnosis,
                     QString lead) -> QCoro::Task<> {
        QString text;
        try {
            // The coroutine may be suspended here for a while. A failure is not passed on: its
            // description takes the place of the diagnosis in the status.
            text = co_await diagnosis();
        } catch (...) {
            text = async::describe(std::current_exception());
        }
        // Has to be tested after the await, since only then is it known whether the desk is still
        // there.
        if (self)
            self->setStatus(lead + text);
    }(self, m_services.chromeDiagnosis, lead));
}

// Fixed text with two actions: one opens the in-app browser, the other disconnects the plugin and
// leaves the page.
QWidget* PluginCatalogDesk::browserDetail()
{
    QWidget* page = pageColumn(m_content, 12);
    page->setObjectName(QStringLiteral("PluginBrowserPage"));
    auto* column = static_cast<QVBoxLayout*>(page->layout());
    column->addWidget(detailHeading(QStringLiteral("浏览器"), QStringLiteral("browser"), page));
    column->addWidget(pageText(QStringLiteral("已连接 · Tamsel 内置浏览器"), true, page));
    column->addWidget(pageText(QStringLiteral("在对话中让 Tamsel 打开网页、读取正文、点击链接或按钮，或填写普通表单。网页会在右侧浏览器中打开。"),
                               false, page));
    column->addWidget(pageText(QStringLiteral("试着说“打开 https://www.wikipedia.org，告诉我网页标题”。"), false, page));
    column->addWidget(pageText(QStringLiteral("网站需要登录时，在打开的页面里自行登录。此插件不会接管 Chrome 或其他浏览器中已打开的标签页。"),
                               true, page));
    QPushButton* open = pageButton(QStringLiteral("打开内置浏览器"), QStringLiteral("PluginBrowserOpen"), page);
    connect(open, &QPushButton::clicked, this, [this] {
        // The service is optional, and without it the click does nothing. std::nullopt opens the
        // browser without naming anything to show.
        if (m_services.openBrowser)
            m_services.openBrowser(std::nullopt);
    });
    column->addWidget(open, 0, Qt::AlignLeft);
    QPushButton* off = pageButton(QStringLiteral("断开浏览器插件"), QStringLiteral("PluginBrowserDisconnect"), page);
    connect(off, &QPushButton::clicked, this, [this] {
        // The registry is changed first, then the same value is stored and synced, so the
        // disconnection also holds at the next start. Last, the navigation goes back to the
        // catalog with an empty query, as this page describes a plugin that is no longer
        // connected.
        m_tools.setBrowserConnected(false);
        m_tools.defaults().setValue(MCPTools::browserConnectedKey, false);
        m_tools.defaults().sync();
        m_navigation.setSelection(CustomizationSelection::catalog());
        m_navigation.setQuery(QString());
    });
    column->addWidget(off, 0, Qt::AlignLeft);
    return page;
}

// The account is handled in a sheet of its own; what this page changes itself is only whether
// conversations may search the drive.
QWidget* PluginCatalogDesk::driveDetail()
{
    QWidget* page = pageColumn(m_content, 12);
    page->setObjectName(QStringLiteral("PluginDrivePage"));
    auto* column = static_cast<QVBoxLayout*>(page->layout());
    column->addWidget(detailHeading(QStringLiteral("Google Drive"), QStringLiteral("drive"), page));
    column->addWidget(pageText(QStringLiteral("使用资料空间已连接的 Google 账号。"), true, page));
    QPushButton* account = pageButton(QStringLiteral("账号与连接"), QStringLiteral("PluginDriveAccount"), page);
    connect(account, &QPushButton::clicked, this, [this] { setSheet(Dialog::drive()); });
    column->addWidget(account, 0, Qt::AlignLeft);
    auto* chat = new QCheckBox(QStringLiteral("在对话中启用文件搜索"), page);
    chat->setObjectName(QStringLiteral("PluginDriveChat"));
    chat->setChecked(driveChatEnabled());
    // The choice is written to the desk's own defaults under driveChatKey, not to the registry as
    // on the server page. The store is a pointer that may be null, and then nothing is saved.
    connect(chat, &QCheckBox::clicked, this, [this](bool on) {
        if (!m_services.defaults)
            return;
        m_services.defaults->setValue(driveChatKey, on);
        m_services.defaults->sync();
    });
    column->addWidget(chat);
    column->addWidget(sectionLabel(QStringLiteral("可用工具"), page));
    auto* tool = pageText(QStringLiteral("搜索 Google Drive"), false, page, 14);
    // Starts from the label's font, so the 14 pixels set by pageText() are kept and only the
    // weight changes.
    QFont bold = tool->font();
    bold.setWeight(QFont::DemiBold);
    tool->setFont(bold);
    column->addWidget(tool);
    column->addWidget(pageText(QStringLiteral("按名称查找可访问或与你共享的文件，返回文件类型和链接。"), true, page));
    return page;
}

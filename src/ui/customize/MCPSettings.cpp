/*
 * Shows the registered MCP servers in a list and edits one of them in a pane beside it. The edited
 * values live in members of their own, apart from the registry: load() copies a server into them,
 * the input fields write to them, and sync() derives texts, visibility and enabled states from
 * them. m_selection holds the id of the server being edited and is empty for a new one. When the
 * registry changes, the list and the derived state are refreshed, but typed values stay. m_filling
 * silences the fields' handlers while load() writes into them.
 */
#include "ui/customize/MCPSettings.h"
#include "ui/customize/MCPSettingsParts.h"
#include "ui/kit/PlainText.h"

#include "base/Text.h"
#include "base/TextControls.h"
#include "mcp/CatalogPlugin.h"
#include "mcp/MCPTools.h"
#include "ui/kit/FileChooser.h"
#include "ui/kit/Icons.h"
#include "ui/kit/LazyRows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using mcpsettingsparts::divider;
using mcpsettingsparts::headline;
using mcpsettingsparts::secondaryLabel;
using mcpsettingsparts::secondaryStyle;
using mcpsettingsparts::signsInByBrowser;
using mcpsettingsparts::toolRow;

// Builds all widgets once; later calls only show, hide and fill them, apart from the server and
// tool rows, which are remade. initialLoad() has to come last because load() and sync() touch
// nearly every widget made here.
MCPSettings::MCPSettings(MCPTools& tools, std::optional<QUuid> initialServer, bool startWithNew,
                         std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), m_tools(tools), m_dismiss(std::move(dismiss)), m_chooser(chooseWithDialog),
      m_initialServer(initialServer), m_startWithNew(startWithNew)
{
    setObjectName(QStringLiteral("MCPSettings"));
    setMinimumSize(600, 385);
    resize(670, 490);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 18, 18, 18);
    auto* title = new QLabel(QStringLiteral("MCP 工具服务"), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("完成"), this);
    done->setObjectName(QStringLiteral("MCPSettingsDone"));
    connect(done, &QPushButton::clicked, this, [this] {
        if (m_dismiss)
            m_dismiss();
    });
    header->addWidget(done);
    outer->addLayout(header);
    outer->addWidget(divider(this));

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    outer->addLayout(body, 1);

    // The server list.
    m_listColumn = new QWidget(this);
    m_listColumn->setObjectName(QStringLiteral("MCPSettingsList"));
    m_listColumn->setFixedWidth(155);
    auto* list = new QVBoxLayout(m_listColumn);
    list->setContentsMargins(10, 10, 10, 10);
    list->setSpacing(8);
    auto* add = new QToolButton(m_listColumn);
    add->setObjectName(QStringLiteral("MCPSettingsAdd"));
    add->setAutoRaise(true);
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add->setText(QStringLiteral("添加服务"));
    add->setIcon(icons::icon(QStringLiteral("plus"), 13, palette().color(QPalette::WindowText)));
    // No server means a blank form, whose values belong to a new entry.
    connect(add, &QToolButton::clicked, this, [this] { load(std::nullopt); });
    list->addWidget(add);
    auto* scroll = new QScrollArea(m_listColumn);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* rowsBox = new QWidget(scroll);
    m_rows = new QVBoxLayout(rowsBox);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(3);
    // This stretch stays the last item for good. rebuildList() inserts its rows before it and
    // relies on it when clearing.
    m_rows->addStretch(1);
    scroll->setWidget(rowsBox);
    list->addWidget(scroll, 1);
    body->addWidget(m_listColumn);
    auto* vertical = new QFrame(this);
    vertical->setFrameShape(QFrame::VLine);
    vertical->setFrameShadow(QFrame::Plain);
    body->addWidget(vertical);

    // The editor pane.
    auto* paneScroll = new QScrollArea(this);
    paneScroll->setWidgetResizable(true);
    paneScroll->setFrameShape(QFrame::NoFrame);
    auto* pane = new QWidget(paneScroll);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    m_paneTitle = headline(QString(), pane);
    m_paneTitle->setObjectName(QStringLiteral("MCPSettingsTitle"));
    column->addWidget(m_paneTitle);

    m_pluginForm = new QWidget(pane);
    m_pluginForm->setObjectName(QStringLiteral("MCPSettingsPluginForm"));
    auto* pluginColumn = new QVBoxLayout(m_pluginForm);
    pluginColumn->setContentsMargins(0, 0, 0, 0);
    pluginColumn->setSpacing(14);
    m_pluginName = headline(QString(), m_pluginForm);
    pluginColumn->addWidget(m_pluginName);
    auto* pluginButtons = new QHBoxLayout;
    m_reauthorize = new QPushButton(QStringLiteral("在浏览器中重新授权"), m_pluginForm);
    m_reauthorize->setObjectName(QStringLiteral("MCPSettingsReauthorize"));
    connect(m_reauthorize, &QPushButton::clicked, this, &MCPSettings::signInAgain);
    pluginButtons->addWidget(m_reauthorize);
    m_pluginRefresh = new QPushButton(QStringLiteral("刷新工具"), m_pluginForm);
    m_pluginRefresh->setObjectName(QStringLiteral("MCPSettingsPluginRefresh"));
    connect(m_pluginRefresh, &QPushButton::clicked, this, [this] {
        // Looked up at the time of the click, as the server may have changed or left the registry
        // since the pane was filled.
        if (const std::optional<MCPServer> server = selected())
            discover(*server);
    });
    pluginButtons->addWidget(m_pluginRefresh);
    pluginButtons->addStretch(1);
    pluginColumn->addLayout(pluginButtons);
    column->addWidget(m_pluginForm);

    m_editorForm = new QWidget(pane);
    m_editorForm->setObjectName(QStringLiteral("MCPSettingsEditor"));
    auto* editor = new QVBoxLayout(m_editorForm);
    editor->setContentsMargins(0, 0, 0, 0);
    editor->setSpacing(14);
    auto* picker = new QHBoxLayout;
    picker->setSpacing(0);
    picker->addWidget(new QLabel(QStringLiteral("连接方式"), m_editorForm));
    picker->addSpacing(12);
    // A button group is exclusive by default, so checking one choice unchecks the other.
    auto* group = new QButtonGroup(m_editorForm);
    m_httpChoice = new QToolButton(m_editorForm);
    m_httpChoice->setObjectName(QStringLiteral("MCPSettingsHTTP"));
    m_httpChoice->setText(QStringLiteral("HTTP 服务"));
    m_localChoice = new QToolButton(m_editorForm);
    m_localChoice->setObjectName(QStringLiteral("MCPSettingsLocal"));
    m_localChoice->setText(QStringLiteral("本地程序"));
    for (QToolButton* choice : {m_httpChoice, m_localChoice}) {
        choice->setCheckable(true);
        group->addButton(choice);
        picker->addWidget(choice);
    }
    picker->addStretch(1);
    // Connected to clicked, which setChecked does not emit, so sync() can set the buttons without
    // calling setLocal() again.
    connect(m_httpChoice, &QToolButton::clicked, this, [this] { setLocal(false); });
    connect(m_localChoice, &QToolButton::clicked, this, [this] { setLocal(true); });
    editor->addLayout(picker);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    grid->addWidget(new QLabel(QStringLiteral("名称"), m_editorForm), 0, 0);
    m_nameField = new QLineEdit(m_editorForm);
    m_nameField->setObjectName(QStringLiteral("MCPSettingsName"));
    m_nameField->setPlaceholderText(QStringLiteral("服务名称"));
    // Text written by load() is ignored here, since the members already hold it. For typed text
    // sync() follows, because the name decides whether saving is possible.
    connect(m_nameField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_filling)
            return;
        m_name = text;
        sync();
    });
    grid->addWidget(m_nameField, 0, 1);
    editor->addLayout(grid);

    m_localRows = new QWidget(m_editorForm);
    auto* localGrid = new QGridLayout(m_localRows);
    localGrid->setContentsMargins(0, 0, 0, 0);
    localGrid->setHorizontalSpacing(12);
    localGrid->setVerticalSpacing(10);
    localGrid->addWidget(new QLabel(QStringLiteral("程序"), m_localRows), 0, 0);
    auto* programRow = new QHBoxLayout;
    m_programPath = new QLabel(m_localRows);
    m_programPath->setObjectName(QStringLiteral("MCPSettingsProgram"));
    m_programPath->setWordWrap(true);
    // A path is shown as it is; with automatic detection, one that looks like markup could be
    // rendered as rich text.
    m_programPath->setTextFormat(Qt::PlainText);
    programRow->addWidget(m_programPath, 1);
    auto* choose = new QPushButton(QStringLiteral("选择…"), m_localRows);
    choose->setObjectName(QStringLiteral("MCPSettingsChoose"));
    connect(choose, &QPushButton::clicked, this, &MCPSettings::chooseExecutable);
    programRow->addWidget(choose);
    localGrid->addLayout(programRow, 0, 1);
    localGrid->addWidget(new QLabel(QStringLiteral("启动参数"), m_localRows), 1, 0, Qt::AlignTop);
    m_arguments = new QPlainTextEdit(m_localRows);
    m_arguments->setObjectName(QStringLiteral("MCPSettingsArguments"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    m_arguments->setFont(mono);
    m_arguments->setMinimumHeight(58);
    m_arguments->setFixedHeight(72);
    // No sync() here: neither canSave() nor the visibility of any part depends on the arguments.
    connect(m_arguments, &QPlainTextEdit::textChanged, this, [this] {
        if (m_filling)
            return;
        m_argumentLines = m_arguments->toPlainText();
    });
    localGrid->addWidget(m_arguments, 1, 1);
    localGrid->setColumnMinimumWidth(0, 56);
    editor->addWidget(m_localRows);

    m_httpRows = new QWidget(m_editorForm);
    auto* httpGrid = new QGridLayout(m_httpRows);
    httpGrid->setContentsMargins(0, 0, 0, 0);
    httpGrid->setHorizontalSpacing(12);
    httpGrid->setVerticalSpacing(10);
    httpGrid->addWidget(new QLabel(QStringLiteral("端点"), m_httpRows), 0, 0);
    m_addressField = new QLineEdit(m_httpRows);
    m_addressField->setObjectName(QStringLiteral("MCPSettingsAddress"));
    m_addressField->setPlaceholderText(QStringLiteral("https://mcp.example.com/mcp"));
    // As with the name, sync() follows because an empty address keeps the save button disabled.
    connect(m_addressField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_filling)
            return;
        m_address = text;
        sync();
    });
    httpGrid->addWidget(m_addressField, 0, 1);
    httpGrid->addWidget(new QLabel(QStringLiteral("Bearer 令牌"), m_httpRows), 1, 0);
    m_tokenField = new QLineEdit(m_httpRows);
    m_tokenField->setObjectName(QStringLiteral("MCPSettingsToken"));
    m_tokenField->setEchoMode(QLineEdit::Password);
    // Holds only what was typed since the last load(). A saved token is never filled in; the
    // placeholder tells that there is one.
    connect(m_tokenField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_filling)
            m_token = text;
    });
    httpGrid->addWidget(m_tokenField, 1, 1);
    httpGrid->setColumnMinimumWidth(0, 56);
    editor->addWidget(m_httpRows);

    m_localNote = secondaryLabel(QStringLiteral("每行一个参数，含空格的路径可直接写在同一行。发现和调用工具时，Tamsel "
                                                "会以当前用户身份启动所选程序。"),
                                 11, m_editorForm);
    editor->addWidget(m_localNote);
    m_clearTokenBox = new QCheckBox(QStringLiteral("清除已保存的令牌"), m_editorForm);
    m_clearTokenBox->setObjectName(QStringLiteral("MCPSettingsClearToken"));
    connect(m_clearTokenBox, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling)
            m_clearToken = on;
    });
    editor->addWidget(m_clearTokenBox);
    m_httpNote = secondaryLabel(QStringLiteral("支持 Streamable HTTP 的 JSON 和 SSE 响应。令牌保存在系统钥匙串（Secret Service）中。"),
                                11, m_editorForm);
    editor->addWidget(m_httpNote);

    auto* actions = new QHBoxLayout;
    m_save = new QPushButton(QStringLiteral("保存并发现工具"), m_editorForm);
    m_save->setObjectName(QStringLiteral("MCPSettingsSave"));
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &MCPSettings::saveAndDiscover);
    actions->addWidget(m_save);
    m_refresh = new QPushButton(QStringLiteral("刷新工具"), m_editorForm);
    m_refresh->setObjectName(QStringLiteral("MCPSettingsRefresh"));
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        if (const std::optional<MCPServer> server = selected())
            discover(*server);
    });
    actions->addWidget(m_refresh);
    m_progress = new QProgressBar(m_editorForm);
    // An equal minimum and maximum of zero turn the bar into a busy indicator without a
    // percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(40, 8);
    actions->addWidget(m_progress);
    actions->addStretch(1);
    editor->addLayout(actions);
    column->addWidget(m_editorForm);

    m_statusLine = new QLabel(pane);
    m_statusLine->setObjectName(QStringLiteral("MCPSettingsStatus"));
    m_statusLine->setWordWrap(true);
    m_statusLine->setTextFormat(Qt::PlainText);
    m_statusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A server's long word in a message is cut at the pane's edge rather than widening it.
    m_statusLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_statusLine);

    m_serverPart = new QWidget(pane);
    auto* server = new QVBoxLayout(m_serverPart);
    server->setContentsMargins(0, 0, 0, 0);
    server->setSpacing(14);
    server->addWidget(divider(m_serverPart));
    m_enabled = new QCheckBox(QStringLiteral("在对话中启用"), m_serverPart);
    m_enabled->setObjectName(QStringLiteral("MCPSettingsEnabled"));
    // clicked comes only from the user, so sync() can set the box from the registry without
    // calling setEnabled() back. With no selection there is no server to switch.
    connect(m_enabled, &QCheckBox::clicked, this, [this](bool on) {
        if (m_selection)
            m_tools.setEnabled(on, *m_selection);
    });
    server->addWidget(m_enabled);
    m_count = new QLabel(m_serverPart);
    m_count->setObjectName(QStringLiteral("MCPSettingsCount"));
    QFont countFont = m_count->font();
    countFont.setPixelSize(12);
    countFont.setWeight(QFont::DemiBold);
    m_count->setFont(countFont);
    server->addWidget(m_count);
    // Holds at most one widget, the list that rebuildTools() makes and replaces as a whole.
    m_toolRows = new QVBoxLayout;
    m_toolRows->setSpacing(8);
    server->addLayout(m_toolRows);
    m_delete = new QPushButton(QStringLiteral("删除服务"), m_serverPart);
    m_delete->setObjectName(QStringLiteral("MCPSettingsDelete"));
    QPalette destructive = m_delete->palette();
    destructive.setColor(QPalette::ButtonText, QColor(0xC0, 0x39, 0x2B));
    m_delete->setPalette(destructive);
    connect(m_delete, &QPushButton::clicked, this, &MCPSettings::confirmDelete);
    server->addWidget(m_delete, 0, Qt::AlignLeft);
    column->addWidget(m_serverPart);
    column->addStretch(1);
    paneScroll->setWidget(pane);
    body->addWidget(paneScroll, 1);

    // The form is not loaded again here, so unsaved input survives a change in the registry. If
    // the edited server was removed, selected() finds nothing and sync() shows the pane as for a
    // new one.
    connect(&m_tools, &MCPTools::serversChanged, this, [this] {
        rebuildList();
        sync();
    });
    initialLoad();
}

// Suspends until the dialog is finished. nullopt means that the chooser gave no answer; an answer
// with an empty list becomes an empty QUrl, and otherwise the first path becomes a local file URL.
QCoro::Task<std::optional<QUrl>> MCPSettings::chooseWithDialog(QWidget* parent)
{
    auto* dialog = new QFileDialog(parent, QStringLiteral("选择本地 MCP 可执行文件"));
    dialog->setObjectName(QStringLiteral("MCPSettingsProgramChooser"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Hidden and system entries are listed as well, so a program inside a hidden folder can be
    // reached.
    dialog->setFilter(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("选择程序"));
    const std::optional<QStringList> chosen = co_await filechooser::choose(dialog);
    if (!chosen)
        co_return std::nullopt;
    co_return chosen->isEmpty() ? QUrl() : QUrl::fromLocalFile(chosen->first());
}

// Returns a copy, so the caller's server does not change or dangle when the registry does. The
// result is nullopt both for a new entry and for an id that the registry no longer holds.
std::optional<MCPServer> MCPSettings::selected() const
{
    if (!m_selection)
        return std::nullopt;
    if (const MCPServer* server = m_tools.server(*m_selection))
        return *server;
    return std::nullopt;
}

// A name of blanks alone does not count, and nothing can be saved while work is under way. Beyond
// that a local server needs a chosen program and an HTTP one an address that is not empty; whether
// the address is well formed is not checked here.
bool MCPSettings::canSave() const
{
    if (text::trimmed(m_name).isEmpty() || m_working)
        return false;
    return m_local ? m_executable.has_value() : !m_address.isEmpty();
}

// Splits at line breaks only, so "--dir /my files" stays one argument.
QStringList MCPSettings::argumentsOf(const QString& lines)
{
    QStringList pieces = lines.split(QLatin1Char('\n'));
    // Drops just one empty piece, the one left by a final line break: "a\nb\n" gives a and b, and
    // empty text gives no arguments. An empty line in the middle stays as an empty argument, so
    // "a\n\nb" gives three.
    if (!pieces.isEmpty() && pieces.last().isEmpty())
        pieces.removeLast();
    return pieces;
}

// Loads again on every show event, so a page that is shown once more starts from the registry and
// drops input that was not saved.
void MCPSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    initialLoad();
}

// Picks what to edit first: a blank form if asked for, else the requested server if the registry
// still has it, else the first server, else a blank form.
void MCPSettings::initialLoad()
{
    if (m_startWithNew) {
        load(std::nullopt);
        return;
    }
    const QList<MCPServer>& servers = m_tools.servers();
    if (m_initialServer)
        if (const MCPServer* server = m_tools.server(*m_initialServer)) {
            load(*server);
            return;
        }
    load(servers.isEmpty() ? std::nullopt : std::optional<MCPServer>(servers.first()));
}

// Puts a server, or blank values for a new one, into the members first and the widgets second,
// replacing whatever was typed. A status message about the previous server is cleared as well.
void MCPSettings::load(const std::optional<MCPServer>& server)
{
    m_selection = server ? std::optional<QUuid>(server->id) : std::nullopt;
    m_name = server ? server->name : QString();
    // False for a new entry, so a blank form starts as HTTP. The two lines that test m_local below
    // also rely on it: true implies that there is a server to dereference.
    m_local = server && server->isLocal();
    // A local server keeps its program in endpoint, as a URL; an HTTP server keeps its address
    // there. Only one of m_executable and m_address is therefore filled from it.
    m_executable = m_local ? std::optional<QUrl>(server->endpoint) : std::nullopt;
    m_argumentLines = server && server->arguments ? server->arguments->join(QLatin1Char('\n')) : QString();
    // Fully encoded, so escapes such as %20 stay visible in the field instead of turning into
    // spaces.
    m_address = server && !m_local ? server->endpoint.toString(QUrl::FullyEncoded) : QString();
    m_token.clear();
    m_clearToken = false;
    m_status.clear();
    // Without this, each setText would run its handler, and sync() would work on a form that is
    // only half filled.
    m_filling = true;
    m_nameField->setText(m_name);
    m_addressField->setText(m_address);
    m_tokenField->clear();
    m_arguments->setPlainText(m_argumentLines);
    m_clearTokenBox->setChecked(false);
    m_filling = false;
    // The list is rebuilt because the highlight is part of each row's style and follows
    // m_selection.
    rebuildList();
    sync();
}

// Changes only the kind. The chosen program and the typed address are kept side by side, so
// switching to the other form and back loses neither.
void MCPSettings::setLocal(bool local)
{
    m_local = local;
    sync();
}

// Derives the pane from the members and the registry's present entry. It changes none of the
// edited values and may be called at any time after construction. Each change of m_working,
// m_status or m_local shows only after a call to it.
void MCPSettings::sync()
{
    const std::optional<MCPServer> server = selected();
    // A server that matches a catalog plugin gets the short form with its name and buttons; the
    // full editor is hidden for it.
    const std::optional<CatalogPlugin> plugin = server ? CatalogPlugin::forServer(*server) : std::nullopt;
    m_listColumn->setEnabled(!m_working);
    m_paneTitle->setText(server ? QStringLiteral("连接设置") : QStringLiteral("添加服务"));
    m_pluginForm->setVisible(plugin.has_value());
    m_editorForm->setVisible(!plugin);
    if (plugin) {
        m_pluginName->setText(plugin->name);
        m_reauthorize->setVisible(signsInByBrowser(plugin->authorization));
        m_reauthorize->setEnabled(!m_working);
        m_pluginRefresh->setEnabled(!m_working);
    }
    // Both calls are needed: an exclusive group ignores unchecking its checked button. Going from
    // HTTP to local, the first call does nothing and the second checks local, which unchecks HTTP;
    // going back, the first call does the switching.
    m_httpChoice->setChecked(!m_local);
    m_localChoice->setChecked(m_local);
    m_localRows->setVisible(m_local);
    m_localNote->setVisible(m_local);
    m_httpRows->setVisible(!m_local);
    m_httpNote->setVisible(!m_local);
    m_programPath->setText(m_executable ? m_executable->toLocalFile() : QStringLiteral("未选择"));
    const bool hasToken = server && server->hasToken;
    m_tokenField->setPlaceholderText(hasToken ? QStringLiteral("已保存，留空沿用原令牌") : QStringLiteral("可选"));
    // Offered only where there is something to clear: an HTTP form whose server has a saved token.
    m_clearTokenBox->setVisible(!m_local && hasToken);
    m_save->setEnabled(canSave());
    m_refresh->setVisible(server.has_value());
    m_refresh->setEnabled(!m_working);
    m_progress->setVisible(m_working);
    m_statusLine->setVisible(!m_status.isEmpty());
    m_statusLine->setText(m_status);
    // Hidden rather than emptied for a new entry. The tool rows stay in place, and rebuildTools()
    // keeps them if the same server comes back unchanged.
    m_serverPart->setVisible(server.has_value());
    if (server) {
        m_enabled->setChecked(server->enabled);
        m_enabled->setEnabled(!m_working);
        m_delete->setEnabled(!m_working);
        m_count->setText(QStringLiteral("已导入 %1 个工具，%2 个可提供给对话")
                             .arg(server->tools.size())
                             .arg(server->availableTools().size()));
        rebuildTools(*server);
    }
}

// Makes one row per server in the registry's order and marks the one that m_selection names.
void MCPSettings::rebuildList()
{
    // Stops at one item, the stretch from the constructor.
    while (m_rows->count() > 1) {
        QLayoutItem* item = m_rows->takeAt(0);
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            // Clicking a row runs load() and so this loop while that button is still emitting
            // clicked; deleting it directly would pull it from under its own signal.
            widget->deleteLater();
        }
        delete item;
    }
    const QColor text = palette().color(QPalette::WindowText);
    int index = 0;
    for (const MCPServer& server : m_tools.servers()) {
        // Made without a parent; inserting it into the layout gives it one.
        auto* row = new QToolButton;
        row->setObjectName(QStringLiteral("MCPSettingsRow"));
        row->setProperty("serverID", server.id.toString(QUuid::WithoutBraces).toUpper());
        row->setAutoRaise(true);
        row->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->setIcon(icons::icon(QStringLiteral("point.3.connected.trianglepath.dotted"), 13, text));
        row->setText(server.name);
        if (!server.enabled) {
            // A disabled server keeps its symbol and is marked at the row's end.
            auto* paused = new QLabel(row);
            paused->setObjectName(QStringLiteral("MCPSettingsRowPaused"));
            paused->setPixmap(icons::pixmap(QStringLiteral("pause.circle"), 13,
                                            palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
            // The mark lies on top of the button, so it lets clicks through to it.
            paused->setAttribute(Qt::WA_TransparentForMouseEvents);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(9, 0, 9, 0);
            line->addStretch(1);
            line->addWidget(paused);
        }
        // Qt's tooltips detect rich text by themselves, so the server's name is not handed over
        // raw.
        row->setToolTip(plaintext::toolTip(server.name));
        const bool chosen = m_selection && *m_selection == server.id;
        row->setStyleSheet(chosen ? QStringLiteral("QToolButton{background:rgba(0,0,0,20);border-radius:7px;padding:9px;"
                                                   "text-align:left;}")
                                  : QStringLiteral("QToolButton{background:transparent;padding:9px;text-align:left;}"));
        // Only the id is captured, as the loop's reference does not last until a click. The server
        // is then looked up again, and a click on one that has gone does nothing.
        const QUuid id = server.id;
        connect(row, &QToolButton::clicked, this, [this, id] {
            if (const MCPServer* found = m_tools.server(id))
                load(*found);
        });
        // The index counts up from 0, so the rows keep the registry's order and the stretch is
        // pushed along behind them.
        m_rows->insertWidget(index++, row);
    }
}

// Replaces the tool list only when what it shows has changed. sync() calls this on every keystroke
// in the name or address field, so the common case is a comparison and an early return.
void MCPSettings::rebuildTools(const MCPServer& server)
{
    // Typing, the status line and the switch leave the tools as they are: the rows stay.
    ShownTools shown{server.id, {}, server.staleToolNames.value_or(QStringList()), m_tools.listingNote(server.id)};
    shown.tools.reserve(server.tools.size());
    for (const MCPFunction& tool : server.tools)
        shown.tools.append({tool.name, tool.description});
    // Compares the server's id, the tools' names and descriptions, the stale names and the listing
    // note. Whatever a row draws has to be part of this snapshot, since a change to anything
    // outside it leaves the old rows standing.
    if (m_shownTools == shown)
        return;
    m_shownTools = std::move(shown);
    // Null until the first list is made. The old list leaves the layout before the new one is
    // added, so the two are not laid out together.
    if (m_toolList) {
        m_toolRows->removeWidget(m_toolList);
        m_toolList->hide();
        m_toolList->setParent(nullptr);
        m_toolList->deleteLater();
    }
    // Made while it has no parent, then shown once: the layout settles once.
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("MCPSettingsTools"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    if (const std::optional<QString> note = m_tools.listingNote(server.id)) {
        QLabel* left = secondaryLabel(*note, 11, list);
        left->setObjectName(QStringLiteral("MCPSettingsListingNote"));
        // The note's own width is ignored, so a long word in it does not widen the pane.
        left->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        rows->addWidget(left);
    }
    // Only the rows in sight are built: a server of hundreds of tools costs a screenful.
    if (!server.tools.isEmpty()) {
        // A server without a list of stale names counts as having none, here and in the snapshot
        // above.
        const QStringList stale = server.staleToolNames.value_or(QStringList());
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(12);
        // The tools, stale names and font are captured by value because rows are built as they
        // come into sight, after this call and its server reference have ended. The index passed
        // in is a position in that copied list.
        auto* lazy = new LazyRows(int(server.tools.size()), 8,
                                   [tools = server.tools, stale, mono](int index, QWidget* parent) {
                                       return toolRow(tools.at(index), stale, mono, parent);
                                   },
                                   list);
        lazy->setObjectName(QStringLiteral("MCPSettingsToolRows"));
        rows->addWidget(lazy);
    }
    // Remembered so that the next change can remove it. A server with neither note nor tools still
    // gets an empty list, which replaces the previous server's rows.
    m_toolList = list;
    m_toolRows->addWidget(list);
}

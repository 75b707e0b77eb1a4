/*
 * Detects the locally installed engines and draws a collapsible panel of rows from which they can
 * be installed, logged in, attached, synced or removed. refresh() starts detect(), which fills
 * m_engines; render() then discards the old body and builds a new one, with state() choosing each
 * row's button. Actions change Connections, the selection or m_engines and report through
 * setNotice(), which draws again, so widgets hold no state between draws. Coroutines may outlive
 * the dock, so they hold it by QPointer and test that after awaiting.
 */
#include "ui/settings/OfficialEngineDock.h"
#include "ui/kit/PlainText.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "engines/EngineInstaller.h"
#include "engines/EngineLogin.h"
#include "engines/EngineLookups.h"
#include "engines/EngineTable.h"
#include "platform/UserDefaults.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "ui/desktop/PermissionCard.h"
#include "ui/integrity/IntegrityCheckButton.h"
#include "ui/kit/SettingsIsland.h"
#include "ui/settings/VendorBadge.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using E = OfficialCLIEngine;

// The install sources as the settings stand now.
engineinstall::Sources sources()
{
    // Read again on each call instead of cached, so a changed install source applies to the next
    // command or install without rebuilding the dock.
    return engineinstall::Sources::configured(UserDefaults::standard());
}

QString installCommand(OfficialCLIEngine engine)
{
    return engineinstall::command(EngineLocations::standard(), engine, sources());
}

QLabel* label(const QString& text, const QString& style)
{
    auto* item = new QLabel(text);
    // Plain text is forced because these labels also show exception messages and versions, which
    // QLabel's automatic detection could otherwise render as markup.
    item->setTextFormat(Qt::PlainText);
    item->setStyleSheet(style);
    return item;
}

}  // namespace

OfficialEngineDock::Operations OfficialEngineDock::Operations::standard()
{
    Operations operations;
    operations.discover = [](CancellationToken token) { return engineinspection::discover(EngineLocations::standard(), token); };
    operations.install = [](OfficialCLIEngine engine) {
        // Gets CancellationToken::none() rather than the dock's detection token, so neither a
        // refresh nor the dock's destruction cancels an install under way.
        return engineinstall::installClaimed(EngineLocations::standard(), engine, sources(), CancellationToken::none());
    };
    return operations;
}

OfficialEngineDock::OfficialEngineDock(Connections& connections, ModelSelection& selection, bool expanded, Operations operations,
                                       SkinPalette ink, QWidget* parent)
    : QFrame(parent), m_connections(connections), m_selection(selection), m_operations(std::move(operations)), m_ink(ink),
      m_expanded(expanded)
{
    // Each empty operation is filled on its own: a caller that supplies only discover keeps it and
    // gets the standard install. This must precede refresh(), since calling an empty std::function
    // throws.
    const Operations defaults = Operations::standard();
    if (!m_operations.discover)
        m_operations.discover = defaults.discover;
    if (!m_operations.install)
        m_operations.install = defaults.install;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* island = new SettingsIsland(9, true, m_ink);
    outer->addWidget(island);
    // render() adds its body to this layout, so it must be set before refresh(): QCoro tasks start
    // eagerly and detect() draws before its first await.
    m_column = island->rows();
    connect(&m_connections, &Connections::itemsChanged, this, &OfficialEngineDock::render);
    // Login finishes in a terminal outside the app, so coming back detects again. A running
    // detection is left alone, and a collapsed dock does not detect on activation.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && !m_busy && m_expanded)
            refresh();
    });
    refresh();
}

OfficialEngineDock::~OfficialEngineDock()
{
    // Makes a detection still waiting end without storing its result. Installs and removals hold
    // their own QPointer and go on without the dock.
    m_detection.cancel();
}

void OfficialEngineDock::setExpanded(bool expanded)
{
    // An unchanged value returns early, so a handler that writes the value back cannot loop. The
    // draw comes before the signal, so listeners find the new body in place.
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    render();
    emit expandedChanged(expanded);
}

std::optional<CLIInstallation> OfficialEngineDock::record(OfficialCLIEngine engine) const
{
    for (const CLIInstallation& item : m_engines)
        if (item.engine == engine)
            return item;
    return std::nullopt;
}

// A connection counts as the engine's when its base URL maps to that engine; names and ids play no
// part. With several matches the first in items() order wins.
std::optional<APIConnection> OfficialEngineDock::existing(OfficialCLIEngine engine) const
{
    for (const APIConnection& connection : m_connections.items())
        if (officialengine::fromAddress(connection.baseURL) == engine)
            return connection;
    return std::nullopt;
}

// The tests run from the earliest missing step to the last, so the first gap decides the row. An
// engine with an executable and a version but no login gives awaitingLogin even if a connection
// for it is stored; attached needs both.
OfficialEngineDock::RowState OfficialEngineDock::state(OfficialCLIEngine engine) const
{
    const auto item = record(engine);
    if (!item)
        return RowState::detecting;
    if (!item->executable)
        return engineinstall::isInstalling(engine) ? RowState::installing : RowState::notInstalled;
    if (!item->version)
        return RowState::versionUnknown;
    if (!item->ready)
        return RowState::awaitingLogin;
    return existing(engine) ? RowState::attached : RowState::ready;
}

// Follows the order of state() but sees the record alone, so it knows neither installs nor
// connections: during an install the pill still reads 未安装 while primary() shows the spinner.
QString OfficialEngineDock::status(OfficialCLIEngine engine, const std::optional<CLIInstallation>& record)
{
    if (!record)
        return QStringLiteral("检测中");
    if (!record->executable)
        return QStringLiteral("未安装");
    if (!record->version)
        return QStringLiteral("版本待检查");
    if (!record->ready)
        return QStringLiteral("待官方登录");
    return engine == E::gemini ? QStringLiteral("可接入") : QStringLiteral("已就绪");
}

// Counts ready records against the full list of engines, not those detected: three ready out of
// eight gives 已就绪 3 / 8, and before the first detection the count is 0.
QString OfficialEngineDock::badge() const
{
    const auto ready = std::count_if(m_engines.begin(), m_engines.end(), [](const CLIInstallation& item) { return item.ready; });
    return QStringLiteral("已就绪 ") + QString::number(ready) + QStringLiteral(" / ") + QString::number(officialengine::allCases().size());
}

void OfficialEngineDock::refresh()
{
    // Only the latest detection may deliver: the old token is cancelled and a new one made, so
    // calling this while busy restarts the work and the earlier run's late result is dropped.
    m_detection.cancel();
    m_detection = CancellationToken();
    async::launch(detect(m_detection));
}

QCoro::Task<> OfficialEngineDock::detect(CancellationToken token)
{
    // Taken before the first await, because the dock can be destroyed while the coroutine is
    // suspended; after that only self tells whether the members still exist.
    QPointer<OfficialEngineDock> self(this);
    m_busy = true;
    render();
    // The install commands look for npm: made on the pool beside the detection.
    QCoro::Task<QMap<OfficialCLIEngine, QString>> commands = enginelookups::commands(EngineLocations::standard(), sources());
    const QList<CLIInstallation> found = co_await m_operations.discover(token);
    const QMap<OfficialCLIEngine, QString> made = co_await std::move(commands);
    // A cancelled run leaves m_busy alone: it was cancelled by the destructor or by a newer
    // refresh(), whose own detect() clears the flag. Clearing it here would enable the refresh
    // button while that run is still going.
    if (!self || token.isCancelled())
        co_return;
    m_engines = found;
    m_commands = made;
    m_busy = false;
    render();
}

void OfficialEngineDock::setNotice(const QString& text)
{
    m_notice = text;
    render();
}

void OfficialEngineDock::confirmInstall(OfficialCLIEngine engine)
{
    if (engineinstall::isInstalling(engine))
        return;
    // Only records which engine awaits confirmation; nothing runs yet. There is one slot, so
    // asking for a second engine moves the card to it.
    m_pendingInstall = engine;
    render();
}

QWidget* OfficialEngineDock::installCard(OfficialCLIEngine engine)
{
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(12, 6, 12, 6);
    // Both callbacks clear m_pendingInstall first; otherwise a later draw would show the card
    // again whenever the engine reads as not installed.
    auto* card = new PermissionCard(
        m_ink,
        [this] {
            m_pendingInstall.reset();
            render();
        },
        [this, engine] {
            m_pendingInstall.reset();
            install(engine);
        });
    card->setObjectName(QStringLiteral("EngineInstallCard"));
    card->setText({QStringLiteral("确认安装"), QStringLiteral("安装 ") + enginetable::displayName(engine),
                   QStringLiteral("将以当前用户运行：\n") + installCommand(engine), QStringLiteral("取消"), QStringLiteral("安装")});
    card->acceptButton()->setObjectName(QStringLiteral("EngineInstallConfirm"));
    card->declineButton()->setObjectName(QStringLiteral("EngineInstallCancel"));
    line->addWidget(card);
    return holder;
}

void OfficialEngineDock::install(OfficialCLIEngine engine)
{
    // A refused claim ends the call with no notice and no run. Once it is taken the coroutine has
    // to reach release(), so its try block catches everything.
    if (!engineinstall::claim(engine))
        return;
    const QString name = enginetable::displayName(engine);
    setNotice(QStringLiteral("正在通过官方渠道安装 ") + name + QStringLiteral("…"));
    const Operations operations = m_operations;
    // The lambda captures nothing: parameters are copied into the coroutine frame, while captures
    // would go with the temporary lambda once this statement ends. The copied operations likewise
    // keep both functions alive if the dock is destroyed meanwhile.
    async::launch([](QPointer<OfficialEngineDock> self, Operations operations, OfficialCLIEngine engine, QString name) -> QCoro::Task<> {
        std::optional<QString> notice;
        std::optional<CLIInstallation> installed;
        try {
            co_await operations.install(engine);
            // A finished install command does not prove a usable engine, so a fresh detection must
            // find an executable; otherwise the install is reported as failed.
            const QList<CLIInstallation> fresh = co_await operations.discover(CancellationToken::none());
            for (const CLIInstallation& item : fresh)
                if (item.engine == engine && item.executable && !installed)
                    installed = item;
            if (!installed)
                throw WorkspaceError(QStringLiteral("未检测到 ") + name + QStringLiteral(" 可执行文件，请检查安装路径并重新检测。"));
            notice = name + (installed->ready ? QStringLiteral(" 安装完成，点击「一键接入」即可使用。")
                                              : QStringLiteral(" 安装完成，请点击「官方登录」完成授权。"));
        } catch (...) {
            notice = async::describe(std::current_exception());
        }
        // Released before the check on self, since the claim lives outside the dock: returning
        // first would leave the engine claimed after the page is gone.
        engineinstall::release(engine);
        if (!self)
            co_return;
        // Only this engine's record is swapped, and appending is enough because record() looks up
        // by engine. When no executable was found the old record stays.
        if (installed) {
            self->m_engines.removeIf([engine](const CLIInstallation& item) { return item.engine == engine; });
            self->m_engines.append(*installed);
        }
        self->setNotice(*notice);
    }(QPointer<OfficialEngineDock>(this), operations, engine, name));
    render();
}

// Serves both attaching and syncing: existing is empty for a first attach and the stored
// connection for a sync. The save comes before refreshChoice() so the selection works on the
// stored record, and a throw from either skips the success notice.
void OfficialEngineDock::connectEngine(const CLIInstallation& record, const std::optional<APIConnection>& existing)
{
    try {
        const APIConnection connection = record.connection(existing);
        m_connections.saveRecord(connection);
        m_selection.refreshChoice();
        setNotice(enginetable::displayName(record.engine) + QStringLiteral(" 已接入 · 已启用 ") +
                  QString::number(connection.enabledModels().size()) + QStringLiteral(" 个模型，可在输入框切换。"));
    } catch (...) {
        setNotice(async::describe(std::current_exception()));
    }
}

void OfficialEngineDock::login(OfficialCLIEngine engine)
{
    try {
        // Only starts the login; its outcome does not come back here. The new state appears with
        // the next detection, by the refresh button or by returning to the app while the dock is
        // expanded.
        enginelogin::login(EngineLocations::standard(), engine);
        setNotice(QStringLiteral("请在终端完成官方登录，返回后点击刷新。"));
    } catch (...) {
        setNotice(async::describe(std::current_exception()));
    }
}

void OfficialEngineDock::remove(OfficialCLIEngine engine)
{
    const auto connection = existing(engine);
    if (!connection)
        return;
    // The store is passed as its own pointer so the removal can run without the dock, which means
    // Connections must outlive it. The selection is reached through self and so is refreshed only
    // while the dock exists.
    async::launch([](QPointer<OfficialEngineDock> self, Connections* connections, APIConnection record) -> QCoro::Task<> {
        try {
            co_await connections->remove(record);
        } catch (...) {
            if (self)
                self->setNotice(async::describe(std::current_exception()));
            co_return;
        }
        if (!self)
            co_return;
        self->m_selection.refreshChoice();
        self->setNotice(QStringLiteral("已从 Tamsel 移除，原厂登录保持不变。"));
    }(QPointer<OfficialEngineDock>(this), &m_connections, *connection));
}

void OfficialEngineDock::copyInstallCommand(OfficialCLIEngine engine)
{
    const QString command = installCommand(engine);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(command);
    setNotice(QStringLiteral("已复制 ") + command);
}

void OfficialEngineDock::render()
{
    if (m_body) {
        // Detached at once, deleted later: a button inside may be running this.
        m_column->removeWidget(m_body);
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    m_body = new QWidget;
    auto* stack = new QVBoxLayout(m_body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(header());
    if (m_expanded) {
        for (OfficialCLIEngine engine : officialengine::allCases()) {
            stack->addWidget(new IslandRule(m_ink));
            stack->addWidget(row(engine));
            // The state is checked at each draw, so a pending card disappears once the engine is
            // found or its install starts.
            if (m_pendingInstall == engine && state(engine) == RowState::notInstalled)
                stack->addWidget(installCard(engine));
        }
        auto* note = label(m_notice.value_or(QStringLiteral("Antigravity 与 Gemini CLI 分别登录。已登录反重力可直接接入 Antigravity。额度及计费遵循各引擎规则。")),
                           QStringLiteral("font-size:11px;color:%1;padding:8px 12px;").arg(m_ink.muted.name()));
        note->setObjectName(QStringLiteral("OfficialEngineNotice"));
        note->setWordWrap(true);
        stack->addWidget(note);
    }
    m_column->addWidget(m_body);
    // Widgets made after the page joined its window land at the window's end of
    // the tab order; put them back after the last focusable widget before the dock.
    QWidget* previous = previousInFocusChain();
    // Walks back past widgets Tab does not stop on. The chain is circular, so reaching the dock
    // itself ends the walk, as does the window.
    while (previous && previous != this && previous != window() && !(previous->focusPolicy() & Qt::TabFocus))
        previous = previous->previousInFocusChain();
    // Each widget is linked behind the one before it: with P before the dock and A, B inside, the
    // calls (P, A) and (A, B) give P, A, B. An anchor inside the dock is skipped, since its body
    // is what is being ordered.
    if (previous && previous != this && previous != window() && !isAncestorOf(previous))
        for (QWidget* widget : m_body->findChildren<QWidget*>())
            if (widget->focusPolicy() & Qt::TabFocus) {
                QWidget::setTabOrder(previous, widget);
                previous = widget;
            }
    emit changed();
}

QWidget* OfficialEngineDock::header()
{
    auto* bar = new QWidget;
    auto* line = new QHBoxLayout(bar);
    line->setContentsMargins(12, 0, 12, 0);
    line->setSpacing(8);
    auto* toggle = new QPushButton;
    toggle->setObjectName(QStringLiteral("OfficialEngineDock"));
    toggle->setFlat(true);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setFixedHeight(30);
    toggle->setStyleSheet(QStringLiteral("QPushButton{border:none;text-align:left;}"));
    // The labels sit inside the button so the strip is one click target; plain labels let mouse
    // presses through to their parent.
    auto* inside = new QHBoxLayout(toggle);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->setSpacing(7);
    inside->addWidget(label(QStringLiteral("本机原厂引擎"), QStringLiteral("font-size:12.5px;font-weight:600;color:%1;").arg(m_ink.text.name())));
    if (m_expanded)
        inside->addWidget(label(QStringLiteral("官方登录 · 本机调用"), QStringLiteral("font-size:11px;color:%1;").arg(m_ink.muted.name())));
    inside->addStretch();
    if (!m_expanded) {
        auto* count = label(badge(), QStringLiteral("font-size:11px;color:%1;background:%2;border-radius:10px;padding:0 7px;")
                                         .arg(m_ink.muted.name(), (m_ink.isClassic() ? QColor(Qt::white) : m_ink.surface).name()));
        count->setObjectName(QStringLiteral("OfficialEngineBadge"));
        count->setFixedHeight(20);
        inside->addWidget(count);
    }
    inside->addWidget(label(m_expanded ? QStringLiteral("⌃") : QStringLiteral("⌄"), QStringLiteral("font-size:10px;")));
    connect(toggle, &QPushButton::clicked, this, [this] { setExpanded(!m_expanded); });
    line->addWidget(toggle, 1);
    if (m_expanded) {
        auto* again = new QToolButton;
        again->setObjectName(QStringLiteral("OfficialEngineRedetect"));
        again->setText(QStringLiteral("↻"));
        again->setToolTip(QStringLiteral("重新检测版本与官方登录状态"));
        again->setFixedSize(22, 25);
        again->setAutoRaise(true);
        again->setEnabled(!m_busy);
        connect(again, &QToolButton::clicked, this, &OfficialEngineDock::refresh);
        line->addWidget(again);
    }
    return bar;
}

QWidget* OfficialEngineDock::row(OfficialCLIEngine engine)
{
    const auto item = record(engine);
    const QString name = enginetable::displayName(engine);
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("EngineRow-") + officialengine::rawName(engine));
    widget->setFixedHeight(39);
    widget->setToolTip(plaintext::toolTip(item && item->executable ? *item->executable : m_commands.value(engine)));
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(12, 0, 12, 0);
    line->setSpacing(9);
    // A throwaway connection that only gives VendorBadge an engine's name and address to draw; it
    // is not saved.
    APIConnection transient;
    transient.id = QUuid::createUuid();
    transient.name = name;
    transient.baseURL = officialengine::address(engine);
    line->addWidget(new VendorBadge(ModelChoice{transient, QString()}, 16, m_ink));
    auto* title = label(name, QStringLiteral("font-weight:500;color:%1;").arg(m_ink.text.name()));
    title->setFixedWidth(112);
    line->addWidget(title);
    // QColor built from a QRgb ignores the alpha byte, so the first two tints are opaque; HexArgb
    // below carries the alpha of the others into the style sheet.
    const QColor tint = item && item->ready ? QColor(0x14765E) : item && item->executable ? QColor(0x945710) : SkinPalette::withAlpha(m_ink.muted, 0.7);
    auto* pill = label(status(engine, item), QStringLiteral("font-size:10.5px;font-weight:500;color:%1;background:%2;border-radius:9px;padding:0 6px;")
                                                 .arg(tint.name(QColor::HexArgb), SkinPalette::withAlpha(tint, 0.09).name(QColor::HexArgb)));
    pill->setObjectName(QStringLiteral("EngineStatus-") + officialengine::rawName(engine));
    pill->setFixedHeight(19);
    line->addWidget(pill);
    if (item && item->version)
        line->addWidget(label(*item->version, QStringLiteral("font-size:11px;font-family:monospace;color:%1;").arg(m_ink.muted.name())));
    line->addStretch();
    // Must come before primary(), which dereferences the record. Until detection has reported the
    // engine the row is just badge, name and status.
    if (!item)
        return widget;
    const auto connection = existing(engine);
    if (connection && item->ready)
        line->addWidget(new IntegrityCheckButton(*connection, m_selection.choice(), m_connections, m_ink));
    line->addWidget(primary(engine));
    auto* more = new QToolButton;
    more->setObjectName(QStringLiteral("EngineMore-") + officialengine::rawName(engine));
    more->setText(QStringLiteral("…"));
    more->setAccessibleName(name + QStringLiteral(" 更多选项"));
    more->setAutoRaise(true);
    more->setPopupMode(QToolButton::InstantPopup);
    more->setStyleSheet(QStringLiteral("QToolButton{border:none;}QToolButton::menu-indicator{image:none;width:0;}"));
    auto* menu = new QMenu(more);
    menu->addAction(QStringLiteral("复制安装命令"), this, [this, engine] { copyInstallCommand(engine); });
    if (item->executable)
        menu->addAction(QStringLiteral("官方登录"), this, [this, engine] { login(engine); });
    if (connection) {
        // Sync reuses connectEngine() with the stored connection. The record is captured by value
        // because detection may replace m_engines while the menu is open.
        if (item->ready)
            menu->addAction(QStringLiteral("同步可用模型"), this, [this, record = *item, connection] { connectEngine(record, connection); });
        menu->addAction(QStringLiteral("移除接入"), this, [this, engine] { remove(engine); });
    }
    menu->addAction(QStringLiteral("重新检测"), this, &OfficialEngineDock::refresh);
    more->setMenu(menu);
    line->addWidget(more);
    return widget;
}

QWidget* OfficialEngineDock::primary(OfficialCLIEngine engine)
{
    const CLIInstallation item = *record(engine);
    const QString raw = officialengine::rawName(engine);
    const QString capsule = QStringLiteral("QPushButton{color:white;background:%1;border:none;border-radius:12px;padding:0 10px;}")
                                .arg((m_ink.isClassic() ? m_ink.accent : m_ink.bubble).name());
    switch (state(engine)) {
    case RowState::installing: {
        auto* box = new QWidget;
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(5);
        auto* spinner = new QProgressBar;
        spinner->setRange(0, 0);
        spinner->setFixedSize(16, 8);
        spinner->setTextVisible(false);
        line->addWidget(spinner);
        line->addWidget(label(QStringLiteral("安装中…"), QStringLiteral("color:%1;").arg(m_ink.muted.name())));
        return box;
    }
    case RowState::notInstalled: {
        auto* button = new QPushButton(QStringLiteral("一键安装"));
        button->setObjectName(QStringLiteral("InstallCLI-") + raw);
        button->setToolTip(m_commands.value(engine));
        button->setFixedHeight(24);
        button->setStyleSheet(capsule);
        connect(button, &QPushButton::clicked, this, [this, engine] { confirmInstall(engine); });
        return button;
    }
    case RowState::versionUnknown: {
        auto* button = new QPushButton(QStringLiteral("重新检测"));
        button->setFlat(true);
        button->setEnabled(!m_busy);
        connect(button, &QPushButton::clicked, this, &OfficialEngineDock::refresh);
        return button;
    }
    case RowState::awaitingLogin: {
        auto* button = new QPushButton(QStringLiteral("官方登录"));
        button->setFlat(true);
        connect(button, &QPushButton::clicked, this, [this, engine] { login(engine); });
        return button;
    }
    case RowState::attached:
        return label(QStringLiteral("✓ 已接入"), QStringLiteral("color:%1;").arg(m_ink.muted.name()));
    // ready leaves the switch for the attach button below. detecting completes the enum and does
    // not arrive here, since a record exists.
    case RowState::ready:
    case RowState::detecting: break;
    }
    auto* button = new QPushButton(QStringLiteral("一键接入"));
    button->setObjectName(QStringLiteral("AttachCLI-") + raw);
    button->setFixedHeight(24);
    button->setStyleSheet(capsule);
    // The record is copied into the handler, so the click attaches what this row showed; nullopt
    // marks a first attach, unlike the menu's sync.
    connect(button, &QPushButton::clicked, this, [this, item] { connectEngine(item, std::nullopt); });
    return button;
}

/*
 * Builds the agent stack from the bottom up: approvals and background commands feed the tool host,
 * the dispatcher works over that host, and the runner works over the dispatcher. Members are
 * destroyed in reverse, so the runner goes before what it refers to. Options are used up on the
 * way, so whatever needs them whole must read them first.
 */
#include "agent/AgentRuntime.h"

#include "shell/BackgroundCommandManager.h"
#include "tools/CardApprovals.h"
#include "tools/LocalFileTools.h"
#include "tools/MCPToolFamily.h"
#include "tools/ProjectToolFamily.h"
#include "tools/ShellTools.h"
#include "tools/ToolDispatcher.h"

AgentRuntime::AgentRuntime(Workspace& workspace) : AgentRuntime(workspace, Options()) {}

QStringList AgentRuntime::Options::unset() const
{
    // The prefix keeps nested names apart: an empty identity service is listed as
    // "services.identity".
    QStringList names;
    for (const QString& name : services.unset())
        names.append(QStringLiteral("services.") + name);
    for (const QString& name : callHooks.unset())
        names.append(QStringLiteral("callHooks.") + name);
    const auto check = [&names](bool given, const char* name) {
        if (!given)
            names.append(QString::fromLatin1(name));
    };
    check(mcp, "mcp");
    check(terminals, "terminals");
    check(bool(browserPluginConnected), "browserPluginConnected");
    check(desktop.apps, "desktop.apps");
    check(desktop.windowText, "desktop.windowText");
    check(bool(desktop.authorize), "desktop.authorize");
    check(bool(desktop.updateDesktopFrame), "desktop.updateDesktopFrame");
    check(bool(cardShown), "cardShown");
    return names;
}

// The list of unset options is taken in the initializer list, because the body moves the callbacks
// out and they would then look empty.
AgentRuntime::AgentRuntime(Workspace& workspace, Options options)
    : m_cards(std::make_unique<CardApprovals>()), m_background(std::make_unique<BackgroundCommandManager>()),
      m_unset(options.unset())
{
    ToolHost::Services services;
    services.approvals = options.approvals ? options.approvals : m_cards.get();
    services.backgroundCommands = m_background.get();
    services.terminals = options.terminals;
    services.browserPluginConnected = std::move(options.browserPluginConnected);
    m_host = std::make_unique<ToolHost>(workspace, std::move(services));
    // The host already holds a pointer to its approvals, so the cards can get their host only now,
    // once it exists.
    m_cards->attach(*m_host);
    m_cards->setShown(std::move(options.cardShown));
    m_dispatcher = std::make_unique<ToolDispatcher>(*m_host);
    m_dispatcher->add(std::make_unique<LocalFileTools>());
    m_dispatcher->add(std::make_unique<ShellTools>(*m_host));
    m_dispatcher->add(std::make_unique<ProjectToolFamily>());
    if (options.mcp)
        m_dispatcher->add(std::make_unique<MCPToolFamily>(*options.mcp));
    // Both desktop services are needed; with just one of them neither family is added.
    if (options.desktop.apps && options.desktop.windowText) {
        // A run that takes the lock after another may not act on that run's controls.
        UIAutomationLock& lock = options.callHooks.lock ? *options.callHooks.lock : UIAutomationLock::shared();
        DesktopControls* controls = &options.desktop.apps->controls();
        lock.onOwnerChanged = [controls] { controls->clear(); };
        m_dispatcher->add(std::make_unique<DesktopToolFamily>(options.desktop));
        m_dispatcher->add(std::make_unique<WindowTextToolFamily>(options.desktop));
    }
    // This comes last because it moves callHooks, whose lock is read above.
    m_runner = std::make_unique<AgentRunner>(workspace, *m_dispatcher, std::move(options.services),
                                             std::make_unique<AgentToolCallPhase>(std::move(options.callHooks)));
}

AgentRuntime::~AgentRuntime() = default;

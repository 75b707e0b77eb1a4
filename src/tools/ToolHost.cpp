/*
 * Gives the tool families one way into the workspace, its run sessions and the optional services.
 * Most methods pass a call on for the run named by the context; steps are read as copies and
 * stored back with setRunOperation. The rest works out where a conversation's deliverables lie and
 * which of them the scoped mode may touch. Missing services either throw, fall back to the
 * platform or count as off, depending on the service.
 */
#include "tools/ToolHost.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "base/SensitivePath.h"
#include "files/LocalFilePaths.h"
#include "platform/AppPaths.h"
#include "platform/UserFolders.h"
#include "store/RunProgress.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "store/WrittenFiles.h"
#include "trace/OperationBookkeeping.h"

#include <QFileInfo>
#include <QSet>

namespace {

// The extensions of text deliverables.
const QSet<QString>& textExtensions()
{
    // Written in lower case without the dot, because scopedArtifacts looks up the lower-cased
    // suffix.
    static const QSet<QString> extensions{
        QStringLiteral("txt"),  QStringLiteral("md"),   QStringLiteral("html"), QStringLiteral("htm"),
        QStringLiteral("svg"),  QStringLiteral("js"),   QStringLiteral("mjs"),  QStringLiteral("ts"),
        QStringLiteral("py"),   QStringLiteral("sh"),   QStringLiteral("zsh"),  QStringLiteral("rb"),
        QStringLiteral("swift"), QStringLiteral("csv"), QStringLiteral("json"), QStringLiteral("yaml"),
        QStringLiteral("yml"),  QStringLiteral("xml"),  QStringLiteral("sql"),  QStringLiteral("css"),
    };
    return extensions;
}

QString parentPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // Covers both no slash (-1) and a slash at the start (0): "/a" and "a" give "/", while "/a/b"
    // gives "/a".
    if (slash <= 0)
        return QStringLiteral("/");
    return path.left(slash);
}

QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

}  // namespace

ToolHost::ToolHost(Workspace& workspace, Services services) : m_workspace(workspace), m_services(std::move(services)) {}

const History& ToolHost::history() const
{
    return m_workspace.history();
}

BackgroundCommandManager& ToolHost::backgroundCommands() const
{
    // Without a manager the call fails with the same text as an unknown tool.
    if (!m_services.backgroundCommands)
        throw WorkspaceError(QStringLiteral("当前版本不支持此工具。"));
    return *m_services.backgroundCommands;
}

ToolSwitches ToolHost::switches(bool useTools, bool useBrowser, bool turnTools, bool turnBrowser) const
{
    ToolSwitches s;
    s.useTools = useTools;
    s.useBrowser = useBrowser;
    s.turnTools = turnTools;
    s.turnBrowser = turnBrowser;
    // The four arguments are what the request and turn granted; these three are read now, so a
    // switch the user turns off mid-turn applies to the next check.
    s.toolsEnabled = m_workspace.toolsEnabled();
    s.browserEnabled = m_workspace.browserEnabled();
    s.browserPluginConnected = browserPluginConnected();
    return s;
}

bool ToolHost::chromeManifestInstalled() const
{
    if (m_services.chromeManifestInstalled)
        return m_services.chromeManifestInstalled();
    return apppaths::chromeManifestInstalled();
}

bool ToolHost::browserPluginConnected() const
{
    // Without this service the plugin counts as not connected, which keeps its slot and gate
    // closed.
    return m_services.browserPluginConnected && m_services.browserPluginConnected();
}

void ToolHost::checkActionBoundary(const RunContext& context) const
{
    m_workspace.sessions().checkActionBoundary(context);
}

QCoro::Task<> ToolHost::allow(RunContext context, QString action, QString target, QString icon, bool explicitChoice,
                              bool loginHandoff)
{
    // No approval service means no consent, so the call fails instead of going ahead.
    if (!m_services.approvals)
        throw WorkspaceError(QStringLiteral("无法请求批准：") + action);
    co_await m_services.approvals->allow(context, action, target, icon, explicitChoice, loginHandoff);
}

QCoro::Task<> ToolHost::approve(RunContext context, QString action, QString target, QString icon)
{
    co_await allow(context, std::move(action), std::move(target), std::move(icon), false, false);
}

std::optional<QUuid> ToolHost::currentRun(const RunContext& context) const
{
    return m_workspace.sessions().of(context).currentRun();
}

void ToolHost::updateRun(const RunContext& context, const QString& status, const std::optional<QString>& step)
{
    runprogress::update(m_workspace, context, status, step);
}

std::optional<ChatOperation> ToolHost::runOperation(const RunContext& context) const
{
    return m_workspace.sessions().of(context).runOperation();
}

void ToolHost::setRunOperation(const RunContext& context, std::optional<ChatOperation> operation)
{
    m_workspace.sessions().of(context).setRunOperation(std::move(operation));
}

void ToolHost::describeShellOperation(const RunContext& context, const QString& command, const QString& title)
{
    // Without a current step there is nothing to describe, and nothing is saved either.
    std::optional<ChatOperation> current = runOperation(context);
    if (!current)
        return;
    setRunOperation(context, OperationBookkeeping::describedAsShell(*current, command, title));
    // Saved as it starts: a quit or a crash while it runs leaves the command's step, not its draft.
    m_workspace.saveCoalescing();
}

void ToolHost::recordOutput(const RunContext& context, const QString& path, const QUuid& conversation)
{
    writtenfiles::recordOutput(m_workspace, context, path, conversation);
}

OperationCodePreview ToolHost::snapshotAfterWrite(const RunContext& context, const QString& path,
                                                  const std::optional<QString>& previous, const QString& content)
{
    return writtenfiles::snapshot(m_workspace, context, path, previous, content);
}

QString ToolHost::artifactFolder(const QUuid& conversation) const
{
    const QString root = m_workspace.folders().managedProjectsRoot;
    // Only the parent is resolved; the root's own name is added back as it stands. With root /x/P,
    // the result is the resolved /x, then /P/作品- and the id in upper case without braces.
    // scopedArtifacts compares this as plain text, so its spelling matters.
    const QString parent = LocalFiles::resolved(parentPath(root));
    return parent + u'/' + lastComponent(root) + QStringLiteral("/作品-") + conversation.toString(QUuid::WithoutBraces).toUpper();
}

// A file has to pass every test below; one that fails any is silently left out.
QSet<QString> ToolHost::scopedArtifacts(const QUuid& conversation) const
{
    QStringList roots;
    // If the artifact folder cannot be resolved, the downloads folder alone still counts.
    try {
        roots.append(artifactFolder(conversation));
    } catch (const std::exception&) {
    }
    // The workspace's own directory wins, then the supplied service, then the platform's downloads
    // folder. A service that returns none leaves downloads out; the platform folder is not tried
    // after it.
    std::optional<QString> downloads = m_workspace.smokeProjectsDirectory();
    if (!downloads)
        downloads = m_services.downloadsFolder ? m_services.downloadsFolder() : std::optional(userfolders::downloads());
    if (downloads)
        roots.append(*downloads);

    QSet<QString> kept;
    for (const OutputFile& file : m_workspace.history().files) {
        // Files of other conversations, inherited deliveries and non-local addresses are not this
        // conversation's own local output.
        if (file.conversation != conversation || file.inheritedDelivery.value_or(false) || !file.url.isLocalFile())
            continue;
        const QString path = file.url.localPath();
        // The file must lie directly in one of the roots; one in a subfolder is left out.
        if (!roots.contains(parentPath(path)))
            continue;
        if (!textExtensions().contains(QFileInfo(path).suffix().toLower()) || LocalFiles::sensitive(path))
            continue;
        try {
            // A path that resolves to something else runs through a link or an unusual spelling
            // and could lead out of the roots, so only already resolved paths stay. A path that
            // cannot be resolved is dropped as well.
            if (LocalFiles::resolved(path) != path)
                continue;
        } catch (const std::exception&) {
            continue;
        }
        const QFileInfo info(path);
        // The history can list files that have since been deleted or replaced by a folder, so the
        // disk is asked last.
        if (info.exists() && info.isFile() && !info.isSymLink())
            kept.insert(path);
    }
    return kept;
}

QCoro::Task<bool> ToolHost::persist()
{
    co_return co_await m_workspace.persist();
}

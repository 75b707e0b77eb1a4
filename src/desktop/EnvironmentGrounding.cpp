/*
 * Builds the text snapshot of the machine from injected sources, so that the session can be
 * replaced by other functions. A snapshot compares the folders' modification times with the last
 * scan, rereads the desktop entries if they differ, merges in the running applications and then
 * adds lines on local folders and desktop access that are checked afresh each time. The cached
 * entries, running keys and listing are shared by successive calls without a lock; the pool's
 * single thread keeps queued snapshots from overlapping.
 */
#include "desktop/EnvironmentGrounding.h"

#include "platform/AccessibilityStatus.h"
#include "platform/DesktopEntryFolders.h"
#include "platform/GioLibrary.h"
#include "platform/X11Windows.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// The lower rank is listed first: 0 for a file name containing one of the words, running or not, 1
// for other running applications, 2 for the rest. "google-chrome.desktop" gets 0 through "chrome"
// even when it is not running.
int rank(const QString& file, bool running)
{
    static const QStringList first = {QStringLiteral("antigravity"), QStringLiteral("cockpit"),
                                      QStringLiteral("chatgpt"),     QStringLiteral("clash"),
                                      QStringLiteral("viscosity"),   QStringLiteral("chrome"),
                                      QStringLiteral("gemini"),      QStringLiteral("codex")};
    const QString lower = file.toLower();
    for (const QString& word : first)
        if (lower.contains(word))
            return 0;
    return running ? 1 : 2;
}

}  // namespace

EnvironmentGrounding& EnvironmentGrounding::shared()
{
    static EnvironmentGrounding* grounding = new EnvironmentGrounding(systemSources());  // lives as long as the process
    return *grounding;
}

EnvironmentGrounding::Sources EnvironmentGrounding::systemSources()
{
    Sources sources;
    sources.home = QDir::homePath();
    sources.folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    sources.running = [] { return desktopapplications::running(); };
    sources.accessibility = [] { return accessibilitystatus::granted(); };
    // The Wayland test comes first, so a usable X display inside a Wayland session still counts as
    // no screen capture.
    sources.screen = [] { return !x11windows::waylandSession() && x11windows::displayUsable(); };
    sources.wayland = [] { return x11windows::waylandSession(); };
    return sources;
}

EnvironmentGrounding::EnvironmentGrounding(Sources sources) : m_sources(std::move(sources))
{
    // One thread makes queued snapshots take turns on the unlocked cache. A direct call of
    // snapshotNow must not overlap with one of them.
    m_pool.setMaxThreadCount(1);
}

EnvironmentGrounding::~EnvironmentGrounding()
{
    // The queued jobs hold a plain this pointer, so they have to end before the members are
    // destroyed.
    finish();
}

void EnvironmentGrounding::finish()
{
    m_pool.waitForDone();
}

bool EnvironmentGrounding::finish(std::chrono::milliseconds limit)
{
    // Running out of time stops only the wait; the job itself goes on and still uses this object.
    return m_pool.waitForDone(int(limit.count()));
}

QCoro::Task<QString> EnvironmentGrounding::snapshot()
{
    QFuture<QString> future = QtConcurrent::run(&m_pool, [this] { return snapshotNow(); });
    co_return co_await future;
}

QString EnvironmentGrounding::snapshotNow()
{
    // One entry per folder, in folder order. A missing folder is recorded as empty, so its later
    // appearance or removal counts as a change just as a new modification time does.
    QList<std::optional<QDateTime>> signatures;
    for (const QString& folder : m_sources.folders) {
        const QFileInfo info(folder);
        signatures.append(info.exists() ? std::optional<QDateTime>(info.lastModified()) : std::nullopt);
    }
    // No stored signatures means that nothing was scanned yet or that the last scan was refused;
    // both force a scan.
    const bool foldersChanged = !m_signatures || *m_signatures != signatures;
    if (foldersChanged) {
        ++m_scans;
        m_installed.clear();
        // Gio reads every entry and list of defaults there by name: none is asked while one would hold it.
        const bool refused = desktopentryfolders::unreadable().has_value();
        // With gio null, no entry below can be read and the installed map stays empty; the
        // snapshot then lists only running applications.
        const GioLibrary* gio = refused ? nullptr : gioLibrary();
        for (const QString& folder : m_sources.folders) {
            const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.desktop")}, QDir::Files);
            for (const QFileInfo& file : files) {
                const QString id = file.completeBaseName();
                if (m_installed.contains(id))
                    continue;  // an earlier folder's entry wins
                if (file.size() > desktopentryfolders::kEntryBound)
                    continue;  // gio would read it whole
                GDesktopAppInfo* info =
                    gio ? gio->g_desktop_app_info_new_from_filename(file.filePath().toUtf8().constData()) : nullptr;
                if (!info)
                    continue;
                const bool shown =
                    !gio->g_desktop_app_info_get_nodisplay(info) && !gio->g_desktop_app_info_get_is_hidden(info);
                // The name belongs to info, so it is copied into a QString before the reference is
                // dropped.
                const QString name = QString::fromUtf8(gio->g_app_info_get_name(G_APP_INFO(info)));
                gio->g_object_unref(info);
                if (shown)
                    m_installed.insert(id, Entry{id, file.fileName(), name, id});
            }
        }
        // A refused scan leaves an empty map that must not pass for a valid cache. Forgetting the
        // signatures makes the next snapshot scan again even if no folder changed.
        if (refused)
            m_signatures.reset();
        else
            m_signatures = signatures;
    }
    QMap<QString, Entry> running;
    if (m_sources.running)
        for (const RunningApplication& app : m_sources.running()) {
            // The desktop id as key lets a running application meet its installed entry. Without
            // an id the prefix keeps programs apart from ids: executable "/opt/foo" becomes
            // "program:/opt/foo". Several instances with one key collapse into a single entry, the
            // last one read.
            const QString key = !app.id.isEmpty() ? app.id : QStringLiteral("program:") + app.executable;
            if (app.id.isEmpty() && app.executable.isEmpty())
                continue;
            running.insert(key, Entry{key, !app.id.isEmpty() ? app.id + QStringLiteral(".desktop") : app.executable,
                                      app.name, app.id});
        }
    const QSet<QString> runningKeys(running.keyBegin(), running.keyEnd());
    // Only the keys are compared, so a second instance of a listed application does not rebuild
    // the text. The first call always builds it, since its folders count as changed.
    if (foldersChanged || runningKeys != m_lastRunning) {
        m_listing = listing(m_installed, running);
        m_lastRunning = runningKeys;
    }

    QStringList lines = {m_listing};
    const QList<std::pair<QString, QString>> traces = {
        {QStringLiteral(".gemini/antigravity"), QStringLiteral("Google Antigravity / Gemini 桌面端本地目录")},
        {QStringLiteral(".codex"), QStringLiteral("Codex 本地目录")},
    };
    // These lines and the desktop line below stay out of the cached listing and are checked on
    // every call.
    for (const auto& [path, label] : traces)
        if (QFileInfo::exists(QDir(m_sources.home).filePath(path)))
            lines.append(QStringLiteral("检测到 ~/") + path + QStringLiteral("（") + label + QStringLiteral("）"));
    // A source that is not set counts as false.
    const bool accessibility = m_sources.accessibility && m_sources.accessibility();
    const bool screen = m_sources.screen && m_sources.screen();
    const bool wayland = m_sources.wayland && m_sources.wayland();
    // A Wayland session is reported as unavailable whatever the screen source answers.
    const QString capture = wayland ? QStringLiteral("不可用（Wayland 会话）")
                            : screen ? QStringLiteral("可用")
                                     : QStringLiteral("不可用");
    lines.append(QStringLiteral("本机桌面：AT-SPI 辅助功能总线=") + (accessibility ? QStringLiteral("已启用") : QStringLiteral("未启用"))
                 + QStringLiteral("，X11 窗口截图=") + capture);
    return lines.join(QLatin1Char('\n'));
}

// Merges both maps by key and formats the result. An application that is both installed and
// running keeps the installed entry's name and is marked as running through the key lookup.
QString EnvironmentGrounding::listing(const QMap<QString, Entry>& installed, const QMap<QString, Entry>& running) const
{
    QMap<QString, Entry> all = installed;
    for (const Entry& entry : running)
        if (!all.contains(entry.key))
            all.insert(entry.key, entry);
    QList<Entry> entries = all.values();
    // Rank decides first and the file name breaks ties, so the order does not depend on how the
    // windows are stacked.
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        const int ra = rank(a.file, running.contains(a.key));
        const int rb = rank(b.file, running.contains(b.key));
        if (ra != rb)
            return ra < rb;
        return a.file < b.file;
    });
    QStringList lines = {QStringLiteral("【本机环境快照】"), QStringLiteral("本机已安装与运行中应用（最多 40 项）")};
    // The cut comes after the sort, so what falls off beyond 40 is the end of the order: mostly
    // installed applications that are not running.
    for (const Entry& entry : entries.mid(0, 40)) {
        // A nameless entry shows its file name without folder and last suffix:
        // "org.demo.Editor.desktop" becomes "org.demo.Editor".
        QString line = !entry.name.isEmpty() ? entry.name : QFileInfo(entry.file).completeBaseName();
        if (!entry.id.isEmpty())
            line += QStringLiteral(" (") + entry.id + QStringLiteral(")");
        if (running.contains(entry.key))
            line += QStringLiteral(" [正在运行]");
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

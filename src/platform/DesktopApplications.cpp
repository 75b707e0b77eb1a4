/*
 * Joins two views of the desktop: the desktop entries that gio lists and the windows that X11
 * reports. describe turns a gio entry into plain strings, and match ties a window to one of those
 * entries, which is how running and runningIcon learn what a window belongs to. Queries that need
 * gio check desktopentryfolders::unreadable() first and answer with nothing when it names a file,
 * while launch throws instead. Entry lists are read afresh on each call; nothing is cached.
 */
#include "platform/DesktopApplications.h"

#include "base/Errors.h"
#include "platform/DesktopEntryFolders.h"
#include "platform/GioLibrary.h"
#include "platform/X11Windows.h"

#include <QFileInfo>
#include <QSet>

#include <csignal>
#include <cerrno>

namespace {

QString fromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

InstalledApplication describe(const GioLibrary& gio, GDesktopAppInfo* info)
{
    InstalledApplication app;
    QString id = fromUtf8(gio.g_app_info_get_id(G_APP_INFO(info)));
    // The 8 characters are ".desktop"; find and launch put the suffix back before they ask gio.
    if (id.endsWith(u".desktop"))
        id.chop(8);
    app.id = id;
    app.name = fromUtf8(gio.g_app_info_get_name(G_APP_INFO(info)));
    app.executable = QFileInfo(fromUtf8(gio.g_app_info_get_executable(G_APP_INFO(info)))).fileName();
    app.wmClass = fromUtf8(gio.g_desktop_app_info_get_startup_wm_class(info));
    app.path = fromUtf8(gio.g_desktop_app_info_get_filename(info));
    app.shown = gio.g_app_info_should_show(G_APP_INFO(info));
    return app;
}

QString executableOf(qint64 pid)
{
    // The link target comes back empty when the process is gone or its link may not be read, and
    // the name is then empty too; match skips its program step in that case.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget()).fileName();
}

// The entry of a window: by application id, then WM_CLASS, then the program.
const InstalledApplication* match(const QList<InstalledApplication>& apps, const X11Window& window,
                                  const QString& executable)
{
    // The result points into apps and is valid only as long as that list; null means that no step
    // matched. This first comparison is case-sensitive, unlike those for WM_CLASS, and an id
    // without an entry falls through to them.
    if (!window.applicationId.isEmpty())
        for (const InstalledApplication& app : apps)
            if (app.id == window.applicationId)
                return &app;
    // The instance is tried against all entries before the class is, so an entry found by instance
    // wins over one found by class.
    const QStringList classes = {window.instance, window.windowClass};
    for (const QString& wmClass : classes) {
        if (wmClass.isEmpty())
            continue;
        for (const InstalledApplication& app : apps)
            if (!app.wmClass.isEmpty() && app.wmClass.compare(wmClass, Qt::CaseInsensitive) == 0)
                return &app;
        // The last dotted part counts as well: the class "nautilus" finds the id
        // "org.gnome.Nautilus". An id without a dot is its own last part. An entry's declared
        // StartupWMClass has already had its turn, so it takes precedence over this guess.
        for (const InstalledApplication& app : apps)
            if (app.id.compare(wmClass, Qt::CaseInsensitive) == 0
                || app.id.section(QLatin1Char('.'), -1).compare(wmClass, Qt::CaseInsensitive) == 0)
                return &app;
    }
    // The weakest evidence comes last, since several entries can share one program, such as an
    // interpreter; the first in the list is taken.
    if (!executable.isEmpty())
        for (const InstalledApplication& app : apps)
            if (app.executable == executable)
                return &app;
    return nullptr;
}

}  // namespace

namespace desktopapplications {

QList<InstalledApplication> installed()
{
    QList<InstalledApplication> result;
    const GioLibrary* gio = gioLibrary();
    if (!gio || desktopentryfolders::unreadable())
        return result;
    GList* all = gio->g_app_info_get_all();
    for (GList* item = all; item; item = item->next) {
        if (gio->isDesktopAppInfo(item->data))
            result.append(describe(*gio, G_DESKTOP_APP_INFO(item->data)));
    }
    // The caller owns both the list and a reference to each element. describe has copied the texts
    // into QStrings, so nothing in result points into what is released here.
    g_list_free_full(all, gio->g_object_unref);
    return result;
}

std::optional<InstalledApplication> find(const QString& id)
{
    const GioLibrary* gio = gioLibrary();
    if (!gio || desktopentryfolders::unreadable())
        return std::nullopt;
    const QByteArray file = (id + QStringLiteral(".desktop")).toUtf8();
    GDesktopAppInfo* info = gio->g_desktop_app_info_new(file.constData());
    if (!info)
        return std::nullopt;
    InstalledApplication app = describe(*gio, info);
    gio->g_object_unref(info);
    return app;
}

QList<RunningApplication> running()
{
    QList<RunningApplication> result;
    QSet<qint64> seen;
    const QList<InstalledApplication> apps = installed();
    for (const X11Window& window : x11windows::stacking()) {
        // One row per process: the first window in stacking order that is normal and has a known
        // pid decides the entry, and later windows of the same pid are ignored.
        if (!window.normal || window.pid <= 0 || seen.contains(window.pid))
            continue;
        seen.insert(window.pid);
        RunningApplication app;
        app.pid = window.pid;
        app.executable = executableOf(window.pid);
        if (const InstalledApplication* entry = match(apps, window, app.executable)) {
            app.id = entry->id;
            app.name = entry->name;
        }
        // Reached without an entry, or with one that has no name. The name can still end up empty
        // when neither the class nor the program is known.
        if (app.name.isEmpty())
            app.name = !window.windowClass.isEmpty() ? window.windowClass : app.executable;
        result.append(app);
    }
    return result;
}

QImage runningIcon(const QString& id)
{
    if (id.isEmpty())
        return {};
    const QList<InstalledApplication> apps = installed();
    // Refusing empty names matters little for the result, since id is not empty here, but it keeps
    // unset window fields out of the comparison.
    const auto same = [&id](const QString& name) { return !name.isEmpty() && name.compare(id, Qt::CaseInsensitive) == 0; };
    for (const X11Window& window : x11windows::stacking()) {
        if (!window.normal)
            continue;
        // Unlike in running, a window without a pid stays in play here, because its application id
        // or class may be enough.
        const QString executable = window.pid > 0 ? executableOf(window.pid) : QString();
        const InstalledApplication* entry = match(apps, window, executable);
        if (!(entry && entry->id == id) && !same(window.applicationId) && !same(window.instance)
            && !same(window.windowClass) && !same(executable))
            continue;
        // A matching window without an icon does not end the search; a later window of the
        // application may have one.
        const QImage image = x11windows::icon(window.id);
        if (!image.isNull())
            return image;
    }
    return {};
}

bool alive(qint64 pid)
{
    // Signal 0 only tests for existence, and EPERM means the process exists but belongs to someone
    // else. The pid must be positive because kill reads 0 and negative numbers as process groups.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

namespace {

void notePid(GDesktopAppInfo*, GPid pid, gpointer data)
{
    *static_cast<qint64*>(data) = pid;
}

}  // namespace

std::optional<qint64> launch(const QString& id)
{
    if (const std::optional<QString> refused = desktopentryfolders::unreadable())
        throw WorkspaceError(desktopentryfolders::problem(*refused));
    const GioLibrary* gio = gioLibrary();
    const QByteArray file = (id + QStringLiteral(".desktop")).toUtf8();
    GDesktopAppInfo* info = gio ? gio->g_desktop_app_info_new(file.constData()) : nullptr;
    if (!info)
        throw WorkspaceError(QStringLiteral("本机未找到应用 ") + id + QStringLiteral("。"));
    // Stays 0 unless gio calls notePid, which it does for a process it spawns itself; an
    // application started by D-Bus activation reports no pid, and the result is then nullopt
    // although the launch succeeded.
    qint64 pid = 0;
    GError* error = nullptr;
    const gboolean started = gio->g_desktop_app_info_launch_uris_as_manager(
        info, nullptr, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, notePid, &pid, &error);
    // Released before the result is examined, so the throwing path holds no reference to it.
    gio->g_object_unref(info);
    if (!started) {
        // The message is copied before the error that owns it is freed.
        const QString reason = error ? QString::fromUtf8(error->message) : QStringLiteral("无法启动应用。");
        if (error)
            g_error_free(error);
        throw WorkspaceError(reason);
    }
    if (pid > 0)
        return pid;
    return std::nullopt;
}

}  // namespace desktopapplications

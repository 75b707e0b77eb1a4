/*
 * Finds the user's browser on PATH, starts it detached, tells whether it runs for given profiles
 * and brings its window to the front. Nothing is kept between calls: each answer is read afresh
 * from PATH, from a profile's lock link and /proc, or from the X server. running() takes a lock
 * only as a hint and confirms it against the live process. raise() opens an X connection of its
 * own, walks the window manager's stacking list from the top and sends one activation request
 * before disconnecting.
 */
#include "platform/ChromeApp.h"

#include "base/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>

#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace chromeapp {

std::optional<QString> program()
{
    for (const char* name : {"google-chrome", "google-chrome-stable", "chromium"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return std::nullopt;
}

QString name(const std::optional<QString>& program)
{
    // Only the file name counts: a folder called chromium further up the path does not change the
    // answer, and no program at all gives the Google Chrome name.
    if (program && QFileInfo(*program).fileName().contains(QStringLiteral("chromium")))
        return QStringLiteral("Chromium");
    return QStringLiteral("Google Chrome");
}

namespace {

// Whether pid is a Google Chrome or Chromium process of this user.
bool browserProcess(const QString& pid)
{
    const QString folder = QStringLiteral("/proc/") + pid;
    struct stat info {};
    // The stat fails once the process is gone, and the owner check drops a process id that another
    // user's process has taken since the lock was written.
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || info.st_uid != ::getuid())
        return false;
    const QString base = QFileInfo(QFileInfo(folder + QStringLiteral("/exe")).symLinkTarget()).fileName();
    return base == u"chrome" || base == u"chromium" || base == u"chromium-browser";
}

}  // namespace

bool running(const QStringList& profiles)
{
    const QString host = QSysInfo::machineHostName();
    for (const QString& profile : profiles) {
        // The running browser's lock names "host-pid".
        const QByteArray lock = QFile::encodeName(profile + QStringLiteral("/SingletonLock"));
        char target[512];
        // The link's target is plain text rather than a path, so it is read raw. readlink adds no
        // terminator, which is why size travels with the buffer below.
        const ssize_t size = ::readlink(lock.constData(), target, sizeof target - 1);
        if (size <= 0)
            continue;
        const QString owner = QString::fromUtf8(target, size);
        // The last dash separates the two parts because a host name may hold dashes itself:
        // "my-pc-4242" gives "my-pc" and "4242". A missing dash or an empty host is passed over.
        const qsizetype dash = owner.lastIndexOf(u'-');
        if (dash <= 0 || owner.left(dash) != host)
            continue;
        bool number = false;
        const QString pid = owner.mid(dash + 1);
        // The value is not used, only whether the text is a number, so nothing else from the link
        // can become part of a /proc path.
        pid.toLongLong(&number);
        if (number && browserProcess(pid))
            return true;
    }
    return false;
}

void open(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // A detached browser outlives this local QProcess, and with all three streams on the null
    // device it holds none of the app's own.
    if (!process.startDetached())
        throw WorkspaceError(QStringLiteral("无法启动 ") + program + QStringLiteral("：") + process.errorString());
}

namespace {

// xcb allocates its replies with malloc, so they need free rather than delete.
struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    // The 1 asks for an existing atom only: a name no X client has registered comes back as
    // XCB_ATOM_NONE and is not created.
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : XCB_ATOM_NONE;
}

bool isChrome(xcb_connection_t* connection, xcb_window_t window)
{
    // The length counts 32-bit units, so up to 1024 bytes are read. WM_CLASS holds two
    // null-terminated strings, instance and class, and a match on either is enough.
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!reply)
        return false;
    const QByteArray classes(static_cast<const char*>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
    for (const QByteArray& name : classes.split('\0')) {
        const QByteArray lower = name.toLower();
        if (lower == "google-chrome" || lower == "chromium" || lower == "chromium-browser")
            return true;
    }
    return false;
}

}  // namespace

bool raise()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object to be disconnected even when it fails, so the guard stands
    // before the error check.
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> guard(connection, xcb_disconnect);
    if (xcb_connection_has_error(connection))
        return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // DISPLAY ":0.1" gives screen number 1 and so one step; rem stops the walk if there are fewer
    // screens.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return false;
    const xcb_window_t root = screens.data->root;

    const xcb_atom_t stacking = atom(connection, "_NET_CLIENT_LIST_STACKING");
    const xcb_atom_t active = atom(connection, "_NET_ACTIVE_WINDOW");
    if (stacking == XCB_ATOM_NONE || active == XCB_ATOM_NONE)
        return false;
    const Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, stacking, XCB_ATOM_WINDOW, 0, 4096), nullptr));
    // A property that is not set also answers with a reply, of format 0, and ends here.
    if (!list || list->format != 32)
        return false;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
    // The length is in bytes at format 32: 12 bytes are 3 windows.
    const int count = xcb_get_property_value_length(list.get()) / int(sizeof(xcb_window_t));
    // Bottom to top: the last match is the topmost Chrome window.
    for (int i = count - 1; i >= 0; --i) {
        if (!isChrome(connection, windows[i]))
            continue;
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = windows[i];
        event.type = active;
        event.data.data32[0] = 2;  // a request from a pager-like source
        event.data.data32[1] = XCB_CURRENT_TIME;
        // The request goes to the root window with the substructure masks because that is where
        // the window manager listens for it.
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        // The guard disconnects on return, so the queued event must be written out first. True
        // means that the request was sent, not that the window manager followed it.
        xcb_flush(connection);
        return true;
    }
    return false;
}

}  // namespace chromeapp

/*
 * Builds a throwaway home folder, hands out an environment that points a program at it, and finds
 * what that program left running by the same HOME entry. The link between the two is the exact
 * text of HOME: environment() sets it from root(), and endLeftovers() looks for it in /proc. The
 * destructor calls endLeftovers() first, because the temporary folder is removed only afterwards,
 * when the members go.
 */
#include "support/SessionHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QThread>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The processes of this user whose environment holds entry, with their names.
QList<std::pair<pid_t, QString>> processesWith(const QByteArray& entry)
{
    QList<std::pair<pid_t, QString>> found;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : pids) {
        bool number = false;
        const pid_t pid = pid_t(name.toLongLong(&number));
        // Names such as "self" or "sys" are not numbers; this process is left out so that
        // endLeftovers() cannot signal the test itself.
        if (!number || pid == ::getpid())
            continue;
        QFile environ(QStringLiteral("/proc/") + name + QStringLiteral("/environ"));
        // A process that has ended, or whose environment this user may not read, is passed over.
        if (!environ.open(QIODevice::ReadOnly))
            continue;
        // The entries are separated by null bytes and compared whole, so HOME=/tmp/a does not
        // match HOME=/tmp/ab.
        if (!environ.read(1 << 20).split('\0').contains(entry))
            continue;
        QFile command(QStringLiteral("/proc/") + name + QStringLiteral("/comm"));
        found.append({pid, command.open(QIODevice::ReadOnly) ? QString::fromUtf8(command.readAll().trimmed()) : name});
    }
    return found;
}

}  // namespace

SessionHome::SessionHome()
{
    m_ready = m_dir.isValid();
    for (const char* folder : {"config", "data", "cache", "runtime"})
        m_ready = m_ready && QDir(m_dir.path()).mkpath(QString::fromLatin1(folder));
    // The XDG rules want the runtime folder open to its owner alone, and programs may refuse one
    // that is not.
    m_ready = m_ready && QFile::setPermissions(path(QStringLiteral("runtime")), QFileDevice::ReadOwner |
                                                                                   QFileDevice::WriteOwner |
                                                                                   QFileDevice::ExeOwner);
}

SessionHome::~SessionHome()
{
    endLeftovers();
}

QStringList SessionHome::endLeftovers()
{
    // Without a folder root() is empty, and the entry would then match any process with an empty
    // HOME.
    if (!m_dir.isValid())
        return {};
    const QByteArray entry = "HOME=" + QFile::encodeName(root());
    QStringList names;
    QElapsedTimer clock;
    clock.start();
    bool killed = false;
    // Each round reads /proc again, so a process started during the wait is caught too, and one
    // still there is signalled again every 50 ms or so.
    for (QList<std::pair<pid_t, QString>> left = processesWith(entry); !left.isEmpty(); left = processesWith(entry)) {
        for (const auto& [pid, name] : left) {
            if (!names.contains(name))
                names.append(name);
            ::kill(pid, killed ? SIGKILL : SIGTERM);
        }
        // Takes effect from the next round: SIGTERM up to about 5 s, SIGKILL after that, and at 10
        // s the loop gives up with processes possibly still there.
        if (clock.elapsed() > 5000)
            killed = true;
        if (clock.elapsed() > 10000)
            break;
        QThread::msleep(50);
    }
    return names;
}

QProcessEnvironment SessionHome::environment(const QString& password) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "TAMSEL_SMOKE_CONNECTION",
                             "TAMSEL_FUZZY_PROMPT", "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                             "all_proxy", "ALL_PROXY"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), root());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    // Under AddressSanitizer: the web engine frees some of its own objects through a base of
    // another size; that check is left to our own code in the other tests.
    if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
        environment.insert(QStringLiteral("ASAN_OPTIONS"), environment.value(QStringLiteral("ASAN_OPTIONS")) +
                                                              QStringLiteral(":new_delete_type_mismatch=0"));
    environment.insert(QStringLiteral("PW"), password);
    return environment;
}

int distinctColours(const QImage& image, int enough)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) {
            colours.insert(image.pixel(x, y));
            // Stops at the first sample that reaches enough, so a colourful picture costs little;
            // a flat 300 by 200 one takes all 100 x 67 = 6700 samples and returns 1.
            if (colours.size() >= enough)
                return int(colours.size());
        }
    return int(colours.size());
}

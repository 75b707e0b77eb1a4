#include "files/CargoView.h"

#include "base/RawName.h"
#include "platform/AppPaths.h"
#include "platform/CapturedRun.h"
#include "platform/CommandSandbox.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <sys/stat.h>

namespace cargoview {

namespace {

constexpr int kProbeTimeoutMs = 5000;

bool within(const QString& path, const QString& folder)
{
    return path == folder || folder == u"/" || path.startsWith(folder + u'/');
}

bool exists(const QString& path)
{
    struct stat info {};
    return ::lstat(rawname::encoded(path).constData(), &info) == 0;
}

QString absolute(const QString& path, const QString& folder)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : folder + u'/' + path);
}

QString userHome(const ChildEnvironment& inherited)
{
    const QString home = inherited.value(QStringLiteral("HOME"));
    return home.isEmpty() ? apppaths::home() : home;
}

// The homes as cargo and rustup find them, from their variables or under the user's home; a relative variable
// is taken from the folder they run in.
QString cargoHome(const ChildEnvironment& inherited, const QString& folder)
{
    const QString named = inherited.value(QStringLiteral("CARGO_HOME"));
    return named.isEmpty() ? QDir::cleanPath(userHome(inherited) + QStringLiteral("/.cargo")) : absolute(named, folder);
}

QString rustupHome(const ChildEnvironment& inherited, const QString& folder)
{
    const QString named = inherited.value(QStringLiteral("RUSTUP_HOME"));
    return named.isEmpty() ? QDir::cleanPath(userHome(inherited) + QStringLiteral("/.rustup")) : absolute(named, folder);
}

bool system(const QString& path)
{
    for (const char* folder : {"/usr", "/bin", "/sbin", "/lib", "/lib64", "/etc"}) {
        if (within(path, QString::fromLatin1(folder)))
            return true;
    }
    return false;
}

// Whether prefix may be shown as a program's installation: a folder below the root that neither lies in nor
// holds a home or a private folder.
bool installation(const QString& prefix)
{
    if (prefix.count(u'/') < 2)
        return false;
    QStringList withheld = commandsandbox::homes() + commandsandbox::privateFolders();
    withheld << apppaths::home();
    return std::none_of(withheld.begin(), withheld.end(), [&](const QString& folder) {
        const QString clean = QDir::cleanPath(folder);
        return within(prefix, clean) || within(clean, prefix);
    });
}

void readOnly(QStringList& out, const QString& path)
{
    out << QStringLiteral("--ro-bind-try") << path << path;
}

}  // namespace

QStringList arguments(const Shown& shown, const QString& program, const QStringList& arguments)
{
    const ChildEnvironment inherited = currentEnvironment();
    const QString top = QDir::cleanPath(shown.top.isEmpty() ? shown.folder : shown.top);
    QStringList out = commandsandbox::systemArguments();
    out << QStringLiteral("--tmpfs") << QString::fromLatin1(commandsandbox::kScratch);
    // What lies in the working folder is shown by its own view below; outside it, each read-only.
    QStringList shownHere;
    const QString cargo = cargoHome(inherited, shown.folder);
    const QString rustup = rustupHome(inherited, shown.folder);
    shownHere << cargo << rustup;
    // The toolchains the user linked into rustup's home, where they lie.
    const QDir linked(rustup + QStringLiteral("/toolchains"));
    for (const QFileInfo& entry : linked.entryInfoList(QDir::Dirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.isSymLink())
            shownHere << absolute(entry.symLinkTarget(), linked.path());
    }
    // The program, and what a link of its name leads to (rustup, whose proxy it is), with the installation
    // that holds it (its libraries) where that lies in no home or private folder.
    const QString real = QFileInfo(shown.cargo).canonicalFilePath();
    for (const QString& path : {QDir::cleanPath(shown.cargo), real}) {
        if (!path.isEmpty() && !system(path))
            shownHere << path;
    }
    if (const QString prefix = QFileInfo(QFileInfo(real).path()).path(); !real.isEmpty() && !system(real) && installation(prefix))
        shownHere << prefix;
    // Above the folder asked, only what cargo and rustup look for in each folder there.
    for (QString above = QDir::cleanPath(shown.folder);; above = QFileInfo(above).path()) {
        const QString prefix = above == u"/" ? QString() : above;
        for (const char* name : {"/.cargo", "/rust-toolchain", "/rust-toolchain.toml"}) {
            if (exists(prefix + QLatin1String(name)))
                shownHere << prefix + QLatin1String(name);
        }
        if (above == u"/" || above.isEmpty() || above == u".")
            break;
    }
    shownHere += shown.readOnly;
    for (const QString& path : std::as_const(shownHere)) {
        if (!within(path, top) && !system(path))
            readOnly(out, path);
    }
    // Registry tokens are no configuration cargo is asked about.
    for (const char* name : {"/credentials.toml", "/credentials"}) {
        if (QFileInfo(cargo + QLatin1String(name)).isFile() && !within(cargo, top))
            out << QStringLiteral("--ro-bind") << QStringLiteral("/dev/null") << cargo + QLatin1String(name);
    }
    for (const QString& path : shown.writable)
        out << QStringLiteral("--bind") << path << path;
    if (shown.dropWrites)
        out << QStringLiteral("--overlay-src") << top << QStringLiteral("--tmp-overlay") << top;
    else if (std::none_of(shown.writable.begin(), shown.writable.end(), [&](const QString& path) { return within(top, path); }))
        out << QStringLiteral("--ro-bind") << top << top;
    out << QStringLiteral("--chdir") << shown.folder << program << arguments;
    return out;
}

ChildEnvironment environment(const ChildEnvironment& inherited, const QString& folder)
{
    ChildEnvironment out = commandsandbox::environment(inherited, inherited.value(QStringLiteral("PATH")));
    for (auto it = inherited.cbegin(); it != inherited.cend(); ++it) {
        if (it.key().startsWith(QLatin1String("CARGO_")) || it.key().startsWith(QLatin1String("RUSTUP_")) ||
            it.key() == QLatin1String("RUSTC_BOOTSTRAP"))
            out.insert(it.key(), it.value());
    }
    // HOME is the empty scratch inside: the homes are named as they are outside.
    out.insert(QStringLiteral("CARGO_HOME"), cargoHome(inherited, folder));
    out.insert(QStringLiteral("RUSTUP_HOME"), rustupHome(inherited, folder));
    return out;
}

bool noToolchain(const QString& cargo, const QString& folder)
{
    // rustup's proxies are links to it, or hard links of it beside it.
    const QFileInfo real(QFileInfo(cargo).canonicalFilePath());
    struct stat program {}, beside {};
    const bool proxy = real.fileName().startsWith(QLatin1String("rustup")) ||
                       (::stat(rawname::encoded(real.filePath()).constData(), &program) == 0 &&
                        ::stat(rawname::encoded(real.path() + QStringLiteral("/rustup")).constData(), &beside) == 0 &&
                        program.st_dev == beside.st_dev && program.st_ino == beside.st_ino);
    if (!proxy)
        return false;
    const QDir toolchains(rustupHome(currentEnvironment(), folder) + QStringLiteral("/toolchains"));
    return toolchains.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty();
}

bool available()
{
    static QMutex mutex;
    static QHash<QString, bool> known;
    const QString bwrap = commandsandbox::executable();
    {
        const QMutexLocker lock(&mutex);
        if (const auto found = known.constFind(bwrap); found != known.cend())
            return *found;
    }
    bool made = false;
    bool told = true;
    try {
        QStringList view = commandsandbox::systemArguments();
        view << QStringLiteral("--tmpfs") << QString::fromLatin1(commandsandbox::kScratch) << QStringLiteral("/bin/true");
        const capturedrun::Result bare = capturedrun::run(bwrap, view, kProbeTimeoutMs, 4096, {}, QDir::rootPath(), false,
                                                          commandsandbox::environment(currentEnvironment(), QStringLiteral("/usr/bin:/bin")));
        made = !bare.timedOut && !bare.overCap && !bare.crashed && bare.exitCode == 0;
        told = !bare.timedOut;
    } catch (const std::exception&) {
    }
    // A view not made in time under load is asked again.
    const QMutexLocker lock(&mutex);
    if (told)
        known.insert(bwrap, made);
    return made;
}

}  // namespace cargoview

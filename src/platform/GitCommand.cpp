#include "platform/GitCommand.h"

#include <QSet>

namespace gitcommand {

namespace {

struct Setting {
    QString key;
    QString value;
    bool shell;  // also for a shell command's own git
};

const QList<Setting>& settings()
{
    static const QList<Setting> list{
        {QStringLiteral("core.fsmonitor"), QStringLiteral("false"), true},
        {QStringLiteral("core.hooksPath"), QStringLiteral("/dev/null"), true},
        {QStringLiteral("core.pager"), QStringLiteral("cat"), true},
        {QStringLiteral("diff.external"), QString(), false},
        {QStringLiteral("safe.bareRepository"), QStringLiteral("explicit"), true},
        // An empty value clears every helper named before it.
        {QStringLiteral("credential.helper"), QString(), true},
        {QStringLiteral("core.askPass"), QString(), true},
        // A submodule's git would run with that repository's own drivers.
        {QStringLiteral("diff.submodule"), QStringLiteral("short"), false},
        {QStringLiteral("submodule.recurse"), QStringLiteral("false"), false},
        // Verifying a signature runs gpg.program.
        {QStringLiteral("log.showSignature"), QStringLiteral("false"), false},
        // A transport (a lazy fetch too) runs ssh, upload-pack or a remote helper the repository names.
        {QStringLiteral("protocol.allow"), QStringLiteral("never"), false},
    };
    return list;
}

QList<std::pair<QString, QString>> pairs(bool shellOnly)
{
    QList<std::pair<QString, QString>> out;
    for (const Setting& setting : settings()) {
        if (!shellOnly || setting.shell)
            out.append({setting.key, setting.value});
    }
    return out;
}

ChildEnvironment promptless(ChildEnvironment base)
{
    base.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    base.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    base.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
    base.remove(QStringLiteral("GIT_ASKPASS"));
    base.remove(QStringLiteral("SSH_ASKPASS"));
    return base;
}

bool listedAsWorkTreeCommand(const QString& name)
{
    return name == u"status" || name == u"diff";
}

// The scopes a repository cannot write: the user's own files and the app's command line.
bool trustedScope(QStringView scope)
{
    return scope == u"system" || scope == u"global" || scope == u"command";
}

// -c splits at the first "=", and what is not UTF-8 does not survive the round trip.
bool carried(const QString& name)
{
    return !name.contains(QLatin1Char('=')) && !name.contains(QChar(QChar::ReplacementCharacter));
}

// The values of the listing's entries with one of keys (lower-case), from the global scope alone or from any.
QStringList values(const QString& listing, const QStringList& keys, bool globalOnly)
{
    QStringList out;
    const QList<QStringView> pieces = QStringView(listing).split(QChar(0));
    for (qsizetype i = 1; i < pieces.size(); i += 2) {
        const QStringView entry = pieces[i];
        const qsizetype newline = entry.indexOf(QLatin1Char('\n'));
        if (newline <= 0 || (globalOnly && pieces[i - 1] != u"global"))
            continue;
        if (keys.contains(entry.left(newline).toString().toLower()))
            out.append(entry.mid(newline + 1).toString());
    }
    return out;
}

}  // namespace

QString executable()
{
    return QStringLiteral("/usr/bin/git");
}

const QList<std::pair<QString, QString>>& safeConfiguration()
{
    static const QList<std::pair<QString, QString>> list = pairs(false);
    return list;
}

const QList<std::pair<QString, QString>>& shellConfiguration()
{
    static const QList<std::pair<QString, QString>> list = pairs(true);
    return list;
}

QStringList arguments(const QStringList& subcommand)
{
    return arguments({}, subcommand);
}

QStringList arguments(const QStringList& options, const QStringList& subcommand)
{
    QStringList out{QStringLiteral("--no-pager")};
    for (const auto& [key, value] : safeConfiguration())
        out << QStringLiteral("-c") << key + QLatin1Char('=') + value;
    out.append(options);
    if (subcommand.isEmpty())
        return out;
    out.append(subcommand.front());
    const QString& name = subcommand.front();
    if (name == u"diff" || name == u"log" || name == u"show") {
        for (const QString& option : {QStringLiteral("--no-ext-diff"), QStringLiteral("--no-textconv")}) {
            if (!subcommand.contains(option))
                out.append(option);
        }
    }
    if (listedAsWorkTreeCommand(name))
        out.append(QStringLiteral("--ignore-submodules=dirty"));
    out.append(subcommand.mid(1));
    return out;
}

std::optional<QStringList> repositoryOptions(const QString& listing)
{
    // Scope, then "key\nvalue" (or "key" alone for a bare boolean), each ended by a zero.
    if (!listing.isEmpty() && !listing.endsWith(QChar(0)))
        return std::nullopt;
    const QList<QStringView> pieces = QStringView(listing).split(QChar(0));
    if (pieces.size() % 2 != 1)
        return std::nullopt;
    QStringList drivers;
    QStringList protocols;
    QSet<QString> seen;
    for (qsizetype i = 0; i + 1 < pieces.size(); i += 2) {
        const QStringView scope = pieces[i];
        const QStringView entry = pieces[i + 1];
        const QStringView key = entry.left(entry.indexOf(QLatin1Char('\n')));
        // section.subsection.variable: the section and the variable come lower-case.
        const qsizetype firstDot = key.indexOf(QLatin1Char('.'));
        const qsizetype lastDot = key.lastIndexOf(QLatin1Char('.'));
        if (firstDot < 0 || lastDot <= firstDot)
            continue;
        const QStringView section = key.left(firstDot);
        const QString name = key.mid(firstDot + 1, lastDot - firstDot - 1).toString();
        QStringList* list = nullptr;
        if (section == u"filter" && !trustedScope(scope))
            list = &drivers;
        else if (section == u"protocol" && key.mid(lastDot + 1) == u"allow")
            list = &protocols;
        const QString tag = section.toString() + QLatin1Char('.') + name;
        if (!list || seen.contains(tag))
            continue;
        if (!carried(name))
            return std::nullopt;
        seen.insert(tag);
        list->append(name);
    }
    QStringList out;
    for (const QString& name : drivers) {
        const QString prefix = QStringLiteral("filter.") + name;
        out << QStringLiteral("-c") << prefix + QStringLiteral(".clean=") << QStringLiteral("-c")
            << prefix + QStringLiteral(".smudge=") << QStringLiteral("-c") << prefix + QStringLiteral(".process=")
            << QStringLiteral("-c") << prefix + QStringLiteral(".required=false");
    }
    for (const QString& name : protocols)
        out << QStringLiteral("-c") << QStringLiteral("protocol.") + name + QStringLiteral(".allow=never");
    return out;
}

QStringList workTrees(const QString& listing)
{
    return values(listing, {QStringLiteral("core.worktree")}, false);
}

QStringList userFiles(const QString& listing)
{
    return values(listing, {QStringLiteral("core.excludesfile"), QStringLiteral("core.attributesfile")}, true);
}

ChildEnvironment environment(ChildEnvironment base)
{
    base = promptless(std::move(base));
    // The app's git finds the folder's own repository, never one the environment names.
    // GIT_CONFIG would make the listing read one file alone.
    for (const char* name : {"GIT_CONFIG", "GIT_DIR", "GIT_WORK_TREE", "GIT_COMMON_DIR", "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY",
                             "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_NAMESPACE", "GIT_CEILING_DIRECTORIES",
                             "GIT_DISCOVERY_ACROSS_FILESYSTEM"})
        base.remove(QString::fromLatin1(name));
    base.insert(QStringLiteral("GIT_ALLOW_PROTOCOL"), QString());
    return base;
}

ChildEnvironment shellEnvironment(ChildEnvironment base)
{
    base = promptless(std::move(base));
    bool ok = false;
    int count = base.value(QStringLiteral("GIT_CONFIG_COUNT")).toInt(&ok);
    if (!ok || count < 0)
        count = 0;
    // Later pairs win, so ours come after any inherited ones.
    for (const auto& [key, value] : shellConfiguration()) {
        base.insert(QStringLiteral("GIT_CONFIG_KEY_") + QString::number(count), key);
        base.insert(QStringLiteral("GIT_CONFIG_VALUE_") + QString::number(count), value);
        ++count;
    }
    base.insert(QStringLiteral("GIT_CONFIG_COUNT"), QString::number(count));
    return base;
}

}  // namespace gitcommand

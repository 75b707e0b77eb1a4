#include "platform/GitCommand.h"

namespace gitcommand {

QString executable()
{
    return QStringLiteral("/usr/bin/git");
}

const QList<std::pair<QString, QString>>& safeConfiguration()
{
    static const QList<std::pair<QString, QString>> list{
        {QStringLiteral("core.fsmonitor"), QStringLiteral("false")},
        {QStringLiteral("core.hooksPath"), QStringLiteral("/dev/null")},
        {QStringLiteral("core.pager"), QStringLiteral("cat")},
        {QStringLiteral("diff.external"), QString()},
        {QStringLiteral("safe.bareRepository"), QStringLiteral("explicit")},
        // An empty value clears every helper named before it.
        {QStringLiteral("credential.helper"), QString()},
        {QStringLiteral("core.askPass"), QString()},
    };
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
    out.append(subcommand.mid(1));
    return out;
}

ChildEnvironment environment(ChildEnvironment base)
{
    base.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    base.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    base.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
    base.remove(QStringLiteral("GIT_ASKPASS"));
    base.remove(QStringLiteral("SSH_ASKPASS"));
    return base;
}

ChildEnvironment shellEnvironment(ChildEnvironment base)
{
    base = environment(std::move(base));
    bool ok = false;
    int count = base.value(QStringLiteral("GIT_CONFIG_COUNT")).toInt(&ok);
    if (!ok || count < 0)
        count = 0;
    // Later pairs win, so ours come after any inherited ones. An empty
    // diff.external is taken as a program to run unless --no-ext-diff is
    // given, which a shell command's git diff is not: it stays out.
    for (const auto& [key, value] : safeConfiguration()) {
        if (key == u"diff.external")
            continue;
        base.insert(QStringLiteral("GIT_CONFIG_KEY_") + QString::number(count), key);
        base.insert(QStringLiteral("GIT_CONFIG_VALUE_") + QString::number(count), value);
        ++count;
    }
    base.insert(QStringLiteral("GIT_CONFIG_COUNT"), QString::number(count));
    return base;
}

}  // namespace gitcommand

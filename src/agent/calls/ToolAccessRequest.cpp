/*
 * Decides whether a request for more tools fits the current round, and words the card and the
 * reply for its scope. validScope accepts a scope only while the round's flags leave it closed,
 * and label supplies the wording the other two texts share.
 */
#include "agent/calls/ToolAccessRequest.h"

namespace toolaccess {

QString label(Scope scope)
{
    return scope == Scope::tools ? QStringLiteral("内置工具") : QStringLiteral("浏览器工具");
}

QString cardAction(Scope scope)
{
    return QStringLiteral("允许本次使用") + label(scope) + QStringLiteral("？");
}

QString granted(Scope scope)
{
    return QStringLiteral("用户已允许本次使用") + label(scope) + QStringLiteral("，尚未执行操作。请调用对应工具继续。");
}

std::optional<Scope> validScope(const QJsonObject& arguments, const Round& round)
{
    const QJsonValue scope = arguments.value(QStringLiteral("scope"));
    if (!scope.isString())
        return std::nullopt;
    if (scope.toString() == u"tools") {
        if (!round.chromeSession && !round.toolsOn)
            return Scope::tools;
        return std::nullopt;
    }
    if (scope.toString() == u"browser") {
        // With browserOn set, the request still passes when both toolsOn and turnBrowser are
        // false.
        if (!round.artifactRound && (!round.browserOn || (!round.toolsOn && !round.turnBrowser)))
            return Scope::browser;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace toolaccess

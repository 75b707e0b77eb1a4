#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// request_tool_access: the model asks the user to open, for the rest of the
// turn, the built-in tools or the browser tools that are off.
namespace toolaccess {

inline const QString toolName = QStringLiteral("request_tool_access");
inline const QString invalid = QStringLiteral("工具权限请求无效，操作未执行。");
inline const QString cardTarget = QStringLiteral("只在当前任务中启用。原有的操作审批和系统权限仍然有效。");
inline const QString cardIcon = QStringLiteral("lock");
inline const QString redirected = QStringLiteral("用户修改了任务，本次没有启用工具。");

enum class Scope { tools, browser };

// "内置工具" or "浏览器工具".
QString label(Scope scope);
QString cardAction(Scope scope);
QString granted(Scope scope);

// What the round that produced the call offered and what the turn holds.
struct Round {
    bool chromeSession = false;  // a Chrome side-panel turn
    bool toolsOn = false;
    bool browserOn = false;
    bool artifactRound = false;
    bool turnBrowser = false;  // the browser was granted earlier in the turn
};

// The scope the call may ask for now; none when the request is invalid.
std::optional<Scope> validScope(const QJsonObject& arguments, const Round& round);

}  // namespace toolaccess

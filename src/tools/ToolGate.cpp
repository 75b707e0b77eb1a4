/*
 * Decides from the switches whether a gated call may run, and supplies the message when it may
 * not.
 */
#include "tools/ToolGate.h"

namespace toolgate {

bool passes(ToolGate gate, const ToolSwitches& s)
{
    // The plugin connection counts only for the browser gate. With useBrowser and turnBrowser on
    // and the rest off, lookup and chrome pass but browser does not.
    const bool browserOn = s.useBrowser && (s.turnBrowser || s.browserEnabled);
    switch (gate) {
    case ToolGate::none:
        return true;
    case ToolGate::lookup:
        return (s.useTools && (s.turnTools || s.toolsEnabled)) || browserOn;
    case ToolGate::chrome:
        return browserOn && (s.turnTools || s.toolsEnabled || s.turnBrowser);
    case ToolGate::browser:
        return browserOn && s.browserPluginConnected;
    }
    return false;
}

QString refusal(ToolGate gate)
{
    switch (gate) {
    case ToolGate::none:
        return {};
    case ToolGate::lookup:
        return QStringLiteral("联网查询工具已关闭。");
    case ToolGate::chrome:
        return QStringLiteral("本次对话的浏览器工具已关闭。");
    case ToolGate::browser:
        return QStringLiteral("浏览器工具已关闭。可在插件页连接浏览器，并在对话工具菜单中启用。");
    }
    return {};
}

}  // namespace toolgate

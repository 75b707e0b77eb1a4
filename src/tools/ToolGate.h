#pragma once

#include <QString>

// The switches a call is judged by: what the run loop offered with the
// request that produced it, what the user granted for the turn, and the
// workspace's live switches (read at the moment of the gate).
struct ToolSwitches {
    bool useTools = false;
    bool useBrowser = false;
    bool turnTools = false;
    bool turnBrowser = false;
    bool toolsEnabled = false;         // the workspace's tools switch
    bool browserEnabled = false;       // the workspace's browser switch
    bool browserPluginConnected = false;
};

// The gate a family's calls pass before anything else.
enum class ToolGate {
    none,
    lookup,   // web lookup: "联网查询工具已关闭。"
    chrome,   // Chrome tabs: "本次对话的浏览器工具已关闭。"
    browser,  // in-app browser: "浏览器工具已关闭。可在插件页连接浏览器，并在对话工具菜单中启用。"
};

namespace toolgate {

bool passes(ToolGate gate, const ToolSwitches& switches);
// The refusal of a gate; empty for none.
QString refusal(ToolGate gate);

}  // namespace toolgate

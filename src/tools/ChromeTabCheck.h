#pragma once

#include "web/ChromeTabPlugin.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <functional>

class FetchNetwork;
struct ToolCall;

// Judges the address of the Chrome tab a tool acts on when it acts: the tab's
// address is asked for right before the operation, which the extension runs
// only while the tab is still there, and the address the tab ends on is
// judged again, and so is each frame's page, the ones that came and went
// during the operation too. In the scoped mode an address on this machine or
// a private network asks with the operation's card; allowed, its origin
// (scheme, host and port) stays allowed for the rest of the turn. Main thread.
class ChromeTabCheck {
public:
    static inline const QString unsteady = QStringLiteral("标签页的网址一直在变，操作没有执行。");

    ChromeTabCheck(const ChromeTabPlugin& plugin, std::function<FetchNetwork&()> network)
        : m_plugin(plugin), m_network(std::move(network)) {}

    // Whether op acts on the current tab's page.
    static bool onPage(const QString& op);
    // The card's action for op.
    static QString action(const QString& op);
    // scheme://host:port of address, empty when it has none.
    static QString origin(const QString& address);

    // op on the conversation's current tab, judged in the scoped mode.
    QCoro::Task<QString> send(ToolCall& call, QString op, ChromeTabPlugin::Arguments arguments) const;
    // Asks with action where the scoped mode and address say so, unless the turn allowed its origin.
    QCoro::Task<> judge(ToolCall& call, QString action, QString target, QString address) const;
    // Whether the turn allowed the origin of address.
    static bool allowed(const ToolCall& call, const QString& address);
    // Keeps the origin of address allowed for the rest of the turn, after a card the user allowed.
    static void allow(ToolCall& call, const QString& address);

private:
    // Judges each web page of frames (in page) whose origin is not in judged yet, adding it there;
    // answers those pages.
    QCoro::Task<QStringList> judgeFrames(ToolCall& call, QString action, QString page, QStringList frames,
                                         QSet<QString>& judged) const;

    const ChromeTabPlugin& m_plugin;
    std::function<FetchNetwork&()> m_network;
};

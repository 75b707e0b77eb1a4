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
// a private network asks with the operation's card, judged by the name and by
// the network address the browser reached it at (a public name that led to a
// private service asks like the service's own address); allowed, its origin
// (scheme, host and port) stays allowed for the rest of the turn. Main thread.
class ChromeTabCheck {
public:
    static inline const QString unsteady = QStringLiteral("标签页的网址一直在变，操作没有执行。");

    // proxies: the hosts of the proxies the browser may go through (default chromeaddress::desktopProxies).
    ChromeTabCheck(const ChromeTabPlugin& plugin, std::function<FetchNetwork&()> network,
                   std::function<QStringList()> proxies = {});

    // Whether op acts on the current tab's page.
    static bool onPage(const QString& op);
    // The card's action for op.
    static QString action(const QString& op);
    // scheme://host:port of address, empty when it has none.
    static QString origin(const QString& address);

    // op on the conversation's current tab, judged in the scoped mode.
    QCoro::Task<QString> send(ToolCall& call, QString op, ChromeTabPlugin::Arguments arguments) const;
    // Asks with action where the scoped mode and address (or a network address of reached for its
    // origin) say so, unless the turn allowed its origin.
    QCoro::Task<> judge(ToolCall& call, QString action, QString target, QString address,
                        QList<ChromeTabPlugin::Reached> reached = {}) const;
    // Judges the page an operation sent without a look (a navigation, a switch) left the tab at, by its
    // name and by the network address the browser reached it at; its frames are judged by the next look.
    QCoro::Task<> judgeLanding(ToolCall& call, QString action, ChromeTabPlugin::Reply reply) const;
    // Whether the turn allowed the origin of address.
    static bool allowed(const ToolCall& call, const QString& address);
    // Keeps the origin of address allowed for the rest of the turn, after a card the user allowed.
    static void allow(ToolCall& call, const QString& address);

private:
    // Judges each web page of frames (in page) whose origin is not in judged yet, adding it there;
    // answers those pages. The responses of reached whose origin is no frame's nor page's are judged too.
    QCoro::Task<QStringList> judgeFrames(ToolCall& call, QString action, QString page, QStringList frames,
                                         QList<ChromeTabPlugin::Reached> reached, QSet<QString>& judged) const;

    const ChromeTabPlugin& m_plugin;
    std::function<FetchNetwork&()> m_network;
    std::function<QStringList()> m_proxies;
};

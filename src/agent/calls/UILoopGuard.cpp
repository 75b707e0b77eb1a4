/*
 * Works out which user interface a tool call acted on and counts consecutive calls on it.
 * targetFor turns the call and its answer into a key starting with chrome:, app: or browser:, and
 * record takes that key, restarts the counts when it changes and says when a reminder is due.
 * targetFor reads the target record stored and updates chromeHost, so calls must be passed through
 * in the order they ran.
 */
#include "agent/calls/UILoopGuard.h"

#include "agent/calls/InterfaceTools.h"
#include "trace/ToolTraits.h"

#include <QStringList>
#include <QUrl>

namespace {

const QString currentTab = QStringLiteral("当前标签页");

std::optional<QString> hostOf(const QString& address)
{
    const QString host = QUrl(address.trimmed()).host();
    if (host.isEmpty())
        return std::nullopt;
    return host.toLower();
}

std::optional<QString> hostOf(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return hostOf(value.toString());
}

// The host of the page a Chrome tool reports in the first lines of its answer.
std::optional<QString> reportedHost(const QString& answer)
{
    const QStringList lines = answer.split(u'\n');
    for (qsizetype i = 0; i < lines.size() && i < 4; ++i) {
        const QString& line = lines[i];
        // Both prefixes are five characters long, which is why mid(5) leaves just the address. The
        // first matching line settles the result, even when its address has no host.
        if (line.startsWith(QStringLiteral("URL: ")) || line.startsWith(QStringLiteral("当前页面：")))
            return hostOf(line.mid(5));
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> UILoopGuard::targetFor(const QString& name, const QJsonObject& arguments, const QString& answer,
                                              const std::optional<QString>& desktopID,
                                              const std::optional<QString>& browserURL)
{
    if (interfacetools::isChromeTool(name)) {
        if (name == u"chrome_tabs")
            return std::nullopt;
        // The reported page outranks the arguments because it can differ from the address asked
        // for. A host found either way is remembered for later Chrome calls that name none.
        std::optional<QString> host = reportedHost(answer);
        if (!host)
            host = hostOf(arguments.value(QStringLiteral("url")));
        if (!host)
            host = hostOf(arguments.value(QStringLiteral("site")));
        if (host) {
            chromeHost = host;
            return QStringLiteral("chrome:") + *host;
        }
        // With no host known for the new tab, the remembered one belongs to the tab just left and
        // is dropped.
        if (name == u"chrome_switch_tab") {
            chromeHost.reset();
            return QStringLiteral("chrome:") + currentTab;
        }
        return QStringLiteral("chrome:") + chromeHost.value_or(currentTab);
    }
    if (desktopID)
        return QStringLiteral("app:") + *desktopID;
    if (name == u"press_button" && target && target->startsWith(QStringLiteral("app:")))
        return target;
    if (tooltraits::is(name, tooltraits::Kind::browserPage)) {
        if (!browserURL)
            return std::nullopt;
        const std::optional<QString> host = hostOf(*browserURL);
        if (!host)
            return std::nullopt;
        return QStringLiteral("browser:") + *host;
    }
    return std::nullopt;
}

bool UILoopGuard::record(const std::optional<QString>& newTarget, bool failedAttempt)
{
    if (!newTarget) {
        // A call on no interface ends the streak, though chromeHost is kept.
        target.reset();
        steps = 0;
        failures = 0;
        lastReminder.reset();
        return false;
    }
    if (newTarget != target) {
        target = newTarget;
        steps = 0;
        failures = 0;
        lastReminder.reset();
    }
    ++steps;
    failures = failedAttempt ? failures + 1 : 0;
    // Without failures, steps 1 to 6 stay quiet and step 7 reminds; steps 8 to 12 are then held
    // back and step 13 reminds again. Two failures at steps 1 and 2 remind at step 2.
    if (steps < 7 && failures < 2)
        return false;
    if (lastReminder && steps - *lastReminder < 6)
        return false;
    lastReminder = steps;
    return true;
}

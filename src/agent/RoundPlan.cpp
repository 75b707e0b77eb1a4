/*
 * Decides what one model request looks like: its mode, whether the answer is expected as a code
 * fence, and its tools. plan() works from its inputs alone: it picks the mode, gathers definitions
 * from the sources, adds the access request, and then narrows the list for repairs. It yields two
 * lists, since what a reply may call can be wider than what the request carries. The budget part
 * keeps two flags that calls raise and later rounds read back.
 */
#include "agent/RoundPlan.h"

#include "agent/AgentTexts.h"
#include "base/Text.h"
#include "studio/records/StudioHarmonyCycle.h"
#include "trace/ToolTraits.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

namespace roundplan {

const QSet<QString>& chromeToolNames()
{
    return tooltraits::names(tooltraits::Kind::chrome);
}

const QSet<QString>& uiActionTools()
{
    // Joined once on first use, which also lets the function return a reference.
    static const QSet<QString> names =
        tooltraits::names(tooltraits::Kind::chrome) + tooltraits::names(tooltraits::Kind::inAppBrowser);
    return names;
}

QJsonObject accessRequestDefinition(const QStringList& scopes)
{
    const QJsonObject scope{{QStringLiteral("type"), QStringLiteral("string")},
                            {QStringLiteral("enum"), QJsonArray::fromStringList(scopes)}};
    const QJsonObject parameters{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"), QJsonObject{{QStringLiteral("scope"), scope}}},
        {QStringLiteral("required"), QJsonArray{QStringLiteral("scope")}},
        {QStringLiteral("additionalProperties"), false},
    };
    const QJsonObject function{{QStringLiteral("name"), QStringLiteral("request_tool_access")},
                               {QStringLiteral("description"), agenttext::accessRequestDescription},
                               {QStringLiteral("parameters"), parameters}};
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("function")}, {QStringLiteral("function"), function}};
}

QString functionName(const QJsonObject& definition)
{
    return definition.value(QStringLiteral("function")).toObject().value(QStringLiteral("name")).toString();
}

std::optional<QString> mcpStepTitle(const QList<QJsonObject>& offered, const QString& name)
{
    // Only names of the form mcp_..._ with exactly 20 lowercase hex digits at the end get a title
    // from here.
    static const QRegularExpression hashed(QStringLiteral("^mcp_[A-Za-z0-9_]*_[0-9a-f]{20}$"));
    if (!hashed.match(name).hasMatch())
        return std::nullopt;
    for (const QJsonObject& definition : offered) {
        if (functionName(definition) != name)
            continue;
        const QString description =
            definition.value(QStringLiteral("function")).toObject().value(QStringLiteral("description")).toString();
        // Only the first line counts: a description "files · read" followed by more lines gives
        // "调用 files · read". The cut at 32 counts graphemes, so a combined character is not split.
        const QString line = text::trimmed(description.section(QLatin1Char('\n'), 0, 0));
        if (line.isEmpty())
            return std::nullopt;
        return QStringLiteral("调用 ") + text::graphemePrefix(line, 32);
    }
    return std::nullopt;
}

RoundMode mode(const RoundInputs& in)
{
    // The order of these tests decides when several flags are set: an artifact that is also a
    // lookup becomes an artifact round. A running repair rules out all modes but agent.
    if (in.repairToolsOnly)
        return RoundMode::agent;
    if (!in.repairing && in.isArtifact && !in.hasResumeDraft)
        return RoundMode::artifact;
    if (!in.repairing && in.isLookup && !in.hasResumeDraft)
        return RoundMode::lookup;
    // A resume draft holds back the conversation case but not focused, so a focused turn with a
    // draft is still direct.
    if (!in.repairing && (in.focused || (in.isConversation && !in.hasResumeDraft)))
        return RoundMode::direct;
    return RoundMode::agent;
}

bool isFence(const RoundInputs& in, RoundMode mode)
{
    if (mode != RoundMode::artifact || !in.toolsOn || in.toolsWithheld || in.hasWorkingDirectory || in.chromePanel
        || in.fenceExcluded)
        return false;
    // With no text to look at, nothing hints at a path and the fence stands.
    if (!in.lastWindowText)
        return true;
    const QString& text = *in.lastWindowText;
    // A slash, backslash or tilde is taken as a sign of a file path: "change src/main.cpp" turns
    // the fence off, "write a clock page" keeps it.
    return !text.contains(u'/') && !text.contains(u'\\') && !text.contains(u'~');
}

namespace {

QList<QJsonObject> keepNamed(const QList<QJsonObject>& definitions, const QSet<QString>& names)
{
    QList<QJsonObject> kept;
    for (const QJsonObject& definition : definitions)
        if (names.contains(functionName(definition)))
            kept.append(definition);
    return kept;
}

// Names the switched-off scopes the model may ask for, or none when the round has no need to ask.
std::optional<QStringList> accessScopes(const RoundInputs& in, RoundMode mode)
{
    const QStringList both{QStringLiteral("tools"), QStringLiteral("browser")};
    const QStringList browser{QStringLiteral("browser")};
    switch (mode) {
    case RoundMode::direct:
        return std::nullopt;
    case RoundMode::artifact:
        if (!in.toolsOn)
            return QStringList{QStringLiteral("tools")};
        return std::nullopt;
    case RoundMode::lookup:
        if (!in.toolsOn && !in.browserOn)
            return both;
        return std::nullopt;
    case RoundMode::agent:
        if (in.browserOn) {
            // Tools on and browser on leave nothing to request. With tools off, the Chrome panel
            // asks for the browser only until the turn's grant exists.
            if (in.toolsOn)
                return std::nullopt;
            if (!in.chromePanel)
                return both;
            if (!in.turnBrowserGrant)
                return browser;
            return std::nullopt;
        }
        return in.chromePanel ? browser : both;
    }
    return std::nullopt;
}

}  // namespace

RoundPlan plan(const RoundInputs& in, const RoundToolSources& sources)
{
    RoundPlan result;
    result.mode = mode(in);
    result.fence = isFence(in, result.mode);
    if (result.mode == RoundMode::direct)
        return result;

    QList<QJsonObject> offered;
    const bool builds = in.toolsOn || in.turnBrowserGrant;
    // A browser grant is enough to fetch the app's tools even with tools off; the filters below
    // then cut them down to page actions.
    if ((result.mode == RoundMode::artifact || result.mode == RoundMode::agent) && builds && sources.appTools) {
        offered = sources.appTools(result.mode == RoundMode::artifact);
        if (in.chromePanel)
            offered = keepNamed(offered, chromeToolNames());
        else if (!in.toolsOn)
            offered = keepNamed(offered, uiActionTools());
    }

    const bool lookupOrAgent = result.mode == RoundMode::lookup || result.mode == RoundMode::agent;
    // A lookup round gets the web tools with the browser switch alone, while an agent round needs
    // tools on or the turn's browser grant.
    if (!in.chromePanel && lookupOrAgent
        && (builds || (result.mode == RoundMode::lookup && in.browserOn)))
        offered += sources.webLookup;

    if (const auto scopes = accessScopes(in, result.mode))
        offered.append(accessRequestDefinition(*scopes));

    // Continuing a draft is offered only beside save_text, so it disappears whenever the filters
    // above removed that tool.
    if (in.hasResumeDraft && sources.draftDefinition) {
        bool hasSave = false;
        for (const QJsonObject& definition : offered)
            hasSave = hasSave || functionName(definition) == u"save_text";
        if (hasSave)
            offered.append(*sources.draftDefinition);
    }

    // Comes after all additions, so the access request and the draft tool are also dropped unless
    // the repair set names them.
    if (in.repairing || in.repairToolsOnly)
        offered = keepNamed(offered, StudioHarmonyCycle::repairTools());

    result.offered = offered;
    // A fence round or one past the limit sends no tools here, yet offered stays filled.
    if (!result.fence && !in.toolsWithheld)
        result.requestTools = offered;
    // Replaces only what the request carries and leaves offered as it was. These definitions also
    // skip the gateway rewrite in the other branch.
    if (!in.chromePanel && in.toolsOn && in.fileToolsNudged && !in.toolsWithheld) {
        result.requestTools = sources.gatewayFileTools;
    } else if (in.geminiGateway && sources.compatible) {
        for (QJsonObject& definition : result.requestTools)
            definition = sources.compatible(definition);
    }
    return result;
}

}  // namespace roundplan

namespace roundbudget {

void observe(const QString& name, const QJsonObject& arguments, bool heavyTurn, bool& longToolBudget,
             bool& usedUIActions)
{
    const bool plainTextRead = name == u"read_text_file"
        && QFileInfo(arguments.value(QStringLiteral("path")).toString()).suffix().toLower() == u"txt";
    // Reads usedUIActions before this call can set it, so only earlier calls count. After a page
    // action in a light turn, reading notes.txt leaves the budget alone, while notes.md gets no
    // such exemption. Neither flag is ever lowered here.
    if (!(usedUIActions && !heavyTurn && plainTextRead) && tooltraits::is(name, tooltraits::Kind::engineering))
        longToolBudget = true;
    if (tooltraits::is(name, tooltraits::Kind::interface))
        usedUIActions = true;
}

}  // namespace roundbudget

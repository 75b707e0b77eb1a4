#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The kind of one round: which system message it carries and which tools it may offer.
enum class RoundMode { direct, artifact, lookup, agent };

// What the round head knows when it picks the mode and the tools.
struct RoundInputs {
    bool toolsOn = false;    // (turn switch and window switch) or the turn's tools grant
    bool browserOn = false;  // likewise for the browser
    bool turnToolsGrant = false;
    bool turnBrowserGrant = false;
    bool isArtifact = false;
    bool isLookup = false;
    bool isConversation = false;
    bool focused = false;
    bool hasResumeDraft = false;
    bool repairing = false;        // a studio repair cycle runs
    bool repairToolsOnly = false;  // the verification repair round
    bool toolsWithheld = false;    // the round limit is reached
    bool hasWorkingDirectory = false;
    bool chromePanel = false;
    std::optional<QString> lastWindowText;  // editable text of the window's last message
    bool fenceExcluded = false;             // an earlier request of the stretch was a fence round
    bool fileToolsNudged = false;
    bool geminiGateway = false;  // Gemini model behind a generic gateway without an official engine
};

// Where the definitions of a round come from.
struct RoundToolSources {
    // The app's schemas for a standalone-artifact round or an agent round.
    std::function<QList<QJsonObject>(bool standaloneArtifact)> appTools;
    QList<QJsonObject> webLookup;             // web_search, fetch_webpage, query_weather
    std::optional<QJsonObject> draftDefinition;  // continue_file_draft when the draft can take more
    QList<QJsonObject> gatewayFileTools;
    std::function<QJsonObject(const QJsonObject&)> compatible;  // the gateway rewrite of one definition
};

struct RoundPlan {
    RoundMode mode = RoundMode::direct;
    bool fence = false;              // an artifact round that expects the work as one code fence
    QList<QJsonObject> offered;      // what tool calls of the reply may name
    QList<QJsonObject> requestTools;  // what the request carries
};

namespace roundplan {

// The 15 Chrome extension tools.
const QSet<QString>& chromeToolNames();
// The Chrome tools and the in-app browser page tools.
const QSet<QString>& uiActionTools();

// The loop's own tool for asking for switched-off tools.
QJsonObject accessRequestDefinition(const QStringList& scopes);
// The function name of a definition, empty when it has none.
QString functionName(const QJsonObject& definition);
// What a step calling an MCP function of the offered definitions is titled:
// "调用 " and the "server · tool" line its definition begins with. None for
// any other name: an MCP function's own name ends in a hash.
std::optional<QString> mcpStepTitle(const QList<QJsonObject>& offered, const QString& name);

RoundMode mode(const RoundInputs& inputs);
bool isFence(const RoundInputs& inputs, RoundMode mode);
RoundPlan plan(const RoundInputs& inputs, const RoundToolSources& sources);

}  // namespace roundplan

namespace roundbudget {

// Applies one call of a reply to the turn's budget flags: an engineering
// tool raises the round limit to 36 (a plain-text read right after interface
// actions does not, unless the turn is heavy); an interface tool marks the
// turn as having used them.
void observe(const QString& name, const QJsonObject& arguments, bool heavyTurn, bool& longToolBudget,
             bool& usedUIActions);

}  // namespace roundbudget

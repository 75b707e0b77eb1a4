#pragma once

#include "base/Access.h"
#include "base/CancellationToken.h"
#include "base/ToolCallbacks.h"
#include "provider/ModelAPI.h"
#include "roles/records/GPTProfile.h"
#include "store/Message.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

// The web lookup client of a turn: the schemas of its tools, in their order.
class WebLookupTools {
public:
    virtual ~WebLookupTools() = default;
    virtual QList<QJsonObject> definitions() const = 0;
};

// What the run loop uses of subsystems that the app wires in. Every member
// may be left empty; the loop then takes the path of the service being
// absent and invents nothing:
// - identity: no identity lines before the direct prompt;
// - environmentSnapshot: the agent system message has no snapshot part;
// - projectInstructions: ProjectInstructions::load;
// - mcpRelevant / mcpExposed: no MCP tools are asked for;
// - lookup: no web lookup tools are offered;
// - imageContent: messages go as their text alone;
// - isCity: no text names a city;
// - stageTitle: tool rounds carry no stage note;
// - complete: ModelAPI::complete.
struct AgentServices {
    // The identity lines of the system prompt for a model and the speaking role
    // (the chat's copy; the service looks up its current version).
    std::function<QString(const QString& model, const std::optional<GPTProfile>& role)> identity;
    // The text snapshot of the local applications; never fails.
    std::function<QCoro::Task<QString>()> environmentSnapshot;
    std::function<QCoro::Task<std::optional<QString>>(std::optional<QString> directory, QString userText, Access mode,
                                                      bool includeProjectRules, ApproveCallback approve,
                                                      CancellationToken cancellation)>
        projectInstructions;
    std::function<bool(const QString& userTexts)> mcpRelevant;
    std::function<QSet<QString>()> mcpExposed;
    std::shared_ptr<WebLookupTools> lookup;
    // The model content of a message with images (text and image parts); throws
    // when an image cannot be read.
    std::function<QJsonValue(const Message& message)> imageContent;
    std::function<bool(const QString& name)> isCity;
    // The first sentence of a text as the stage note of a tool round.
    std::function<std::optional<QString>(const QString& text)> stageTitle;
    std::function<QCoro::Task<QJsonObject>(ModelTurn turn, TurnCallbacks callbacks, CancellationToken token,
                                           std::optional<ModelSession> session)>
        complete;

    // The services left empty that have no default of their own (all but
    // projectInstructions and complete): the app's composition leaves none.
    QStringList unset() const;
};

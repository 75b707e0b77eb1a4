#pragma once

#include "tools/ToolCall.h"
#include "tools/ToolPlace.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

// What one request's tool list is built for.
struct ToolListRequest {
    bool standaloneArtifact = false;  // the reduced list of an artifact-only turn
    bool allowArtifactRename = false;
    bool includeBrowser = false;
    bool includeDesktop = false;
    std::optional<QString> directory;  // the conversation's bound folder
    bool includeMCP = false;
};

using SlottedSchema = std::pair<ToolSlot, QJsonObject>;

// One tool family plugged into the dispatcher: the names it handles, the
// gate of its calls, its schemas at their slots of the list, and the call.
class ToolFamily {
public:
    virtual ~ToolFamily() = default;

    virtual ToolPlace place() const = 0;
    virtual bool handles(const QString& name) const = 0;
    virtual ToolGate gate(const QString&) const { return ToolGate::none; }
    // All schemas the family would offer for request; the catalogue drops the
    // slots the request's switches leave out.
    virtual QList<SlottedSchema> definitions(const ToolListRequest& request) const = 0;
    // The form one of its definitions takes for a Gemini model behind a
    // gateway, when the family keeps it made; none otherwise.
    virtual std::optional<QJsonObject> gatewayForm(const QJsonObject&) const { return std::nullopt; }
    // Runs one call whose gate passed; returns the text for the model or throws.
    virtual QCoro::Task<QString> perform(ToolCall& call) = 0;
};

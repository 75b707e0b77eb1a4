#pragma once

#include "base/Access.h"
#include "base/RunContext.h"
#include "tools/ToolGate.h"
#include "tools/TurnGrants.h"

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <optional>

class ToolHost;

// What calls of one agent turn share and may change; the run loop makes one
// per turn and keeps it for the turn's calls, one after another.
struct ToolTurn {
    std::optional<QString> directory;  // the working folder; only bind_project_directory writes it
    QStringList roots;                 // the project folders; likewise
    TurnGrants grants;
    std::optional<QString> screenshot;  // a data URL left by chrome_screenshot for the next request
};

// One tool call of a model reply, as the run loop hands it over.
struct ToolRequest {
    QString name;  // exactly as the model sent it
    QJsonObject arguments;
    Access mode = Access::ask;
    QSet<QUrl> admitted;  // addresses the user supplied
    bool useTools = false;
    bool useBrowser = false;
    bool turnBrowser = false;
    bool turnTools = false;
    QUuid conversation;
    bool lightweightLookup = false;
    bool uniqueArtifactName = false;
    // The function names of the tool list sent with the request that
    // produced the call (the run loop's own extras included); any other name
    // is refused before anything runs.
    QSet<QString> offered;
    // The run loop's own save of an interrupted draft: admits save_text only.
    bool internalDraftSave = false;
};

// What a family's perform receives.
struct ToolCall {
    const ToolRequest& request;
    ToolTurn& turn;
    RunContext context;
    ToolHost& host;
    // In the scoped mode the admitted addresses and the turn's search results, else admitted alone.
    QSet<QUrl> effectiveAdmitted;
    // In the scoped mode the conversation's delivered files within scope, else empty.
    QSet<QString> scopedArtifacts;

    const QString& name() const { return request.name; }
    const QJsonObject& arguments() const { return request.arguments; }
    Access mode() const { return request.mode; }
    const QUuid& conversation() const { return request.conversation; }
    // The run boundary, then the gate's switches as they are now.
    void check(ToolGate gate) const;
};

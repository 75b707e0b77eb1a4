#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>

class TurnLifecycle;

// The dual-draft turn: a coding turn run twice, side by side, each time in
// an isolated copy of the project (draft "A" by the turn's model, "B" by its
// partner), with both results stored on the run for adoption or fusion.
namespace draftturns {

struct Services {
    // The app's tool definitions without browser, desktop and MCP tools, for
    // a folder; none: the drafts are offered no tools.
    std::function<QList<QJsonObject>(const QString& directory)> definitions;
};

// Registers the special turn "dualDrafts".
void install(TurnLifecycle& turns, Services services);

}  // namespace draftturns

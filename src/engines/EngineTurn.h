#pragma once

#include "base/CancellationToken.h"
#include "engines/EngineLocations.h"
#include "provider/OfficialCLIEngine.h"
#include "provider/ReasoningPreferences.h"
#include "provider/TurnCallbacks.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>

namespace engineturn {

struct Request {
    OfficialCLIEngine engine = OfficialCLIEngine::codex;
    QString model;
    QJsonArray messages;
    QJsonArray tools;
    ReasoningPreferences preferences;
    TurnCallbacks callbacks;
    // Seconds the engine may run.
    double timeout = 1800;
};

// One model turn through an engine program: finds the program, runs it in a
// private 0700 turn folder (removed on every way out), speaks its protocol and
// returns the reply map ("role", "content", "had_reasoning" and, when known,
// "returned_model", "reasoning_content", "tool_calls"). Main thread.
QCoro::Task<QJsonObject> complete(EngineLocations locations, Request request, CancellationToken token);

}  // namespace engineturn

#pragma once

#include "base/CancellationToken.h"
#include "provider/OfficialCLIEngine.h"
#include "provider/ReasoningPreferences.h"
#include "provider/TurnCallbacks.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

// What the official-engine subsystem reports of an engine.
struct EngineInstallation {
    bool ready = false;  // installed and logged in
    QStringList models;
};

// Runs the turns of official-engine connections (tamsel-cli://). The engine
// subsystem installs one with ModelAPI::setOfficialEngineRunner.
class OfficialEngineRunner {
public:
    virtual ~OfficialEngineRunner() = default;
    // The reply map ("content", "reasoning_content", "tool_calls",
    // "returned_model", "had_reasoning" as far as the engine reports them).
    virtual QCoro::Task<QJsonObject> complete(OfficialCLIEngine engine, QString model, QJsonArray messages, QJsonArray tools,
                                              ReasoningPreferences preferences, TurnCallbacks callbacks, CancellationToken token) = 0;
    virtual QCoro::Task<EngineInstallation> inspect(OfficialCLIEngine engine) = 0;
};

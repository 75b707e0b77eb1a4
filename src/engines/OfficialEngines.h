#pragma once

#include "engines/EngineLocations.h"
#include "provider/OfficialEngineRunner.h"

// The runner ModelAPI hands official-engine turns to.
class OfficialEngines : public OfficialEngineRunner {
public:
    explicit OfficialEngines(EngineLocations locations = EngineLocations::standard(), double timeout = 1800)
        : m_locations(std::move(locations)), m_timeout(timeout) {}

    QCoro::Task<QJsonObject> complete(OfficialCLIEngine engine, QString model, QJsonArray messages, QJsonArray tools,
                                      ReasoningPreferences preferences, TurnCallbacks callbacks, CancellationToken token) override;
    // Ready and the models when the engine is installed and logged in.
    QCoro::Task<EngineInstallation> inspect(OfficialCLIEngine engine) override;

private:
    EngineLocations m_locations;
    double m_timeout;
};

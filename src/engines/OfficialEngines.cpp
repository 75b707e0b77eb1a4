/*
 * Hands engine requests to the free functions that do the work, adding the locations and time
 * limit this object was built with; neither method changes the object.
 */
#include "engines/OfficialEngines.h"

#include "engines/EngineInspection.h"
#include "engines/EngineTurn.h"

QCoro::Task<QJsonObject> OfficialEngines::complete(OfficialCLIEngine engine, QString model, QJsonArray messages, QJsonArray tools,
                                                   ReasoningPreferences preferences, TurnCallbacks callbacks, CancellationToken token)
{
    engineturn::Request request;
    request.engine = engine;
    request.model = std::move(model);
    request.messages = std::move(messages);
    request.tools = std::move(tools);
    request.preferences = preferences;
    request.callbacks = std::move(callbacks);
    request.timeout = m_timeout;
    co_return co_await engineturn::complete(m_locations, std::move(request), token);
}

QCoro::Task<EngineInstallation> OfficialEngines::inspect(OfficialCLIEngine engine)
{
    const CLIInstallation record = co_await engineinspection::inspect(m_locations, engine, CancellationToken::none());
    // The model list goes out only together with ready, so an engine that is not ready reports an
    // empty list even when its record names models.
    co_return EngineInstallation{record.ready, record.ready ? record.models : QStringList()};
}

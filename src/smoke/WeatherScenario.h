#pragma once

#include "smoke/SmokeScenario.h"

namespace LiveStudioSmoke {

// "weather_multiturn": today's weather without a place, then the city alone.
// Passes when both turns completed with a reply, the first used no tool, the
// second looked the weather up with query_weather and none of its steps failed.
QCoro::Task<void> weatherScenario(ScenarioContext& context, QJsonObject& entry);

inline const QString weatherFailureText = QStringLiteral("天气追问或第二轮天气查询未通过。");

}  // namespace LiveStudioSmoke

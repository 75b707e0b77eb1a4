#pragma once

#include "smoke/SmokeScenario.h"

#include <QList>
#include <QString>

namespace LiveStudioSmoke {

struct StudioScenario {
    QString name;
    ScenarioBody body;
};

// The studio run's scenarios in the order they run.
QList<StudioScenario> studioScenarios();

}  // namespace LiveStudioSmoke

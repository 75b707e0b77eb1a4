#pragma once

#include "smoke/SmokeScenario.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

namespace LiveStudioSmoke {

// A streamed HTML page with an animated drawing: the live code preview in
// time, a screenshot while it streams beside the open right pane, the page
// delivered with an SVG and an animation, and its live preview captured.
inline const QString pelicanName = QStringLiteral("pelican");
QCoro::Task<void> pelicanScenario(ScenarioContext& context, QJsonObject& entry);
// The page checks of the delivered file: an svg element, and a keyframes rule,
// an animate element, or a script that animates.
bool pageDrawsSVG(const QString& page);
bool pageAnimates(const QString& page);

// A short question answered in plain text, without any tool.
inline const QString quickQuestionName = QStringLiteral("quick_qa");
QCoro::Task<void> quickQuestionScenario(ScenarioContext& context, QJsonObject& entry);

}  // namespace LiveStudioSmoke

#pragma once

#include "provider/ReasoningPreferences.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// Thinking parameters of SiliconFlow's model families.
namespace siliconflow {

// The part of the lower-cased id after its last "/", empty segments dropped.
QString lastSegment(const QString& model);
// The same with empty segments kept: an id ending in "/" gives "".
QString lastComponent(const QString& model);

bool canSuppressAutomaticThinking(const QString& model);
// nullopt when the model has no parameters for that level; {} for automatic.
std::optional<QJsonObject> parameters(ReasoningEffort effort, const QString& model);
// Throws WorkspaceError when there are no parameters.
QJsonObject fields(ReasoningEffort effort, const QString& model);

}  // namespace siliconflow

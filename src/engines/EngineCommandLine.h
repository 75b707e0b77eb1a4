#pragma once

#include "provider/OfficialCLIEngine.h"
#include "provider/ReasoningPreferences.h"

#include <QString>
#include <QStringList>

namespace enginecommand {

// The deny-all policy file the gemini engine is pointed at.
inline constexpr const char* kPolicyFileName = "tamsel-read-only.toml";
QByteArray policyFileContent();

// The effort word of a reasoning level ("xhigh" for maximum).
QString effortWord(ReasoningEffort effort);

// Whether a model id may reach an engine's command line or protocol.
bool validModel(const QString& model);

// The engine's arguments for one turn in the turn folder. Throws WorkspaceError
// "本机引擎的模型 ID 无效。" before writing anything; for gemini writes the policy
// file first (the file system's error is thrown as FileError).
QStringList arguments(OfficialCLIEngine engine, const QString& model, ReasoningEffort effort, const QString& directory);

}  // namespace enginecommand

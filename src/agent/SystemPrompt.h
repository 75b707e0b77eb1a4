#pragma once

#include "agent/AgentTurnState.h"
#include "base/Access.h"

#include <QString>
#include <QStringList>
#include <optional>

// The system message texts of an agent turn.
namespace systemprompt {

// The four short variants, each starting with the direct prompt.
TurnPrompts variants(const QString& direct);

struct BaseInputs {
    QString direct;  // the turn's direct prompt
    Access mode = Access::ask;
    std::optional<QString> directory;  // the working folder when the prompt is built
    QStringList sourceFolders;          // working folder and project folders, each once
    bool chromeConfigured = false;      // manifest installed, browser switch of the turn and of the window on
    bool chromePanel = false;           // the turn answers a Chrome side-panel chat
};

// The base prompt of agent rounds.
QString base(const BaseInputs& inputs);

// The content of an agent round's system message: the base prompt, the
// environment snapshot (left out when there is none) and the task rules,
// joined by a blank line.
QString agent(const QString& base, const std::optional<QString>& snapshot);

// A path as a quoted string literal: quotes and backslashes escaped,
// control characters written as escapes.
QString quoted(const QString& path);

// The working folder followed by the project folders, the same cleaned path once.
QStringList uniqueFolders(const std::optional<QString>& directory, const QStringList& projectDirectories);

}  // namespace systemprompt

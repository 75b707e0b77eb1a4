#pragma once

#include "base/Access.h"
#include "base/CancellationToken.h"
#include "base/ToolCallbacks.h"
#include "files/LandingTurn.h"
#include "files/LocalFileCallbacks.h"
#include "files/LocalFileDefinitions.h"
#include "files/LocalFileOperation.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The nine local file tools the model may call.
namespace LocalFiles {

// Runs one tool call: reads the arguments, resolves the paths, asks through
// authorizePaths (when given and the paths resolved) or approve as the access
// mode requires, re-checks the paths after the answer and does the work.
// Returns the result text for the model. Throws WorkspaceError with the
// message for the model, FileAccessDenied for a refusal of the file system,
// Cancelled when cancellation fired before the work, and the callbacks'
// errors unchanged. ownFiles: the files the conversation itself wrote, whose
// existence a write may tell the model before any card, in every mode.
// guards, when given, is asked where a scoped card-less write lands what the
// repository's configuration runs or reads, and such a write asks.
QCoro::Task<QString> perform(QString name, QJsonObject arguments, std::optional<QString> directory,
                             QStringList projectDirectories, Access mode, QSet<QString> deliveredFiles, WriteCallback onWrite,
                             MoveCallback onMove, AuthorizePathsCallback authorizePaths, ApproveCallback approve,
                             CancellationToken cancellation = CancellationToken::none(), QSet<QString> ownFiles = {},
                             GuardsCallback guards = {});

// What a card-less new file at target (content, when it is text) would land
// that the landing rule refuses, judged as a scoped write_text_file of it is
// (guards, when given, asked as there), one text each as the card shows it;
// empty when it may land without a card. The landing turn, taken for the
// judgement, is handed to the caller to hold until the file is written.
struct NewFileLanding {
    QStringList refused;
    landingturn::Held turn;
};
QCoro::Task<NewFileLanding> newFileLanding(QString target, std::optional<QString> directory, QStringList projectDirectories,
                                           std::optional<QString> content, GuardsCallback guards,
                                           CancellationToken cancellation = CancellationToken::none());

}  // namespace LocalFiles

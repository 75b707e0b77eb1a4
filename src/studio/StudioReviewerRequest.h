#pragma once

#include "base/CancellationToken.h"
#include "provider/ModelAPI.h"
#include "provider/ModelChoice.h"
#include "provider/ModelSession.h"
#include "provider/ReasoningPreferences.h"
#include "studio/records/StudioCrossReview.h"
#include "trace/TurnChangedFiles.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// One request to a reviewing model: the fixed read-only reviewer
// instructions and the material, one reply read into a verdict whose code
// location is tied to one of the turn's changed files.
namespace reviewerrequest {

extern const QString instructions;
// Appended to the instructions when the turn changed no files.
extern const QString textOnlyNote;

// How a model turn is sent; ModelAPI::complete when empty.
using Complete = std::function<QCoro::Task<QJsonObject>(ModelTurn turn, CancellationToken token,
                                                        std::optional<ModelSession> session)>;

struct Request {
    ModelChoice reviewer;
    QString key;
    QString payload;
    QList<TurnChangedFile> files;  // empty for a text-only delivery
    bool textOnly = false;         // the instructions carry the text-only note
    ReasoningEffort effort = ReasoningEffort::low;
    std::optional<ModelSession> session;
};

// The system and user messages of a request.
QJsonArray messages(const Request& request);
// The effort of a harmony review: medium for an official engine, else low.
ReasoningEffort harmonyEffort(const ModelChoice& reviewer);
// The anchor rewritten to the one changed file it names (by its recorded path,
// or by file name for a file with an absolute path), line kept and no text;
// none when it names none or several.
std::optional<CodeSelectionAnchor> tiedAnchor(const std::optional<CodeSelectionAnchor>& anchor,
                                              const QList<TurnChangedFile>& files);

// Sends the request and reads the reply. Throws the request's error,
// Cancelled, or WorkspaceError when the reply holds no review.
QCoro::Task<StudioCrossReview> ask(Request request, CancellationToken token, Complete complete = {});

}  // namespace reviewerrequest

#pragma once

#include "base/Errors.h"
#include "base/RunContext.h"
#include "provider/ModelChoice.h"
#include "roles/RoleBatch.h"
#include "roles/records/GPTProfile.h"

#include <QCoroTask>
#include <QString>

class Workspace;

// A role draft of a roster failed; nothing was committed. The session leaves
// a retry message that carries the roster.
class BatchPreparationError : public WorkspaceError {
public:
    BatchPreparationError(RoleBatch plan, QString detail)
        : WorkspaceError(detail + QStringLiteral("。本次更改尚未提交，回复「继续」可重试整份名单。")), m_plan(std::move(plan)),
          m_detail(std::move(detail)) {}
    const RoleBatch& plan() const { return m_plan; }
    const QString& detail() const { return m_detail; }

private:
    RoleBatch m_plan;
    QString m_detail;
};

// The work of a batch role turn in the run of context.
namespace batchrun {

// The classification prompt (three lines).
extern const QString systemPrompt;

// True when the turn is done (a reply or a result was posted); false when
// the model judged the message ordinary chat.
QCoro::Task<bool> runBatch(Workspace& workspace, BatchCommand command, QString request, QUuid conversation,
                           ModelChoice choice, RunContext context);

// Creates or reuses every roster role and, with addToGroup, adds them to the
// group chat; commits all at once with one result message, or nothing.
QCoro::Task<> perform(Workspace& workspace, RoleBatch roster, bool addToGroup, QUuid conversation, QString title,
                      QList<GPTProfile> members, ModelChoice choice, RunContext context);

}  // namespace batchrun

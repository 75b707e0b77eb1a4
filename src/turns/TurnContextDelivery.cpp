/*
 * Runs the slow part of sending a turn with chips: it awaits their documents, compares the
 * composer with the job's snapshot, and hands the turn to TurnLifecycle::deliver. A mismatch is
 * thrown, so it shares one cleanup path with resolve errors and cancellation. Each co_await can
 * outlive the lifecycle or the workspace, hence the QPointer checks after it.
 */
#include "turns/TurnContextDelivery.h"

#include "attachments/ChatImageStore.h"
#include "base/Async.h"
#include "base/Errors.h"
#include "store/ComposerContext.h"
#include "store/ConversationActions.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "turns/SentDraft.h"
#include "turns/TurnDelivery.h"
#include "turns/TurnLifecycle.h"

#include <QPointer>

namespace {

const QString kChanged = QStringLiteral("草稿或项目已变化，已保留输入，请重新发送。");

QList<QUrl> attachmentURLs(const QList<Attachment>& attachments)
{
    QList<QUrl> urls;
    for (const Attachment& attachment : attachments)
        urls.append(attachment.url);
    return urls;
}

}  // namespace

QCoro::Task<> TurnContextDelivery::deliver(ContextTurn job, StudioContext context)
{
    QPointer<TurnLifecycle> self(&m_turns);
    Workspace& workspace = m_turns.workspace();
    QPointer<Workspace> alive(&workspace);
    const QUuid conversation = job.turn.conversation;
    // Takes the conversation out of the composer's set of attachment loads; it edits a fresh copy,
    // so marks other conversations gained meanwhile survive.
    auto leaveLoads = [&] {
        if (!alive)
            return;
        std::set<ComposerContext::Key> loads = workspace.composer().attachmentLoads();
        loads.erase(conversation);
        workspace.composer().setAttachmentLoads(loads);
    };

    // Three states: unset means no exception, empty means cancelled, and other text is the notice
    // to show.
    std::optional<QString> failure;
    try {
        const QList<StudioContext::Document> documents = co_await context.resolve(job.chips);
        if (!self || !alive)
            co_return;
        // Documents extend the request text, starting from message.text when there is none yet;
        // message.text itself stays as typed.
        QString request = job.turn.message.requestText().value_or(job.turn.message.text);
        for (const StudioContext::Document& document : documents)
            request += QStringLiteral("\n\n附加文本「") + document.name + QStringLiteral("」\n") + document.body;
        job.turn.message.extras().requestText = request;

        const bool selected = workspace.selected() == conversation;
        const Conversation* target = workspace.history().conversation(conversation);
        const ComposerContext& composer = workspace.composer();
        // A conversation no longer shown has its draft parked; a missing parked draft compares
        // unequal to composerText and so counts as a change.
        const std::optional<QString> text =
            selected ? std::optional<QString>(workspace.draft())
                     : ConversationActions::of(workspace).parkedDraft(conversation);
        const auto chips = composer.contextDrafts().constFind(conversation);
        if (!target || target->projectFolder != job.turn.directory || text != job.composerText ||
            chips == composer.contextDrafts().constEnd() || *chips != job.chips ||
            attachmentURLs(composer.attachments(conversation)) != job.attachments)
            throw WorkspaceError(kChanged);

        // Steering was chosen at submission, so it holds only if that same run is still current
        // and steerable; otherwise deliver queues or starts the turn.
        const bool steering = selected && job.runToSteer && workspace.sessions().shown().currentRun() == job.runToSteer &&
                              workspace.sessions().shown().canSteer();
        const bool delivered = co_await m_turns.deliver(job.turn, job.choice, job.queue, steering);
        if (self && delivered) {
            sentdraft::drop(workspace, conversation, job.composerText);
            m_turns.clearDraft(conversation);
        }
    } catch (const Cancelled&) {
        failure = QString();
    } catch (const std::exception&) {
        failure = async::describe(std::current_exception());
    }
    // A plain false from deliver leaves failure unset, since deliver has removed the images itself
    // by then.
    if (failure && self && alive) {
        TurnDelivery::removeImages(workspace, job.turn.message);
        if (!failure->isEmpty())
            workspace.setNotice(*failure);
    }
    leaveLoads();
}

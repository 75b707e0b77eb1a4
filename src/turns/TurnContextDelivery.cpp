// The context task of TurnLifecycle: a submitted turn with context chips is
// delivered once its chips resolved, and only while nothing it was built from
// changed.
#include "turns/TurnLifecycle.h"

#include "attachments/ChatImageStore.h"
#include "base/Async.h"
#include "base/Errors.h"
#include "store/ComposerContext.h"
#include "store/ConversationActions.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "turns/TurnDelivery.h"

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

QCoro::Task<> TurnLifecycle::deliverWithContext(ContextTurn job, StudioContext context)
{
    QPointer<TurnLifecycle> self(this);
    QPointer<Workspace> workspace(&m_workspace);
    const QUuid conversation = job.turn.conversation;
    auto leaveLoads = [&] {
        if (!workspace)
            return;
        std::set<ComposerContext::Key> loads = workspace->composer().attachmentLoads();
        loads.erase(conversation);
        workspace->composer().setAttachmentLoads(loads);
    };

    std::optional<QString> failure;
    try {
        const QList<StudioContext::Document> documents = co_await context.resolve(job.chips);
        if (!self || !workspace)
            co_return;
        QString request = job.turn.message.requestText.value_or(job.turn.message.text);
        for (const StudioContext::Document& document : documents)
            request += QStringLiteral("\n\n附加文本「") + document.name + QStringLiteral("」\n") + document.body;
        job.turn.message.requestText = request;

        const bool selected = m_workspace.selected() == conversation;
        const Conversation* target = m_workspace.history().conversation(conversation);
        const ComposerContext& composer = m_workspace.composer();
        const std::optional<QString> text =
            selected ? std::optional<QString>(m_workspace.draft())
                     : ConversationActions::of(m_workspace).parkedDraft(conversation);
        const auto chips = composer.contextDrafts().constFind(conversation);
        if (!target || target->projectFolder != job.turn.directory || text != job.composerText ||
            chips == composer.contextDrafts().constEnd() || *chips != job.chips ||
            attachmentURLs(composer.attachments(conversation)) != job.attachments)
            throw WorkspaceError(kChanged);

        const bool steering = selected && job.runToSteer && m_workspace.sessions().shown().currentRun() == job.runToSteer &&
                              m_workspace.sessions().shown().canSteer();
        const bool delivered = co_await deliver(job.turn, job.choice, job.queue, steering);
        if (self && delivered)
            clearDraft(conversation);
    } catch (const Cancelled&) {
        failure = QString();
    } catch (const std::exception&) {
        failure = async::describe(std::current_exception());
    }
    if (failure && self && workspace) {
        TurnDelivery::removeImages(m_workspace, job.turn.message);
        if (!failure->isEmpty())
            m_workspace.setNotice(*failure);
    }
    leaveLoads();
}

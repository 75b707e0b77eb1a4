/*
 * Runs cross reviews of finished runs in the background and stores their verdicts in the history.
 * Starting one checks the run and the reviewer, copies all the review needs into a Job, registers
 * a cancellation token under the run's id and launches a coroutine. The coroutine fetches the key,
 * builds the payload, asks the model and saves the verdict, checking between steps for
 * cancellation. The task table and the composer's active reviews are updated together, and
 * finishing, cancelling and deleting a conversation all clear them through cancelCrossReview.
 */
#include "studio/StudioReviews.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "commands/WorkspaceStudio.h"
#include "provider/ModelNaming.h"
#include "provider/ModelSelection.h"
#include "store/ComposerContext.h"
#include "store/ConversationActions.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "studio/StudioReviewPayload.h"
#include "studio/StudioTestRuns.h"
#include "studio/StudioVerification.h"
#include "studio/records/StudioReviewerRanking.h"
#include "trace/TurnChangedFiles.h"

#include <QPointer>

namespace {

// The request a run answered: its request message, else the last user
// message before the run's first message, else the run's title.
QString requestText(const Conversation& conversation, const Run& run)
{
    // A recorded request id whose message is gone falls through to the search by position.
    if (run.requestID)
        for (const Message& message : conversation.messages)
            if (message.fromUser && message.id == *run.requestID)
                return message.editableText();
    const Message* lastUser = nullptr;
    // Stops at the run's first message, so later questions in the conversation are not mistaken
    // for its request.
    for (const Message& message : conversation.messages) {
        if (message.runID == run.id)
            break;
        if (message.fromUser)
            lastUser = &message;
    }
    return lastUser ? lastUser->editableText() : run.title;
}

// Searches backwards, so the run's newest reply decides which model counts as its author.
std::optional<QString> replyModel(const Conversation& conversation, const QUuid& run)
{
    for (qsizetype i = conversation.messages.size() - 1; i >= 0; --i) {
        const Message& message = conversation.messages.at(i);
        if (!message.fromUser && message.runID == run)
            return message.model;
    }
    return std::nullopt;
}

void setActive(Workspace& workspace, const QUuid& run, const std::optional<QString>& reviewer)
{
    ComposerContext& composer = workspace.composer();
    QHash<QUuid, QString> active = composer.activeCrossReviews();
    // Works on a copy and sets it back as a whole. Clearing a run that isn't listed returns early
    // and leaves the composer untouched.
    if (reviewer)
        active.insert(run, *reviewer);
    else if (!active.remove(run))
        return;
    composer.setActiveCrossReviews(std::move(active));
}

// Holds values instead of pointers into the history, which may change while the review is
// suspended.
struct Job {
    QUuid run;
    QUuid conversation;
    QString prompt;
    QList<TurnChangedFile> files;
    std::optional<StudioVerification> verification;
    reviewerrequest::Request request;
};

QCoro::Task<> review(QPointer<Workspace> workspace, Job job, CancellationToken token,
                     reviewerrequest::Complete complete)
{
    std::exception_ptr failure;
    try {
        token.throwIfCancelled();
        // The QPointer turns null when the workspace is destroyed, which can happen during any
        // wait; it is tested again after the awaits below before it is used.
        if (!workspace)
            throw Cancelled();
        const std::optional<QString> key = co_await workspacestudio::reviewerKey(*workspace, job.request.reviewer.connection);
        if (!key)
            throw WorkspaceError(StudioReviews::noReviewer);
        job.request.key = *key;
        token.throwIfCancelled();
        job.request.payload = co_await reviewpayload::payload(job.prompt, job.files, job.verification);
        token.throwIfCancelled();
        const StudioCrossReview verdict = co_await reviewerrequest::ask(job.request, token, complete);
        token.throwIfCancelled();
        if (workspace && workspace->history().run(job.run)) {
            bool stored = false;
            // The run is looked up afresh and its conversation compared, because the history may
            // have changed during the request. If the run is gone, the verdict is dropped and
            // nothing is saved.
            workspace->modifyHistory([&](History& history) {
                Run* run = history.run(job.run);
                if (run && run->conversation == job.conversation) {
                    run->extras().crossReview = verdict;
                    stored = true;
                }
            });
            if (stored)
                co_await workspace->persist();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A cancelled review must not touch the table: cancelCrossReview has already removed its
    // entry, and a new review of the same run may have taken its place. Cancellation also shows no
    // notice.
    if (token.isCancelled() || !workspace)
        co_return;
    if (failure)
        workspace->setNotice(StudioReviews::failurePrefix + async::describe(failure));
    StudioReviews& reviews = StudioReviews::of(*workspace);
    // Normal completion reuses the cancel path to remove the entry and the active name; the work
    // is over by then, so cancelling the token stops nothing.
    if (reviews.reviewing(job.run))
        reviews.cancelCrossReview(job.run);
}

}  // namespace

StudioReviews& StudioReviews::of(Workspace& workspace)
{
    if (auto* existing = workspace.findChild<StudioReviews*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    // Not a leak: the constructor makes the workspace its QObject parent, which deletes it and
    // lets the lookup above find it next time.
    return *new StudioReviews(workspace);
}

StudioReviews::StudioReviews(Workspace& workspace) : QObject(&workspace), m_workspace(workspace)
{
    connect(&ConversationActions::of(workspace), &ConversationActions::conversationDeleted, this,
            &StudioReviews::forgetConversation);
}

bool StudioReviews::runCrossReview(const QUuid& runID, const QUuid& conversationID,
                                   const std::optional<ModelChoice>& chosen)
{
    if (m_tasks.contains(runID))
        return false;
    const History& history = m_workspace.history();
    const Conversation* conversation = history.conversation(conversationID);
    const Run* run = history.run(runID);
    if (!conversation || !run || run->conversation != conversationID)
        return false;
    // A finish time is enough whatever the status; without one, only the completed status passes.
    if (!run->finishedAt && run->status != runstatus::completed)
        return false;

    const QList<ModelChoice> candidates = workspacestudio::reviewerChoices(m_workspace);
    std::optional<ModelChoice> reviewer = chosen;
    if (!reviewer)
        reviewer = reviewerranking::preferred(candidates, replyModel(*conversation, runID), m_workspace.models().choice());
    // An explicitly chosen reviewer must also be among the current candidates, so an outdated
    // choice is refused with the notice.
    if (!reviewer || !candidates.contains(*reviewer)) {
        m_workspace.setNotice(noReviewer);
        return false;
    }

    Job job;
    job.run = runID;
    job.conversation = conversationID;
    job.prompt = requestText(*conversation, *run);
    // Without a project folder the changes are collected with no base folder, and the manual test
    // and rollback lookups are skipped because their scope needs the folder's path.
    std::optional<QUrl> folder;
    if (conversation->projectFolder)
        folder = conversation->projectFolder->url();
    job.files = turnchangedfiles::from(run->operations.value_or(QList<ChatOperation>()), folder);
    StudioRunChecks checks;
    if (conversation->projectFolder) {
        const StudioTestScope scope{conversation->projectFolder->localPath(), conversationID, runID};
        const StudioTestRuns& tests = StudioTestRuns::of(m_workspace);
        checks.manual = tests.newest(scope);
        if (const auto rollback = tests.lastRollback().constFind(scope); rollback != tests.lastRollback().cend())
            checks.rollback = *rollback;
    }
    job.verification = checks.latest(*run);
    job.request.reviewer = *reviewer;
    job.request.files = job.files;
    job.request.effort = ReasoningEffort::high;

    // Name and entry must be in place before the coroutine is created: a QCoro task starts running
    // at the call, and if it failed before its first suspension its cleanup would find nothing,
    // leaving an entry that blocks further reviews of the run.
    setActive(m_workspace, runID, modelnaming::displayName(*reviewer));
    const CancellationToken token;
    m_tasks.insert(runID, Entry{conversationID, token});
    async::launch(review(QPointer<Workspace>(&m_workspace), std::move(job), token, m_complete));
    return true;
}

void StudioReviews::cancelCrossReview(const QUuid& run)
{
    const auto found = m_tasks.constFind(run);
    if (found != m_tasks.constEnd()) {
        // The token is copied out because remove invalidates the iterator. The entry goes before
        // the cancel, so code that reacts to the cancel already sees the run as not under review.
        const CancellationToken token = found->token;
        m_tasks.remove(run);
        token.cancel();
    }
    // Runs even when no task was found, so a leftover active name is cleared too.
    setActive(m_workspace, run, std::nullopt);
}

void StudioReviews::forgetConversation(const QUuid& conversation)
{
    // Ids are collected first, since cancelCrossReview removes from m_tasks and would break the
    // iteration.
    QList<QUuid> runs;
    for (auto it = m_tasks.constBegin(); it != m_tasks.constEnd(); ++it)
        if (it->conversation == conversation)
            runs.append(it.key());
    for (const QUuid& run : runs)
        cancelCrossReview(run);
}

void StudioReviews::applyReviewFix(const StudioCrossReview& review)
{
    if (!review.suggestedFixPrompt || review.suggestedFixPrompt->isEmpty())
        return;
    QString draft = m_workspace.draft();
    // Keeps an existing draft and starts the fix on its own line: "abc" becomes "abc", a line
    // feed, then the prompt. An empty draft gets no leading line feed.
    if (!draft.isEmpty() && !draft.endsWith(u'\n'))
        draft += u'\n';
    m_workspace.setDraft(draft + *review.suggestedFixPrompt);
    if (review.suggestedAnchor)
        m_workspace.composer().addContextChip(ComposerContextChip::codeAnchor(*review.suggestedAnchor));
}

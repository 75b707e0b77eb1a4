/*
 * Closes runs whose stored status is still live. mark sets each to interrupted, settles when it
 * ended and, if its request is still the last user message and the run has no reply yet, appends
 * one with a note. noteFor chooses that note by whether hasRecord finds any work in the run.
 */
#include "store/InterruptedRuns.h"

#include "base/Json.h"
#include "store/RunStatus.h"

namespace interruptedruns {

namespace {

const Message* lastUserMessage(const Conversation& conversation)
{
    for (qsizetype i = conversation.messages.size() - 1; i >= 0; --i) {
        if (conversation.messages.at(i).fromUser)
            return &conversation.messages.at(i);
    }
    return nullptr;
}

bool hasReplyOf(const Conversation& conversation, const QUuid& runID)
{
    for (const Message& message : conversation.messages) {
        if (message.runID == runID)
            return true;
    }
    return false;
}

}  // namespace

bool hasRecord(const Run& run)
{
    // The milestones every run gets (how and which model was asked) tell nothing of the work.
    const auto filled = [](const auto& text) { return text && !text->trimmed().isEmpty(); };
    return !run.steps.isEmpty() || (run.operations && !run.operations->isEmpty()) || filled(run.thought) ||
           filled(run.progressNote());
}

QString noteFor(const Run* run)
{
    return run && hasRecord(*run) ? note : bareNote;
}

bool mark(History& history, Timestamp now, const std::optional<LiveRunsBeat::Seen>& seen)
{
    bool changed = false;
    for (Run& run : history.runs) {
        if (!runstatus::isLive(run.status))
            continue;
        run.status = runstatus::interrupted;
        changed = true;
        // Without a trace time only the status changes: no end time and no reply.
        if (!run.traceUpdatedAt)
            continue;
        run.finishedAt = run.traceUpdatedAt;
        // The sighting wins only if later than the trace and not after now: with trace 100 and now
        // 200, seen 130 gives 130, while seen 250 keeps 100.
        if (seen && seen->runs.contains(run.id) && seen->at.seconds > run.traceUpdatedAt->seconds &&
            seen->at.seconds <= now.seconds)
            run.finishedAt = seen->at;

        Conversation* conversation = history.conversation(run.conversation);
        if (!conversation)
            continue;
        // Points into messages, so it must not be used after the append below, which may move
        // them.
        const Message* request = lastUserMessage(*conversation);
        if (!request || !run.requestID || request->id != *run.requestID)
            continue;
        if (request->versionOrOne() != run.requestVersion.value_or(1))
            continue;
        if (hasReplyOf(*conversation, run.id))
            continue;

        Message reply;
        reply.id = json::newId();
        reply.fromUser = false;
        reply.text = noteFor(&run);
        reply.createdAt = now;
        reply.runID = run.id;
        conversation->messages.append(reply);
    }
    return changed;
}

}  // namespace interruptedruns

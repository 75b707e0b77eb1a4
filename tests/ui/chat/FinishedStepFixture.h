/*
 * Puts a finished one-step run into the history, ties it to the seeded answer, and returns the
 * step's row from that answer's trace once the caller has unfolded it.
 */
#pragma once

#include "ChatWindowFixture.h"

#include "ui/live/CompletedThinkingTrace.h"
#include "ui/live/ThinkingStepRow.h"

#include <functional>

namespace chattest {

// The conversation's reply with a finished run of one step, its trace
// unfolded the way each test asks.
class FinishedStepFixture : public ChatWindowFixture {
protected:
    // Returns null when the row, trace or step is not found, so callers check the result. The step
    // is looked up after unfold and a settle, when the trace has taken its new shape.
    ThinkingStepRow* unfoldedStep(const ChatOperation& op, const std::function<void(CompletedThinkingTrace&)>& unfold)
    {
        const QUuid reply = chat.messages[1].id;
        ::Run run = ::Run::make(chat.id, QStringLiteral("任务"), QStringLiteral("已完成"));
        run.finishedAt = Timestamp::now();
        run.operations = QList<ChatOperation>{op};
        workspace->modifyHistory([&](History& history) {
            history.runs.prepend(run);
            history.conversation(chat.id)->messages[1].runID = run.id;
        });
        refresh();
        QWidget* row = transcript()->rowWidget(reply);
        auto* trace = row ? row->findChild<CompletedThinkingTrace*>() : nullptr;
        if (!trace)
            return nullptr;
        unfold(*trace);
        uitest::settle();
        return row->findChild<ThinkingStepRow*>();
    }
};

}  // namespace chattest

#pragma once

#include "trace/InterruptedFileDraft.h"

#include <QString>
#include <exception>
#include <functional>
#include <optional>

// A model request that ended with an error: a stream cut inside a file is
// resumed once as a draft; otherwise the error is reworded to say where the
// reply broke off and what of the work is safe. Pure; the phase acts on it.
namespace replyfailure {

enum class Case {
    cutOff,   // A: the stream broke, or a time-out with a draft
    gateway,  // B: a transient gateway failure that is no time-out
    timeout,  // C: a time-out without a draft
    other,    // D
};

// The live state at the moment of the failure.
struct Moment {
    QString partialAnswer;        // the streamed answer outside inline thinking
    bool streamedThought = false;
    bool toolProgress = false;    // a tool call's arguments were still arriving
    bool preparingPreview = false;  // the call being prepared had a code preview
    bool otherDraftWithPreview = false;
    bool runHasOperations = false;
    bool liveReasoning = false;
    std::optional<InterruptedFileDraft> draft;
};

Case classify(const std::exception_ptr& error, bool hasDraft);

// The detail line of a time-out.
QString timeoutDetail(const Moment& moment);
// "「name」的草稿已保留，可继续任务。"
QString draftKept(const InterruptedFileDraft& draft);
// "代码传输中断，已保留 name 的草稿，正在恢复"
QString resumingNote(const InterruptedFileDraft& draft);

// Whether the cut-off draft resumes on its own.
struct Resumption {
    bool toolsWithheld = false;
    bool autoResumeBlocked = false;
    bool toolsOn = false;
    bool chromeSession = false;
    bool groupRole = false;
};
bool resumes(const Moment& moment, const Resumption& turn);

// The message of the error that ends the turn for cases A (not resumed) and
// C; savedFiles: the saved-files line of the run, if any.
QString cutOffMessage(const QString& errorMessage, const Moment& moment, const std::optional<QString>& savedFiles);
QString timeoutMessage(const QString& errorMessage, const Moment& moment);

// Whether the streamed answer is kept as an interrupted message.
bool keepsAnswer(const Moment& moment);

}  // namespace replyfailure

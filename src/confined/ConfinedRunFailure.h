#pragma once

#include "base/Errors.h"

#include <QString>

#include <exception>
#include <optional>

// What a confined run's apply told when the run itself threw: the note on
// what was and was not applied, and the folder the run's versions were kept
// in, for the command's step as a finished run has them.
struct ConfinedApplyTold {
    QString applyNote;
    QString keptVersions;
};

// A confined run that failed (timed out) after its layer was applied: the message carries the note too.
class ConfinedRunFailure : public WorkspaceError, public ConfinedApplyTold {
public:
    ConfinedRunFailure(const QString& message, ConfinedApplyTold told)
        : WorkspaceError(message + u'\n' + told.applyNote), ConfinedApplyTold(std::move(told)) {}
};

// A confined run the user stopped, after its layer was applied: a stop as any
// other, carrying what the apply told for the command's step.
class ConfinedRunStopped : public Cancelled, public ConfinedApplyTold {
public:
    explicit ConfinedRunStopped(ConfinedApplyTold told) : ConfinedApplyTold(std::move(told)) {}
};

// What the apply told, when error carries it.
inline std::optional<ConfinedApplyTold> applyToldBy(const std::exception_ptr& error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const ConfinedApplyTold& told) {
        return told;
    } catch (...) {
        return std::nullopt;
    }
}

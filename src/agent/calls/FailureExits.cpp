/*
 * Classifies a failed write by rethrowing the stored exception and catching it by type, so callers
 * must pass a non-null pointer.
 */
#include "agent/calls/FailureExits.h"

#include "base/Errors.h"

namespace failureexits {

SaveFailure saveFailed(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TurnRedirected&) {
        // Only a redirect continues the turn; a plain stop is also recorded as interrupted.
        return {ChatOperation::State::interrupted, true};
    } catch (const Cancelled&) {
        return {ChatOperation::State::interrupted, false};
    } catch (const ApprovalDeclined&) {
        return {ChatOperation::State::failed, false};
    } catch (...) {
        return {ChatOperation::State::failed, false};
    }
}

std::exception_ptr overwriteFailed(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TurnRedirected&) {
        return std::make_exception_ptr(WorkspaceError(redirectedWrite));
    } catch (...) {
        // Returning the same pointer keeps the error's type and text.
        return error;
    }
}

}  // namespace failureexits

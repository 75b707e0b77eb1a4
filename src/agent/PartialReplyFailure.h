#pragma once

#include "base/Errors.h"

#include <exception>

// A failed turn whose streamed answer text is already stored as an
// interrupted message: the caller adds no message of its own. The message is
// the cause's.
class PartialReplyFailure : public UserFacingError {
public:
    PartialReplyFailure(QString message, std::exception_ptr cause)
        : UserFacingError(std::move(message)), m_cause(std::move(cause)) {}
    const std::exception_ptr& cause() const noexcept { return m_cause; }

private:
    std::exception_ptr m_cause;
};

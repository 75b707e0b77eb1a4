#pragma once

#include "base/Errors.h"

// A provider refused the reasoning level, the thinking switch or the fast mode
// that was sent. permitsAutomaticFallback: the request may be repeated once at
// the automatic level.
class ReasoningPreferenceRejection : public UserFacingError {
public:
    ReasoningPreferenceRejection(const QString& message, bool permitsAutomaticFallback)
        : UserFacingError(message), m_permitsAutomaticFallback(permitsAutomaticFallback) {}
    bool permitsAutomaticFallback() const { return m_permitsAutomaticFallback; }

private:
    bool m_permitsAutomaticFallback;
};

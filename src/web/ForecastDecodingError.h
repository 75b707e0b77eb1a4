#pragma once

#include "base/Errors.h"

// An answer of a weather service that does not decode as its record.
class ForecastDecodingError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

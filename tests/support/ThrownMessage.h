#pragma once

#include "base/Errors.h"

#include <QString>
#include <exception>

namespace testsupport {

// The message of what f threw, or "(none)" when it returned.
template <typename F>
QString thrownMessage(F&& f)
{
    try {
        f();
    } catch (const UserFacingError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("(none)");
}

}  // namespace testsupport

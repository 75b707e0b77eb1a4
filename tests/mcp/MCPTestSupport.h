#pragma once

#include "base/Async.h"
#include "base/Errors.h"

#include <QCoroTask>
#include <QString>
#include <exception>

namespace mcptest {

inline QString describe(std::exception_ptr error) { return async::describe(error); }

// The message a finished task failed with; empty when it succeeded.
template <typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        async::runBlocking(std::move(task));
    } catch (const Cancelled&) {
        return QStringLiteral("<cancelled>");
    } catch (...) {
        return describe(std::current_exception());
    }
    return {};
}

inline QString fakeServer() { return QStringLiteral(TAMSEL_TEST_DATA "/fake-stdio-server.sh"); }

}  // namespace mcptest

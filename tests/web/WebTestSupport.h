/*
 * Turns thrown errors into plain strings that tests can compare, for tasks and for ordinary
 * callables, and makes those strings readable in failure output.
 */
#pragma once

#include "base/Async.h"
#include "base/Errors.h"

#include <QString>
#include <exception>
#include <gtest/gtest.h>

// The message of what task throws (empty when it succeeds).
template <typename T>
QString failureOf(QCoro::Task<T> task)
{
    // Exceptions not derived from either caught type pass through to the test.
    try {
        async::runBlocking(std::move(task));
    } catch (const UserFacingError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

template <typename F>
QString thrownBy(F&& f)
{
    try {
        f();
    } catch (const UserFacingError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// Has to stay in QString's own namespace, the global one, for GoogleTest to find it.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << text.toStdString();
}

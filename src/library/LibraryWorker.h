#pragma once

#include <QCoroTask>
#include <functional>

// Runs work on the thread pool and rethrows what it threw on the awaiting thread.
namespace libraryworker {

QCoro::Task<> run(std::function<void()> work);

// Copies the regular file from to the path to through the atomic writer.
void copyFile(const QString& from, const QString& to, const QString& temporaryName = {});

}  // namespace libraryworker

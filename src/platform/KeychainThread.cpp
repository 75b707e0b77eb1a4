/*
 * Each keychain call becomes a job on a pool of one thread, and the calling coroutine is suspended
 * until the job's outcome is there. write() and remove() return an empty secret so that all four
 * share call(). At the program's end settleOrExit() waits for the pool and ends the process itself
 * if a job is stuck.
 */
#include "platform/KeychainThread.h"

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>

namespace keychainthread {

namespace {

// Never deleted: a pool's destructor waits for its threads, so a call stuck at an unlock prompt
// would hold up the exit.
QThreadPool& pool()
{
    static QThreadPool* const threads = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        made->setObjectName(QStringLiteral("keychain"));
        return made;
    }();
    return *threads;
}

// The exception travels as a value, because QtConcurrent would replace one that isn't a QException
// and the caller would lose its type.
struct Outcome {
    std::optional<QByteArray> secret;
    std::exception_ptr error;
};

QCoro::Task<std::optional<QByteArray>> call(std::function<std::optional<QByteArray>()> work)
{
    QFuture<Outcome> running = QtConcurrent::run(&pool(), [work = std::move(work)] {
        Outcome outcome;
        try {
            outcome.secret = work();
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    Outcome outcome = co_await running;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(outcome.secret);
}

}  // namespace

QCoro::Task<std::optional<QByteArray>> read(Keychain& keychain, QString service, QString account)
{
    // The job copies the strings but refers to the keychain, which must live until the job has
    // run.
    co_return co_await call([&keychain, service, account] { return keychain.read(service, account); });
}

QCoro::Task<std::optional<QByteArray>> peek(Keychain& keychain, QString service, QString account)
{
    co_return co_await call([&keychain, service, account] { return keychain.peek(service, account); });
}

QCoro::Task<> write(Keychain& keychain, QString service, QString account, QByteArray secret)
{
    co_await call([&keychain, service, account, secret]() -> std::optional<QByteArray> {
        keychain.write(service, account, secret);
        return std::nullopt;
    });
}

QCoro::Task<> remove(Keychain& keychain, QString service, QString account)
{
    co_await call([&keychain, service, account]() -> std::optional<QByteArray> {
        keychain.remove(service, account);
        return std::nullopt;
    });
}

bool finish(std::chrono::milliseconds limit)
{
    return pool().waitForDone(int(limit.count()));
}

void settleOrExit(int code)
{
    if (finish(exitLimit))
        return;
    // _Exit() writes out no stdio buffers and runs no static destructors, so pending output is
    // flushed by hand first.
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace keychainthread

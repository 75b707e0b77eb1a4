/*
 * Runs one coroutine at a time and publishes its text. start() stamps each run with a fresh id,
 * and run() writes its outcome only while that id is still current, so reset() can abandon work
 * that finishes later.
 */
#include "ui/projects/ProjectJob.h"

#include "base/Async.h"
#include "base/Errors.h"

#include <QPointer>

ProjectJob::ProjectJob(QObject* parent) : QObject(parent) {}

ProjectJob::~ProjectJob()
{
    if (m_token)
        m_token->cancel();
}

bool ProjectJob::start(Work work)
{
    if (m_token)
        return false;
    m_id = QUuid::createUuid();
    m_token = CancellationToken();
    m_result = QStringLiteral("正在执行…");
    emit changed();
    async::launch(run(std::move(work), m_id, *m_token));
    return true;
}

void ProjectJob::stop()
{
    if (m_token)
        m_token->cancel();
}

void ProjectJob::reset()
{
    if (m_token)
        m_token->cancel();
    m_token.reset();
    m_id = QUuid::createUuid();
    m_result.clear();
    emit changed();
}

QCoro::Task<> ProjectJob::run(Work work, QUuid id, CancellationToken token)
{
    QPointer<ProjectJob> self(this);
    QString text;
    try {
        text = co_await work(token);
    } catch (const Cancelled&) {
        text = QStringLiteral("已停止");
    } catch (...) {
        text = token.isCancelled() ? QStringLiteral("已停止") : async::describe(std::current_exception());
    }
    // A null self means the object died during the await; a different id means reset() ran,
    // perhaps followed by a new start().
    if (!self || self->m_id != id)
        co_return;
    self->m_result = text;
    self->m_token.reset();
    emit self->changed();
}

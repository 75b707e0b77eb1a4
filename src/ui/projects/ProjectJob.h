#pragma once

#include "base/CancellationToken.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

// The project page's one job at a time: a piece of work that ends in the
// text of the output area. A request while a job runs is dropped; only the
// latest job writes its outcome.
class ProjectJob : public QObject {
    Q_OBJECT
public:
    using Work = std::function<QCoro::Task<QString>(CancellationToken cancellation)>;

    explicit ProjectJob(QObject* parent = nullptr);
    ~ProjectJob() override;

    bool isRunning() const { return m_token.has_value(); }
    const QString& result() const { return m_result; }

    // Starts work with "正在执行…" in the output; false (nothing started) while a job runs.
    bool start(Work work);
    // Cancels the running job; it ends as "已停止".
    void stop();
    // For a new folder or a page going away: the running job is cancelled and
    // its outcome dropped; the output is emptied.
    void reset();

signals:
    void changed();

private:
    QCoro::Task<> run(Work work, QUuid id, CancellationToken token);

    QUuid m_id = QUuid::createUuid();
    std::optional<CancellationToken> m_token;
    QString m_result;
};

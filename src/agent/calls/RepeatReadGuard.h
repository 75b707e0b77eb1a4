#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

struct ExecutionReceipts;

// Notices a reply whose calls are all reads that return exactly what the
// previous reply's reads returned: the first time the model is told to use
// what it has, the second time in a row the turn stops.
class RepeatReadGuard {
public:
    static inline const QString nudge =
        QStringLiteral("这两次读取的目标和结果相同。请使用已有结果回答或处理下一步。如果缺少关键信息，请说明缺什么，无需再重复相同读取。");
    static inline const QString stop =
        QStringLiteral("连续重复读取同一内容，没有取得新结果。已停止重复读取，本次任务未完成。");

    // The signature of one executed read: name, NUL, the arguments as JSON
    // with sorted keys, NUL, the result text the model is given.
    static QString signature(const QString& name, const QJsonObject& arguments, const QString& answer);

    // Before the first call of a reply.
    void beginReply() { m_reply.clear(); }
    // One executed call with the text that becomes its tool message.
    void recordCall(const QString& name, const QJsonObject& arguments, const QString& answer);

    enum class Verdict { none, nudge };
    // After the last call of a reply of callCount calls (refused ones
    // included). Throws WorkspaceError with the stop text (and the receipts'
    // failure report when they hold failures) on the second repeat in a row.
    Verdict closeReply(int callCount, const ExecutionReceipts& receipts);

    // At a steering intake.
    void reset();

    const QStringList& previous() const { return m_previous; }
    bool warned() const { return m_warned; }

private:
    QStringList m_reply;
    QStringList m_previous;
    bool m_warned = false;
};

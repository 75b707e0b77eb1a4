#pragma once

#include <QString>

// The status texts a run is given.
namespace runstatus {

inline const QString running = QStringLiteral("运行中");
inline const QString awaitingApproval = QStringLiteral("待批准");
inline const QString awaitingTakeover = QStringLiteral("等你接管");
inline const QString awaitingPermission = QStringLiteral("等待授权");
inline const QString completed = QStringLiteral("已完成");
inline const QString failed = QStringLiteral("失败");
inline const QString declined = QStringLiteral("已拒绝");
inline const QString stopped = QStringLiteral("已停止");
inline const QString interrupted = QStringLiteral("已中断");

// A run with one of these statuses had not ended when the app last quit.
inline bool isLive(const QString& status)
{
    return status == running || status == awaitingApproval || status == awaitingPermission || status == awaitingTakeover;
}

}  // namespace runstatus

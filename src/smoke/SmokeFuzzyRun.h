#pragma once

#include <QCoroTask>
#include <QString>

namespace LiveStudioSmoke {

class SmokeScene;
struct Report;

// The fuzzy run's one turn in a new conversation, on the connection that
// TAMSEL_SMOKE_CONNECTION names (else the restored choice): its status,
// operations, reply, time and rounds go to the report; a failure of the block
// is recorded there too ("status" "失败"), and report.passed says whether the
// turn passed. Then fuzzy_result.png is captured; only that capture throws.
QCoro::Task<> runFuzzy(SmokeScene& scene, Report& report, QString prompt);

inline const QString missingConnectionText = QStringLiteral("实测连接不存在或没有已启用的模型：");
inline const QString noChoiceText = QStringLiteral("未找到已配置的模型连接。");

}  // namespace LiveStudioSmoke

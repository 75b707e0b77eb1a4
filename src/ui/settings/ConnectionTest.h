#pragma once

#include "base/CancellationToken.h"
#include "provider/APIConnection.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class Connections;

// The connection test: one model turn offering the check_connection tool.
namespace connectiontest {

inline const QString testing = QStringLiteral("正在测试…");
inline const QString passed = QStringLiteral("✓ 已连通 · 工具调用正常");
inline const QString answeredWithoutTool = QStringLiteral("已连通 · 模型未返回工具调用");
inline const QString noModel = QStringLiteral("接口没有返回可测试的模型");

QJsonArray messages();
QJsonArray tools();
// Whether any tool call of the reply is named exactly check_connection.
bool calledTool(const QJsonObject& reply);

struct Input {
    APIConnection configuration;  // the draft as it would be saved
    APIConnection connection;     // the connection the editor was opened for
    bool usesStoredKey = true;
    QString typedKey;
};

// The status text of the outcome: passed, answered without the tool, or the
// error's message (noModel when there is nothing to test). Cancelled passes through.
QCoro::Task<QString> run(Input input, Connections* connections, CancellationToken token);

}  // namespace connectiontest

#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

// One connection to an MCP server: start() handshakes, call() sends one
// request and returns its result object, stop() releases the connection and
// never throws (also after a failed start or call). Calls run one at a time.
class MCPClient {
public:
    virtual ~MCPClient() = default;
    virtual QCoro::Task<> start() = 0;
    virtual QCoro::Task<QJsonObject> call(QString method, QJsonObject params) = 0;
    virtual QCoro::Task<> stop() = 0;
};

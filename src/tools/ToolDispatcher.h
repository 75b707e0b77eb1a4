#pragma once

#include "base/RunContext.h"
#include "tools/ToolCall.h"
#include "tools/ToolFamily.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

class ToolHost;

// The app's own tools for the model: the schema list of one request and the
// execution of one call by name, through the registered families. A family
// that is not registered is neither offered nor run. Main thread only.
class ToolDispatcher {
public:
    static inline const QString unsupported = QStringLiteral("当前版本不支持此工具。");

    explicit ToolDispatcher(ToolHost& host);
    ~ToolDispatcher();

    // Registers a family; the chain of name tests follows the families' places.
    void add(std::unique_ptr<ToolFamily> family);
    // The family that runs name, none when no family handles it.
    ToolFamily* familyFor(const QString& name) const;

    // The schemas of one model request in their fixed order; new on every call.
    QList<QJsonObject> toolDefinitions(const ToolListRequest& request) const;
    // A family's kept gateway form of one of its definitions; none when no family keeps one.
    std::optional<QJsonObject> gatewayForm(const QJsonObject& definition) const;

    // Runs one call: refuses a name that was not offered with the request or
    // that no family handles ("当前版本不支持此工具。"), passes the family's
    // gate, and returns the family's text; every error passes on unchanged.
    QCoro::Task<QString> invoke(ToolRequest request, ToolTurn& turn, RunContext context);

    ToolHost& host() const { return m_host; }

private:
    ToolHost& m_host;
    std::vector<std::unique_ptr<ToolFamily>> m_families;  // in chain order
};

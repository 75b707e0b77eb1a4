#include "ui/composer/ModelTriggerText.h"

#include "provider/ModelNaming.h"

namespace modeltrigger {

QString label(const std::optional<ModelChoice>& effective, bool rolePreference)
{
    if (!effective)
        return rolePreference ? QStringLiteral("偏好模型不可用") : QStringLiteral("接入模型");
    const QString alias = modelnaming::settings(*effective).alias;
    if (!alias.isEmpty())
        return alias;
    return modelnaming::shortName(effective->model);
}

QString tooltip(const std::optional<ModelChoice>& chosen, bool rolePreference)
{
    if (rolePreference)
        return QStringLiteral("使用角色偏好模型，可在「编辑角色」中更改");
    if (!chosen)
        return QStringLiteral("连接模型");
    return chosen->connection.name + QStringLiteral(" / ") + chosen->model;
}

}  // namespace modeltrigger

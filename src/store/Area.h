#pragma once

#include <QList>
#include <QString>
#include <optional>

// The sidebar areas; the raw value is the display text.
enum class Area {
    chat,       // "对话"
    projects,   // "项目"
    tasks,      // "任务"
    files,      // "资料空间"
    schedules,  // "定时任务"
    customize,  // "自定义"
    roles,      // "机器人"
    review,     // "代码审查"
    skins,      // "应用皮肤"
};

QString areaRawValue(Area area);
// Every case in declaration order.
const QList<Area>& allAreas();

/*
 * Holds the label of each sidebar area and the list of areas. The labels are fixed Chinese text,
 * and the list is built once and shared by reference.
 */
#include "store/Area.h"

QString areaRawValue(Area area)
{
    switch (area) {
    case Area::chat: return QStringLiteral("对话");
    case Area::projects: return QStringLiteral("项目");
    case Area::tasks: return QStringLiteral("任务");
    case Area::files: return QStringLiteral("资料空间");
    case Area::schedules: return QStringLiteral("定时任务");
    case Area::customize: return QStringLiteral("自定义");
    case Area::roles: return QStringLiteral("机器人");
    case Area::review: return QStringLiteral("代码审查");
    case Area::skins: return QStringLiteral("应用皮肤");
    }
    // Reached only by a value outside the enumerators, which then reads as the chat area.
    return QStringLiteral("对话");
}

const QList<Area>& allAreas()
{
    static const QList<Area> areas{Area::chat,      Area::projects, Area::tasks,  Area::files, Area::schedules,
                                   Area::customize, Area::roles,    Area::review, Area::skins};
    return areas;
}

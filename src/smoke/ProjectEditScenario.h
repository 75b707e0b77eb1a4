#pragma once

#include "smoke/SmokeScenario.h"

namespace LiveStudioSmoke {

// "project_edit_and_settings", its project half: a one-file project
// "demo_project" with card.html, registered as "Studio Demo", whose card the
// model is asked to retitle. Passes when the turn completed with a reply and
// the file on disk holds the new title.
QCoro::Task<void> projectEditScenario(ScenarioContext& context, QJsonObject& entry);

inline const QString projectFailureText = QStringLiteral("项目文件的标题未通过实测。");
inline const QString noProjectText = QStringLiteral("实测项目创建失败。");
inline const QByteArray initialCard =
    QByteArrayLiteral("<!doctype html><meta charset=utf-8><article><h1>旧版状态卡片</h1></article>");
inline const QString newCardTitle = QStringLiteral("Tamsel 极速工作台");

}  // namespace LiveStudioSmoke

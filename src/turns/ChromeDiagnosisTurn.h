#pragma once

#include "store/QueuedTurn.h"
#include "turns/TurnKinds.h"

#include <QString>
#include <memory>

class ChromeTabPlugin;
class Workspace;

// The work of a turn that only asks about the Chrome connection: under the
// app-wide interface lock (never while another run drives the browser or the
// desktop) the bridge's state in plain words becomes a message of "本机连接检查".
namespace chromediagnosisturn {

inline const QString responder = QStringLiteral("本机连接检查");
inline const QString waiting = QStringLiteral("等待另一对话完成浏览器/桌面操作…");

SessionWork work(Workspace& workspace, std::shared_ptr<const ChromeTabPlugin> chrome, QueuedTurn turn);

}  // namespace chromediagnosisturn

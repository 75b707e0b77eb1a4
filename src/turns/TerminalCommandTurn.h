#pragma once

#include "store/QueuedTurn.h"
#include "turns/TurnKinds.h"

#include <QString>

class ToolHost;
class Workspace;

// The work of a "/运行 " turn: the command runs in a login shell in the
// turn's folder (the home folder without one), in its own process group, and
// its exit status and output become a message of "本机终端". A non-zero
// status fails the run with "命令退出码为 N。".
namespace terminalcommandturn {

inline const QString responder = QStringLiteral("本机终端");

// "/bin/zsh" when it can run, else the account's login shell, else "/bin/sh".
QString shell();

// The message text: the exit status, a line break and the output with every
// credential-like line masked (the message is later part of the model's context).
QString messageText(qint32 status, const QString& output);

// The work for turn (its command set); host asks the approval cards.
SessionWork work(Workspace& workspace, ToolHost& host, QueuedTurn turn, double timeoutSeconds = 120);

}  // namespace terminalcommandturn

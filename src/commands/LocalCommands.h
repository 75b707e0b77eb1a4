#pragma once

#include "base/RunContext.h"
#include "commands/LocalChatAction.h"
#include "store/Message.h"
#include "store/QueuedTurn.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class MCPTools;
class Workspace;

// Carries out a local chat command without a model. Main thread only.
namespace localcommands {

inline const QString helpText = QStringLiteral(
    "不连接模型也可以直接说：\n"
    "• 查看当前模型、列出皮肤、换上经典\n"
    "• 在当前皮肤侧栏加一个🌟、移除当前皮肤侧栏的贴纸、把背景透明度调到30%\n"
    "• 查看项目概况、构建当前项目、运行项目测试、部署当前项目、上次做到哪了\n"
    "• 查看MCP状态（本地配置）、检查MCP连接（实时握手并列出工具）");

inline const QString unclearRedBox =
    QStringLiteral("没有看清红框的位置，可以直接说「在当前皮肤侧栏加一个🌟」，当前皮肤没有更改。");

// What a command leaves for the reply message besides its text.
struct Outcome {
    QString reply;
    std::optional<SkinStickerFocus> focus;
    std::optional<PendingStickerEdit> pending;
};

// The slot a red frame on an attached picture points at; none when unreadable.
// Awaited: the picture is decoded off the main thread.
using MarkedSlot = std::function<QCoro::Task<std::optional<SkinSlot>>(ChatImageReference)>;

// The approval card of a run: checks the run's boundary before and after the
// wait, shows "待批准" meanwhile; throws ApprovalDeclined when declined.
using Allow = std::function<QCoro::Task<>(RunContext context, QString action, QString target, QString icon,
                                          bool explicitChoice)>;

// What the commands that start programs need of the run carrying them out.
struct RunServices {
    std::optional<RunContext> context;  // none: those commands are not available
    Allow allow;
    MCPTools* mcp = nullptr;  // none: no MCP registry
};

// Whether the executor here carries the action out (the others go elsewhere).
bool handles(const LocalChatAction& action);

// The reply of a handled action; currentRun is the run carrying it out.
// Throws WorkspaceError with a ready message.
QCoro::Task<Outcome> execute(Workspace& workspace, LocalChatAction action, QueuedTurn turn, MarkedSlot markedSlot,
                             std::optional<QUuid> currentRun = std::nullopt);
// The same in a run: the status, MCP and project commands run too.
QCoro::Task<Outcome> execute(Workspace& workspace, LocalChatAction action, QueuedTurn turn, MarkedSlot markedSlot,
                             RunServices run);

}  // namespace localcommands

#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

class Workspace;

// The workspace's commands on a finished dual draft of the selected
// conversation: adopting one draft into the project, and preparing a fusion
// of both as the composer's next turn. Main thread.
namespace workspacedrafts {

// Writes the staged files of the draft of slot ("A" or "B") of run into its
// project folder (else the smoke-run folder, else Downloads) and records the
// adoption and the delivered files in the history in the same step. Returns
// the written files in the order of the draft's writes. Throws WorkspaceError:
// "请在原对话和原项目中采纳尚未应用的完整草稿，或等待当前任务结束。",
// "草稿快照不完整。", "无法保存采纳记录，已取消写入。", and the adoption's errors.
QCoro::Task<QList<QUrl>> adoptDraft(Workspace& workspace, QString slot, QUuid run);

// Adds both drafts' patches as context chips and appends the fusion request
// with the original request to the composer; nothing without such a run.
void prepareDraftFusion(Workspace& workspace, const QUuid& run);

}  // namespace workspacedrafts

#pragma once

#include <QString>
#include <QStringList>
#include <functional>

struct ExecutionReceipts;

// The completion checks of a reply without tool calls: they hold what the
// reply says against what the turn really did (its receipts, the unfinished
// draft, access granted or refused and not acted on) and either let it
// through, send the model one corrective system message, or fail the turn.
namespace deliverychecks {

inline const QString draftNudge =
    QStringLiteral("文件仍在草稿阶段。请继续调用文件工具补全它，只有写入工具成功后才能报告文件已保存。");
inline const QString draftFailure = QStringLiteral("文件草稿已保留，模型尚未提交完整的文件操作。");
inline const QString recoveryNudge = QStringLiteral(
    "有步骤仍然缺少成功回执。根据已有工具结果核对失败的目标。文本修改不匹配时先读取对应片段；构建或测试失败时核对原因，修复后用原项目的对应工具复验。不要重复无关操作，不要重试部署或外部提交。如无法继续，请说明具体阻碍。");
inline const QString claimNudge = QStringLiteral(
    "本轮没有对应操作的执行回执。查看目录或读取文件不能验证修改、构建或部署。请根据用户的原始要求和实际权限继续；涉及外部提交且状态不明时先核查，不要重复提交。如果缺少目标信息，请只询问所需信息。");
inline const QString claimFailure = QStringLiteral("没有收到对应操作成功的实际结果，任务未完成。");
inline const QString grantFailure = QStringLiteral("没有收到授权后成功执行的回执。任务未完成。");

// What the checks read of the turn.
struct Input {
    QString answer;
    bool toolsWithheld = false;     // the request went out without tools after the round limit
    bool requestHadTools = false;   // the request carried tool definitions
    bool draftPending = false;      // the turn still holds an unfinished file draft
    bool allowArtifactRename = false;  // a tool round or the artifact save ran since the turn or steering began
    bool accessGrantUnused = false;
    bool permissionPending = false;   // a call refused file access has not succeeded since
    // Whether the reply opens by claiming an action or a missing permission.
    std::function<bool(const QString&)> claimsAction;
};

struct Verdict {
    enum class Kind { pass, nudge, fail };
    Kind kind = Kind::pass;
    QString text;  // the system message of a nudge, the error of a failure
    bool usesCompletionNudge = false;  // the nudge spends the turn's one completion nudge
};

// nudgeSent: one of the two once-only completion nudges was sent. receipts:
// may grant its one recovery round.
Verdict check(const Input& input, bool nudgeSent, ExecutionReceipts& receipts);

// The system message of the one verification repair round.
QString verificationRepair(const QStringList& changedPaths, const QString& maskedReport);

// A text cut to budget UTF-8 bytes with a visible marker at its end.
QString limitBytes(const QString& text, qsizetype budget);

}  // namespace deliverychecks

/*
 * Sorts a submitted text into a TurnClassification, then decides whether it may go ahead.
 * Recognisers registered through add run stage by stage and write into one shared result, which
 * later stages and the steering decision read. The model is settled last, because it depends on
 * the role and preference found before. check takes the finished result and returns the first
 * refusal that applies.
 */
#include "turns/TurnClassifier.h"

#include "base/LoweredText.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "roles/WorkspaceRoles.h"
#include "store/Workspace.h"

void TurnClassifier::add(Stage stage, Recognizer recognizer)
{
    m_recognizers.append({stage, std::move(recognizer)});
}

// Recognisers of one stage run in the order they were added, so a later one sees, and may
// overwrite, what an earlier one set.
void TurnClassifier::run(Stage stage, const TurnText& text, TurnClassification& classification) const
{
    for (const auto& [at, recognizer] : m_recognizers)
        if (at == stage)
            recognizer(text, classification);
}

std::optional<QString> TurnClassifier::commandPrefix(const QString& text)
{
    // The space belongs to the prefix and case counts: "/run ls" gives "/run ", while "/run",
    // "/running" and "/Run ls" give none.
    for (const QString& prefix : {QStringLiteral("/运行 "), QStringLiteral("/run ")})
        if (text.startsWith(prefix))
            return prefix;
    return std::nullopt;
}

TurnClassification TurnClassifier::classify(const TurnText& text, bool canSteer) const
{
    // The recognisers lowercase the text once between them.
    const LoweredText lowered(text.text);
    TurnClassification result;
    result.commandPrefix = commandPrefix(text.text);
    if (!text.hasExtras) {
        run(Stage::pluginRequest, text, result);
        run(Stage::chromeDiagnosis, text, result);
    }
    // A local action with attachments only counts for a sticker on exactly one image.
    run(Stage::localAction, text, result);
    if (result.localAction) {
        bool counts = !text.hasExtras;
        if (!counts) {
            const QString kind = result.localAction->value(QStringLiteral("kind")).toString();
            const bool sticker = kind == QStringLiteral("adjustSticker")
                || (kind == QStringLiteral("placeSticker") && result.localAction->value(QStringLiteral("marked")).toBool());
            // For an adjustSticker action, one image alone gives 1 image and 1 file and counts. An
            // image with a PDF gives 1 and 2, so the action is dropped and the text is classified
            // further without it.
            counts = sticker && !text.hasChips && !text.priorAttachedText && text.attachedImages == text.attachedFiles
                && text.attachedFiles == 1;
        }
        result.local = counts;
        if (!counts)
            result.localAction.reset();
    }
    if (!text.isGroupChat())
        run(Stage::addressedRoles, text, result);
    if (!text.hasExtras) {
        run(Stage::groupRequest, text, result);
        run(Stage::batchCommand, text, result);
    }
    run(Stage::skinEdit, text, result);
    run(Stage::skinDesign, text, result);
    run(Stage::roleCreation, text, result);

    const Message* last = text.lastMessage();
    const bool skinQuestionOpen = last && last->skinEditQuestion().has_value();
    // Steering is what remains when nothing above claimed the text, so a new kind of turn has to
    // be excluded here too. Attachments do not rule it out.
    result.steering = !text.dual && !result.local && result.addressedRoles.isEmpty() && !result.editsSkin
        && !skinQuestionOpen && !result.designsSkin && !result.chromeDiagnosis && !result.pluginRequest && canSteer
        && !text.queue && !result.commandPrefix && !result.groupRequest && !result.batchCommand && !result.createsRole;

    if (!text.hasExtras && !text.isGroupChat())
        run(Stage::identity, text, result);
    // isGroupChat() guarantees both the conversation and its groupMembers, which makes the
    // dereferences valid.
    if (!text.hasExtras && text.isGroupChat() && !text.conversation->groupMembers->isEmpty())
        run(Stage::rollCall, text, result);

    // No addressed role falls back to the conversation's own profile, and exactly one is used
    // itself. Two or more leave modelRole empty, so it supplies no preference.
    if (result.addressedRoles.isEmpty()) {
        if (text.conversation)
            result.modelRole = text.conversation->assistantProfile;
    } else if (result.addressedRoles.size() == 1) {
        result.modelRole = result.addressedRoles.first();
    }
    if (result.modelRole)
        result.rolePreference = result.modelRole->preferredModel;
    // Runs after the role's default preference is set, so a recogniser can replace it.
    run(Stage::rolePreference, text, result);
    if (result.rolePreference)
        result.model = workspaceroles::resolveRoleModel(m_workspace, *result.rolePreference);
    else
        result.model = m_workspace.models().choice();
    return result;
}

std::optional<TurnClassifier::Refusal> TurnClassifier::check(const TurnText& text,
                                                               const TurnClassification& c, bool toolsEnabled,
                                                               bool partnerAvailable) const
{
    if (text.dual) {
        if (c.commandPrefix || !toolsEnabled)
            return Refusal{QStringLiteral("双稿探索需要启用内置工具。请直接描述要探索的任务。")};
        if (!c.model || !partnerAvailable)
            return Refusal{QStringLiteral("请选择可用的 B 稿模型。")};
    }
    // Refuses when a preference exists but did not resolve to a model, except for turns answered
    // without one. The workspace's own choice is not used as a substitute.
    if (c.rolePreference && !c.model && !c.identityReply && !c.local && !c.commandPrefix && !c.rollCall) {
        const QString name = c.modelRole ? c.modelRole->name : QStringLiteral("角色");
        return Refusal{QStringLiteral("「") + name + QStringLiteral("」的偏好模型 ") + c.rolePreference->model
                       + QStringLiteral(" 不可用。请在「编辑角色」重新选择，或切换到「跟随默认」。")};
    }
    if (c.commandPrefix && text.hasExtras)
        return Refusal{QStringLiteral("直接运行命令时请在命令中指定文件路径，或移除附件后重试。")};
    // Reached without a model only when no preference was set; the listed kinds may still proceed.
    if (!c.model && !c.identityReply && !c.local && !c.chromeDiagnosis && !c.pluginRequest && !c.rollCall
        && !c.steering && !c.commandPrefix)
        return Refusal{QString()};
    return std::nullopt;
}

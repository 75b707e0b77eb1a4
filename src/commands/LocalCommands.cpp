/*
 * Turns a parsed local chat action into a reply, changing the workspace's skin where the action
 * asks for it. Both execute entries feed performAction, which switches on the kind: skin edits
 * become a SkinEditDecision and are awaited, status questions are answered in place, and MCP and
 * project kinds go on to localprojectcommands. When it stays open which sticker is meant, adjust
 * returns a question plus a pending edit instead of changing anything. Actions and turns travel by
 * value so that they last across suspensions; the workspace is a reference and is checked again
 * after a picture was awaited.
 */
#include "commands/LocalCommands.h"

#include "base/Clock.h"
#include "base/Errors.h"
#include "commands/LocalAnswers.h"
#include "commands/LocalProjectCommands.h"
#include "commands/WorkspaceSkins.h"
#include "provider/ModelSelection.h"
#include "store/RunRecords.h"
#include "store/Workspace.h"
#include "trace/TaskCheckpoint.h"

#include <QPointer>
#include <QStringList>
#include <QTimeZone>

namespace localcommands {

namespace {

using Kind = LocalChatAction::Kind;

const QString unavailable = QStringLiteral("这条本机指令暂不可用。");

// Lower-cases the title and drops its spaces, so "My Skin" becomes "myskin". Just the skin's title
// goes through this; the name searched for must already have that form to match.
QString plainTitle(const QString& title)
{
    QString out = title.toLower();
    out.remove(QLatin1Char(' '));
    return out;
}

QString selectSkin(Workspace& workspace, const QString& name)
{
    const QList<AppSkin> skins = workspaceskins::availableSkins(workspace);
    auto matching = [&](const QString& wanted) {
        QList<AppSkin> found;
        for (const AppSkin& skin : skins)
            if (plainTitle(skin.title()) == wanted)
                found.append(skin);
        return found;
    };
    // The full name is tried first, so a skin whose own title ends in 皮肤 is still found. Failing
    // that, the two characters of the suffix are cut: 经典皮肤 is looked up again as 经典.
    QList<AppSkin> matches = matching(name);
    if (matches.isEmpty() && name.endsWith(QStringLiteral("皮肤")))
        matches = matching(name.chopped(2));
    // Titles need not be unique. The skin changes on exactly one match; with several, picking the
    // first could put on the wrong one.
    if (matches.size() == 1) {
        workspaceskins::selectSkin(workspace, matches.first().id());
        return QStringLiteral("已换上「") + matches.first().title() + QStringLiteral("」。");
    }
    if (matches.size() > 1)
        return QStringLiteral("有重名皮肤，请在皮肤页选择，当前外观未变。");
    return QStringLiteral("没有找到名为「") + name + QStringLiteral("」的皮肤，当前外观未变。可发送「列出皮肤」查看已有名称。");
}

// Gives the message just before the newest one, or null for an unknown conversation or fewer than
// two messages. The pointer leads into the stored message list, so copy what you need before a
// co_await or a change to the history.
const Message* messageBeforeLast(const Workspace& workspace, const QUuid& conversation)
{
    const Conversation* chat = workspace.history().conversation(conversation);
    if (!chat || chat->messages.size() < 2)
        return nullptr;
    return &chat->messages[chat->messages.size() - 2];
}

// Moves or removes a sticker in two stages: first settle the slot from the words, the red frame
// and the last sticker touched, then apply one edit. Each return before the edit leaves the skin
// as it was.
QCoro::Task<Outcome> adjust(Workspace& workspace, LocalChatAction action, QueuedTurn turn, MarkedSlot markedSlot,
                            AppSkin skin)
{
    Outcome outcome;
    const bool hasImage = turn.message.images() && !turn.message.images()->isEmpty();
    std::optional<SkinSlot> marked;
    if (hasImage && markedSlot) {
        // The workspace can be destroyed while the picture is being read. The QPointer then turns
        // null, and the coroutine must stop before it uses the reference again.
        QPointer<Workspace> alive(&workspace);
        marked = co_await markedSlot(turn.message.images()->first());
        if (!alive)
            throw Cancelled();
    }
    const bool removes = action.adjustment.kind == StickerAdjustment::Kind::remove;
    const QString verb = removes ? QStringLiteral("移除") : QStringLiteral("移动");
    // Goes out with each question below, so that a short answer naming the slot can be joined to
    // the skin, sticker and adjustment already asked for.
    const PendingStickerEdit pending{skin.id(), action.sticker, action.adjustment};
    if (action.marked && !marked) {
        outcome.pending = pending;
        outcome.reply = QStringLiteral("没有看清红框。你想") + verb + QStringLiteral("侧栏还是输入框的贴纸？位置还没改。");
        co_return outcome;
    }
    if (action.slot && marked && *action.slot != *marked) {
        outcome.pending = pending;
        outcome.reply = QStringLiteral("红框和文字指的是两个位置。你要") + verb + QStringLiteral("侧栏还是输入框的贴纸？位置还没改。");
        co_return outcome;
    }
    // Where both are present they agree by now, because a conflict has returned above. Either one
    // alone is enough, and with neither the candidates stay open to both slots.
    const std::optional<SkinSlot> wanted = action.slot ? action.slot : marked;
    const SkinChanges changes = workspaceskins::changes(workspace, skin.id());
    const Message* before = messageBeforeLast(workspace, turn.conversation);
    const std::optional<SkinStickerFocus> lastFocus = before ? before->stickerFocus() : std::nullopt;

    QList<SkinSlot> candidates;
    for (const SkinSlot slot : {SkinSlot::sidebar, SkinSlot::composer}) {
        const std::optional<QString> held = changes.sticker(slot);
        // A slot is a candidate if it holds a custom sticker and contradicts neither the wanted
        // slot nor the named sticker. With 🌟 in the sidebar and 🌙 in the composer, naming 🌙 leaves
        // the composer alone.
        if (held && (!wanted || *wanted == slot) && (!action.sticker || *held == *action.sticker))
            candidates.append(slot);
    }
    std::optional<SkinSlot> target;
    // A follow-up such as "a bit more to the left" means the sticker handled last. That holds just
    // while the skin is the same and the slot still carries the same sticker; a new picture
    // overrides it.
    if (!hasImage && lastFocus && lastFocus->skin == skin.id() && candidates.contains(lastFocus->slot)
        && changes.sticker(lastFocus->slot) == lastFocus->name) {
        // A single candidate is not enough when an earlier focus exists but no longer fits and the
        // request names neither sticker nor slot. The user may mean the sticker that is gone, so
        // that case falls through to the question.
        target = lastFocus->slot;
    } else if (candidates.size() == 1 && (action.sticker || wanted || !lastFocus)) {
        target = candidates.first();
    } else if (candidates.isEmpty()) {
        outcome.reply = QStringLiteral("当前皮肤上没有找到这枚自定义贴纸，位置没有改动。");
        co_return outcome;
    } else {
        outcome.pending = pending;
        outcome.reply = QStringLiteral("你要") + verb + QStringLiteral("侧栏还是输入框的贴纸？回复「侧栏」或「输入框」即可。");
        co_return outcome;
    }
    const std::optional<QString> sticker = changes.sticker(*target);
    if (!sticker)
        throw WorkspaceError(QStringLiteral("这枚贴纸已经移除。"));
    SkinEditDecision decision;
    decision.slot = target;
    decision.sticker = sticker;
    if (removes) {
        decision.action = SkinEditDecision::Action::remove;
        outcome.reply = co_await workspaceskins::applySkinEdit(workspace, decision, skin);
        co_return outcome;
    }
    decision.action = SkinEditDecision::Action::move;
    decision.direction = action.adjustment.direction;
    decision.distance = action.adjustment.distance;
    outcome.reply = co_await workspaceskins::applySkinEdit(workspace, decision, skin);
    // Remembered for the next follow-up. A removal returns above without a focus, as there is no
    // sticker left to refer to.
    outcome.focus = SkinStickerFocus{skin.id(), *target, *sticker};
    co_return outcome;
}

}  // namespace

// The one body of both entries.
QCoro::Task<Outcome> performAction(Workspace& workspace, LocalChatAction action, QueuedTurn turn,
                                   MarkedSlot markedSlot, RunServices run, std::optional<QUuid> currentRun);

// Keep this list in step with the switch in performAction: a kind accepted here but absent there
// ends in a WorkspaceError. The MCP and project kinds count as handled even though they also need
// run services.
bool handles(const LocalChatAction& action)
{
    switch (action.kind) {
    case Kind::selectSkin:
    case Kind::placeSticker:
    case Kind::adjustSticker:
    case Kind::wallpaper:
    case Kind::skinStatus:
    case Kind::listSkins:
    case Kind::help:
    case Kind::clock:
    case Kind::modelStatus:
    case Kind::taskProgress:
    case Kind::mcpStatus:
    case Kind::mcpCheck:
    case Kind::projectOverview:
    case Kind::project:
        return true;
    default:
        return false;
    }
}

QCoro::Task<Outcome> execute(Workspace& workspace, LocalChatAction action, QueuedTurn turn, MarkedSlot markedSlot,
                             std::optional<QUuid> currentRun)
{
    // With empty services the MCP and project kinds throw the "unavailable" message; the other
    // handled kinds work as usual.
    RunServices none;
    co_return co_await performAction(workspace, std::move(action), std::move(turn), std::move(markedSlot), none,
                                     currentRun);
}

QCoro::Task<Outcome> execute(Workspace& workspace, LocalChatAction action, QueuedTurn turn, MarkedSlot markedSlot,
                             RunServices run)
{
    // Read in a statement of its own because run is moved from in the call below, and the order in
    // which arguments are evaluated is not fixed.
    const std::optional<QUuid> currentRun = run.context ? std::optional<QUuid>(run.context->runId) : std::nullopt;
    co_return co_await performAction(workspace, std::move(action), std::move(turn), std::move(markedSlot),
                                     std::move(run), currentRun);
}

QCoro::Task<Outcome> performAction(Workspace& workspace, LocalChatAction action, QueuedTurn turn,
                                   MarkedSlot markedSlot, RunServices run, std::optional<QUuid> currentRun)
{
    // Taken once before any suspension, so the edit and the focus below both name the skin that
    // was current when the command began.
    const AppSkin skin = workspaceskins::currentSkin(workspace);
    Outcome outcome;
    switch (action.kind) {
    case Kind::selectSkin:
        outcome.reply = selectSkin(workspace, action.skinName);
        break;
    case Kind::placeSticker: {
        std::optional<SkinSlot> slot = action.slot;
        if (action.marked) {
            // With a red frame the picture alone decides, and a slot from the text is dropped.
            // Without a picture or a reader for it the slot stays empty, and the reply asks for a
            // clearer request.
            slot.reset();
            if (turn.message.images() && !turn.message.images()->isEmpty() && markedSlot) {
                QPointer<Workspace> alive(&workspace);
                slot = co_await markedSlot(turn.message.images()->first());
                if (!alive)
                    throw Cancelled();
            }
        }
        if (!slot) {
            outcome.reply = unclearRedBox;
            break;
        }
        SkinEditDecision decision;
        decision.action = SkinEditDecision::Action::place;
        decision.slot = slot;
        decision.sticker = action.sticker;
        outcome.reply = co_await workspaceskins::applySkinEdit(workspace, decision, skin);
        outcome.focus = SkinStickerFocus{skin.id(), *slot, action.sticker.value_or(QString())};
        break;
    }
    case Kind::adjustSticker:
        outcome = co_await adjust(workspace, action, turn, markedSlot, skin);
        break;
    case Kind::wallpaper: {
        SkinEditDecision decision;
        decision.action = SkinEditDecision::Action::opacity;
        decision.value = action.opacity;
        outcome.reply = co_await workspaceskins::applySkinEdit(workspace, decision, skin);
        break;
    }
    case Kind::skinStatus:
        outcome.reply = QStringLiteral("当前皮肤是「") + skin.title() + QStringLiteral("」。");
        break;
    case Kind::listSkins: {
        QStringList entries;
        // The current skin is recognised by id, since two skins may share a title.
        for (const AppSkin& each : workspaceskins::availableSkins(workspace))
            entries.append(each.title() + (each.id() == skin.id() ? QStringLiteral("（当前）") : QString()));
        outcome.reply = entries.join(QStringLiteral("、"));
        break;
    }
    case Kind::help:
        outcome.reply = helpText;
        break;
    case Kind::clock:
        outcome.reply = action.clock.answer(Clock::current().now(), QTimeZone::systemTimeZone());
        break;
    case Kind::modelStatus:
        outcome.reply = localanswers::modelStatus(workspace.models().choice());
        break;
    case Kind::taskProgress: {
        const Conversation* chat = workspace.history().conversation(turn.conversation);
        // A conversation that is not in the history counts as one without messages.
        const std::optional<TaskRun> previous = TaskCheckpoint::previous(
            runrecords::turnMessages(chat ? chat->messages : QList<Message>{}), turn.conversation, currentRun,
            runrecords::taskRuns(workspace.history().runs, turn.conversation));
        outcome.reply = previous ? TaskCheckpoint::report(*previous)
                                 : QStringLiteral("当前对话的上一项任务没有可查看的工程操作记录。");
        break;
    }
    case Kind::mcpStatus:
    case Kind::mcpCheck:
    case Kind::projectOverview:
    case Kind::project:
        // Checked here because localprojectcommands dereferences these without a test of its own.
        // The MCP registry is demanded for the two MCP kinds alone, so project commands run
        // without one.
        if (!run.context || !run.allow || (!run.mcp && (action.kind == Kind::mcpStatus || action.kind == Kind::mcpCheck)))
            throw WorkspaceError(unavailable);
        outcome.reply = co_await localprojectcommands::execute(workspace, action, turn, std::move(run));
        break;
    default:
        throw WorkspaceError(unavailable);
    }
    co_return outcome;
}

}  // namespace localcommands

/*
 * Exercises skin design and role creation, both as whole turns and through the functions that save
 * their results. run() starts a turn and waits for its end, and the fake server hands out its
 * queued answers in order, so they must be enqueued before the run that uses them. A decision with
 * the action chat passes the turn on, in the end to the ordinary model answer. The direct calls
 * cover a failing save, edits to a skin and the rule for when a message counts as a sticker edit.
 */
#include "TurnScenario.h"

#include "commands/RoleCreationCompletion.h"
#include "commands/WorkspaceSkins.h"
#include "platform/UserDefaults.h"
#include "roles/WorkspaceRoles.h"
#include "skins/ChatSkinGeneration.h"
#include "turns/ChatSkinTurns.h"
#include "skins/SkinChoice.h"

#include <csignal>
#include <tuple>
#include <cstring>
#include <sys/resource.h>

using namespace turntest;

namespace {

// Wraps content as the assistant message of a plain JSON completion. The content is itself JSON
// text, so a decision is parsed out of a string within the reply.
FakeResponse decision(const QString& content)
{
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), content}};
    return FakeResponse::json(QJsonObject{
        {QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("index"), 0}, {QStringLiteral("message"), message}}}}});
}

// Has no apply field, yet the design is put on when it arrives: a missing apply counts as true.
const QString starSkin = QStringLiteral(
    R"({"action":"create","title":"星海","keywords":"星空 深蓝","primary":"#24385C","secondary":"#9583CD","motif":"cosmos","stickers":["🌙","🛰️"]})");

// Runs body while the history file may grow by a few bytes at most: the save fails with EFBIG.
template <typename Body>
auto withTinyFileLimit(Body body)
{
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the limit raises SIGXFSZ, whose default action ends the process. Once it is
    // ignored, the write returns an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit goes down. A process without privileges cannot raise a lowered hard
    // limit, so the restore would fail.
    small.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The limit holds for the whole process and only until body returns, so body has to wait for
    // its saves. It must also catch its own errors, since the restore is plain code after the
    // call.
    auto result = body();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    return result;
}

class ChatSkinTurns : public TurnScenario {
public:
    void SetUp() override
    {
        TurnScenario::SetUp();
        chatskinturns::install(*turns);
    }

    // The request text equals the visible text, as for a message typed without attachments.
    QueuedTurn turnFor(const QUuid& conversation, const QString& text)
    {
        QueuedTurn turn;
        turn.conversation = conversation;
        turn.message = Message::make(true, text);
        turn.message.extras().requestText = text;
        turn.title = text;
        return turn;
    }
    ModelChoice choice() const { return ModelChoice{connection, QStringLiteral("test-model")}; }
    // Starts the turn and waits for its run to end; the run's status.
    QString run(const QUuid& id, const QString& text)
    {
        // start() only tells whether the run began; the status is read after settle(), when it is
        // final.
        EXPECT_TRUE(async::runBlocking(turns->start(turnFor(id, text), choice())));
        EXPECT_TRUE(settle(id));
        return latestRun(id) ? latestRun(id)->status : QString();
    }
    // Empty when no skin has been chosen.
    QString skinID() { return home.defaults().string(skinchoice::key).value_or(QString()); }
    // The index counts all requests of the test, not those of the latest run.
    QJsonArray sentMessages(qsizetype index) const
    {
        return server.requests().at(index).json().value(QStringLiteral("messages")).toArray();
    }
};

TEST_F(ChatSkinTurns, ADesignedSkinIsStoredFirstAndApplied)
{
    const QUuid id = newConversation();
    server.enqueue(decision(starSkin));
    run(id, QStringLiteral("帮我生成一套星空主题皮肤"));
    ASSERT_TRUE(workspace->history().generatedSkins.has_value());
    const GeneratedSkin skin = workspace->history().generatedSkins->first();
    EXPECT_EQ(skin.title, QStringLiteral("星海"));
    // The chosen id lives in the defaults and the skin itself in history, so both have to agree
    // before currentSkin() can find it.
    EXPECT_EQ(skinID(), skin.skinID());
    EXPECT_EQ(workspaceskins::currentSkin(*workspace).id(), skin.skinID());
    EXPECT_EQ(chat(id).messages.last().text,
              QStringLiteral("已生成并换上「星海」。可在「应用皮肤 → 我生成的」中再次选择。"));
    EXPECT_EQ(chat(id).messages.last().runID, latestRun(id)->id);
    ASSERT_EQ(server.requests().size(), 1);
    // The design request carries just the prompt and the user's text, and offers no tools.
    const QJsonArray sent = sentMessages(0);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(0).toObject().value(u"content").toString(), ChatSkinGeneration::designPrompt());
    EXPECT_EQ(sent.at(1).toObject().value(u"content").toString(), QStringLiteral("帮我生成一套星空主题皮肤"));
    EXPECT_FALSE(server.requests().at(0).json().contains(QStringLiteral("tools")));
    // Compares with what was saved, since the skin must be in the stored history and not only in
    // memory.
    EXPECT_EQ(storedHistory().generatedSkins, workspace->history().generatedSkins);

    // A second design, kept but not applied, goes before the first.
    server.enqueue(decision(QStringLiteral(
        R"({"action":"create","title":"森林","primary":"#2F5D3A","secondary":"#A3C9A8","motif":"garden","apply":false})")));
    run(id, QStringLiteral("再设计一套森林主题皮肤，先保存不要应用"));
    ASSERT_EQ(workspace->history().generatedSkins->size(), 2);
    EXPECT_EQ(workspace->history().generatedSkins->at(0).title, QStringLiteral("森林"));
    EXPECT_EQ(workspace->history().generatedSkins->at(1).id, skin.id);
    EXPECT_EQ(skinID(), skin.skinID());
    EXPECT_EQ(chat(id).messages.last().text,
              QStringLiteral("已生成并保存「森林」，保留了当前外观。可在「应用皮肤 → 我生成的」中再次选择。"));
}

TEST_F(ChatSkinTurns, AnIncompleteDesignFailsAndAChatAnswerHandsTheTurnOn)
{
    const QUuid id = newConversation();
    // The secondary colour is missing, which makes the design incomplete. Keywords and stickers
    // are absent too, but the forest design above is accepted without them.
    server.enqueue(decision(QStringLiteral(R"({"action":"create","title":"星海","primary":"#24385C","motif":"cosmos"})")));
    EXPECT_NE(run(id, QStringLiteral("帮我生成一套星空主题皮肤")), QStringLiteral("已完成"));
    EXPECT_FALSE(workspace->history().generatedSkins.has_value());
    EXPECT_EQ(skinID(), QString());
    // The reason may show up in a chat message or in the run status; either one passes.
    EXPECT_TRUE(texts(id).join(QLatin1Char('\n')).contains(ChatSkinGeneration::incompleteDesign)
                || latestRun(id)->status.contains(ChatSkinGeneration::incompleteDesign))
        << texts(id).join(QLatin1Char('|')).toStdString() << latestRun(id)->status.toStdString();

    server.enqueue(decision(QStringLiteral(R"({"action":"chat"})")));
    server.enqueue(answer({QStringLiteral("护肤要点如下")}));
    run(id, QStringLiteral("怎么设计一个好看的主题"));
    EXPECT_EQ(chat(id).messages.last().text, QStringLiteral("护肤要点如下"));
    // One request for the failed design, one for the chat decision and one for the ordinary answer
    // make three.
    EXPECT_EQ(server.requests().size(), 3);
    EXPECT_FALSE(workspace->history().generatedSkins.has_value());
}

TEST_F(ChatSkinTurns, KindsRunInRankOrderWhateverRegistersFirst)
{
    // A message that is both a skin and a role candidate, with a later kind registered after them.
    QStringList order;
    TurnWorkKind batch;
    batch.rank = TurnWorkKind::Rank::batchCommand;
    batch.name = QStringLiteral("batch");
    batch.applies = [](const TurnInputs&) { return true; };
    batch.run = [&order](RunContext, TurnInputs, QString) -> QCoro::Task<bool> {
        order.append(QStringLiteral("batch"));
        // False means the turn is not handled, so the next kind in rank order gets it.
        co_return false;
    };
    // Added after the kinds that SetUp installed, so its place in the order can only come from its
    // rank.
    turns->addWorkKind(batch);
    const QUuid id = newConversation();
    server.enqueue(decision(QStringLiteral(R"({"action":"chat"})")));
    server.enqueue(decision(QStringLiteral(R"({"action":"chat"})")));
    server.enqueue(answer({QStringLiteral("好的")}));
    run(id, QStringLiteral("帮我创建一个皮肤主题助手"));
    EXPECT_EQ(order, QStringList{QStringLiteral("batch")});
    // Request 0 is the skin decision, request 1 the role decision and request 2 the ordinary
    // answer. The batch kind runs without a request of its own.
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(sentMessages(0).at(0).toObject().value(u"content").toString(), ChatSkinGeneration::designPrompt());
    // A role request has three messages where a skin design has two, which tells the two apart
    // here.
    EXPECT_EQ(sentMessages(1).size(), 3) << "role creation after the batch kind";
    EXPECT_EQ(chat(id).messages.last().text, QStringLiteral("好的"));
}

TEST_F(ChatSkinTurns, RolesAreCreatedAfterAQuestionAndAtTheEnd)
{
    const GPTProfile earlier{QUuid::createUuid(), QStringLiteral("写手"), QString(), QStringLiteral("写作"), std::nullopt};
    ASSERT_TRUE(async::runBlocking(workspaceroles::saveGPT(*workspace, earlier)));
    const QUuid id = newConversation();

    server.enqueue(decision(QStringLiteral(R"({"action":"clarify"})")));
    run(id, QStringLiteral("帮我新建一个角色"));
    EXPECT_EQ(chat(id).messages.last().text, QStringLiteral("你想让这个角色负责什么？"));
    EXPECT_EQ(chat(id).messages.last().awaitsRoleDescription, true);

    // The answer counts as a role request without a creation word.
    server.enqueue(decision(QStringLiteral(
        R"({"action":"create","name":" 周报助手 ","summary":"写周报","instructions":"  按条目整理本周进展。\n"})")));
    run(id, QStringLiteral("负责写周报"));
    ASSERT_EQ(workspace->history().gptProfiles->size(), 2);
    // New roles go to the end of the list, while new skins go to the front, so last() is the one
    // just made.
    const GPTProfile made = workspace->history().gptProfiles->last();
    // Outer spaces and the trailing line break in the reply are trimmed before the role is saved.
    EXPECT_EQ(made.name, QStringLiteral("周报助手"));
    EXPECT_EQ(made.instructions, QStringLiteral("按条目整理本周进展。"));
    const Message reply = chat(id).messages.last();
    EXPECT_EQ(reply.text, QStringLiteral("已创建「周报助手」，并保存到机器人列表。"));
    EXPECT_EQ(reply.createdRoleID(), made.id);
    EXPECT_EQ(reply.runID, latestRun(id)->id);
    // The confirmation is the app's own text, so it names no model.
    EXPECT_FALSE(reply.model.has_value());
    const QJsonArray sent = sentMessages(1);
    ASSERT_EQ(sent.size(), 3);
    // The middle message carries the earlier conversation, so the model sees the question that
    // this answer belongs to.
    EXPECT_TRUE(sent.at(1).toObject().value(u"content").toString().contains(QStringLiteral("你想让这个角色负责什么？")));

    // The same name again, in other letter case: the saved role stays.
    server.enqueue(decision(QStringLiteral(R"({"action":"create","name":"ZUDI","instructions":"别的设定"})")));
    run(id, QStringLiteral("帮我创建一个 zudi 机器人"));
    EXPECT_EQ(workspace->history().gptProfiles->size(), 2);
    EXPECT_EQ(chat(id).messages.last().text, QStringLiteral("机器人列表里已有「Zudi」，已保留它原来的设定。"));
    // The clash is with a starter role and not with one of the two saved ones, so the name check
    // covers both. The reply points to the existing role.
    EXPECT_EQ(chat(id).messages.last().createdRoleID(), GPTProfile::starterRoles().at(0).id);

    // A blank name is refused and adds no message.
    const qsizetype count = chat(id).messages.size();
    server.enqueue(decision(QStringLiteral(R"({"action":"create","name":"  ","instructions":"i"})")));
    EXPECT_NE(run(id, QStringLiteral("帮我创建一个助手")), QStringLiteral("已完成"));
    EXPECT_EQ(workspace->history().gptProfiles->size(), 2);
    // The user's own message is added at least, and none of the new ones may point to a created
    // role.
    ASSERT_GE(chat(id).messages.size(), count + 1);
    for (qsizetype i = count; i < chat(id).messages.size(); ++i)
        EXPECT_FALSE(chat(id).messages.at(i).createdRoleID().has_value())
            << chat(id).messages.at(i).text.toString().toStdString();
    EXPECT_TRUE(chat(id).messages.last().text.toString().contains(rolecreation::incompleteRole)
                || latestRun(id)->status.contains(rolecreation::incompleteRole))
        << chat(id).messages.last().text.toString().toStdString();
}

TEST_F(ChatSkinTurns, SavingADescribedRoleAndHandingChatOn)
{
    const QUuid id = newConversation();
    // Puts the earlier exchange straight into history, so no request or run precedes the turn
    // under test.
    workspace->modifyHistory([&](History& history) {
        Conversation* c = history.conversation(id);
        c->messages.append(Message::make(true, QStringLiteral("我想要一个整理会议纪要的助手")));
        c->messages.append(Message::make(false, QStringLiteral("可以这样设定：先列结论，再列待办。")));
    });
    server.enqueue(decision(QStringLiteral(R"({"action":"create","name":"纪要员","instructions":"先列结论，再列待办。"})")));
    run(id, QStringLiteral("就把它保存下来"));
    EXPECT_EQ(workspace->history().gptProfiles->last().name, QStringLiteral("纪要员"));
    // The user only says to save it, so the description has to reach the model through the earlier
    // conversation at index 1.
    const QString reference = sentMessages(0).at(1).toObject().value(u"content").toString();
    EXPECT_TRUE(reference.contains(QStringLiteral("整理会议纪要的助手")));

    server.enqueue(decision(QStringLiteral(R"({"action":"chat"})")));
    server.enqueue(answer({QStringLiteral("可以先写提示词")}));
    run(id, QStringLiteral("怎么创建一个助手？"));
    EXPECT_EQ(chat(id).messages.last().text, QStringLiteral("可以先写提示词"));
    // The single role is the one from the first half; the chat decision creates none.
    EXPECT_EQ(workspace->history().gptProfiles->size(), 1);
}

// The save fails for real while another chat's reply lands: only this call's change is taken back.
TEST_F(ChatSkinTurns, AFailedSaveTakesBackOnlyItsOwnChange)
{
    const QUuid other = newConversation(QStringLiteral("别的对话"));
    const QUuid id = newConversation();
    GeneratedSkin skin = ChatSkinGeneration::Design::fromJson(QJsonDocument::fromJson(starSkin.toUtf8()).object()).skin();
    GPTProfile role = GPTProfile::make();
    role.name = QStringLiteral("审稿人");
    role.instructions = QStringLiteral("审稿");
    // Lets the saves for the two new chats finish first, so that only the changes made under the
    // limit can fail.
    async::runBlocking(workspace->flushed());

    SkinEditDecision place;
    place.action = SkinEditDecision::Action::place;
    place.slot = SkinSlot::sidebar;
    place.sticker = QStringLiteral("🌙");

    const auto [skinError, roleError, editError] = withTinyFileLimit([&] {
        QString skinFailure, roleFailure, editFailure;
        // QCoro tasks start running at the call. The edit, the skin, the role and both replies
        // therefore change history before the first wait, and the rollbacks have to work on
        // interleaved changes.
        QCoro::Task<QString> edit = workspaceskins::applySkinEdit(*workspace, place, AppSkin::classic());
        QCoro::Task<> store = workspaceskins::storeGeneratedSkin(*workspace, skin);
        workspace->appendOutsideRun(Message::make(false, QStringLiteral("晚到的回复")), other);
        QCoro::Task<QString> finish = rolecreation::finishRoleCreation(*workspace, role, id, std::nullopt);
        workspace->appendOutsideRun(Message::make(false, QStringLiteral("又一条回复")), other);
        // Each task is awaited under its own catch, so one failure does not keep the others from
        // finishing while the limit still holds.
        try {
            async::runBlocking(std::move(store));
        } catch (const UserFacingError& error) {
            skinFailure = error.message();
        }
        try {
            async::runBlocking(std::move(finish));
        } catch (const UserFacingError& error) {
            roleFailure = error.message();
        }
        try {
            async::runBlocking(std::move(edit));
        } catch (const UserFacingError& error) {
            editFailure = error.message();
        }
        return std::tuple{skinFailure, roleFailure, editFailure};
    });
    EXPECT_EQ(editError, workspaceskins::editNotSaved);
    EXPECT_FALSE(workspace->history().skinChanges.has_value());
    EXPECT_EQ(skinError, ChatSkinGeneration::saveFailed);
    EXPECT_EQ(roleError, rolecreation::saveFailed);
    ASSERT_TRUE(workspace->notice().has_value());
    // The system's own text for EFBIG shows that the save failed because of the file limit and not
    // for some other reason.
    EXPECT_TRUE(workspace->notice()->contains(QString::fromLocal8Bit(std::strerror(EFBIG))));
    // Rolling back restores the absent value, not an empty list.
    EXPECT_FALSE(workspace->history().generatedSkins.has_value());
    EXPECT_FALSE(workspace->history().gptProfiles.has_value());
    EXPECT_TRUE(chat(id).messages.isEmpty());
    // Both replies survive. Putting back a copy of the whole history taken before the changes
    // would have lost them.
    EXPECT_EQ(texts(other), (QStringList{QStringLiteral("晚到的回复"), QStringLiteral("又一条回复")}));
    // The failed edit, skin and role leave the stored choice empty, so no skin was put on along
    // the way.
    EXPECT_EQ(skinID(), QString());
}

TEST_F(ChatSkinTurns, EditsKeepTheirEntryAndTheFocusMustStillHold)
{
    EXPECT_EQ(workspaceskins::currentSkin(*workspace).id(), QStringLiteral("classic"));
    // A well-formed id that matches no generated skin falls back to classic instead of failing.
    home.defaults().setValue(skinchoice::key, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(workspaceskins::currentSkin(*workspace).id(), QStringLiteral("classic")) << "a removed generated skin";

    SkinEditDecision place;
    place.action = SkinEditDecision::Action::place;
    place.slot = SkinSlot::sidebar;
    place.sticker = QStringLiteral("🌙");
    EXPECT_EQ(async::runBlocking(workspaceskins::applySkinEdit(*workspace, place, AppSkin::classic())),
              QStringLiteral("已在「经典」的侧栏顶部放上🌙，其他位置保持原样。"));
    ASSERT_TRUE(workspace->history().skinChanges.has_value());
    EXPECT_EQ(workspace->history().skinChanges->size(), 1);
    EXPECT_EQ(storedHistory().skinChanges, workspace->history().skinChanges);

    // A refused decision stores nothing.
    SkinEditDecision opacity;
    opacity.action = SkinEditDecision::Action::opacity;
    opacity.value = 0.5;
    EXPECT_THROW(async::runBlocking(workspaceskins::applySkinEdit(*workspace, opacity, AppSkin::classic())),
                 WorkspaceError);
    // The entry for classic exists because of the sticker placed above, so this looks at the
    // opacity inside it and not at the entry's presence.
    EXPECT_FALSE(workspace->history().skinChanges->value(QStringLiteral("classic")).wallpaperOpacity.has_value());

    Message prior = Message::make(false, QStringLiteral("好了"));
    // The text says to move it and names no sticker, so only the focus on the previous reply can
    // turn it into an edit.
    const QString moveIt = QStringLiteral("把它往右挪");
    // The moon placed above is still in the classic sidebar. A focus counts only while it matches
    // that: the star fails on the sticker, sage on the skin.
    const struct {
        const char* name;
        std::optional<SkinStickerFocus> focus;
        ChatSkinEdit::Scope scope;
    } rows[] = {
        {"the focus holds", SkinStickerFocus{QStringLiteral("classic"), SkinSlot::sidebar, QStringLiteral("🌙")},
         ChatSkinEdit::Scope::stickerEdit},
        {"another sticker now", SkinStickerFocus{QStringLiteral("classic"), SkinSlot::sidebar, QStringLiteral("⭐")},
         ChatSkinEdit::Scope::conversation},
        {"another skin", SkinStickerFocus{QStringLiteral("sage"), SkinSlot::sidebar, QStringLiteral("🌙")},
         ChatSkinEdit::Scope::conversation},
        {"no focus", std::nullopt, ChatSkinEdit::Scope::conversation},
    };
    for (const auto& row : rows) {
        prior.extras().stickerFocus = row.focus;
        EXPECT_EQ(workspaceskins::skinEditScope(*workspace, moveIt, &prior), row.scope) << row.name;
    }
    // Without a previous reply there is no focus to read, so the message is ordinary conversation.
    EXPECT_EQ(workspaceskins::skinEditScope(*workspace, moveIt, nullptr), ChatSkinEdit::Scope::conversation);
}

}  // namespace

/*
 * Checks the turns that the app answers itself, without asking the model. Questions about the
 * clock, the model or identity and roll calls are answered directly and leave no run, while help,
 * skin and sticker commands go through a run that has to settle first. Tests either submit a
 * QueuedTurn from turnFor() to turns->start() and read the conversation, or call localanswers and
 * the classifier themselves. History and skin changes live in the workspace and carry over from
 * one command to the next, so the longer tests depend on the order of their steps.
 */
#include "MarkedScreenshot.h"
#include "TurnScenario.h"

#include "commands/LocalAnswers.h"
#include "commands/LocalCommands.h"
#include "commands/ReplyLikes.h"
#include "commands/WorkspaceSkins.h"
#include "skins/MarkedSlot.h"
#include "skins/ThemedSkin.h"
#include "commands/ProductIdentity.h"
#include "turns/CommandTurns.h"

using namespace turntest;

namespace {

class CommandTurns : public TurnScenario {
public:
    void SetUp() override
    {
        // The base provides turns, on which the command handlers are then installed.
        TurnScenario::SetUp();
        commandturns::install(*turns);
    }

    // Sets the shown text and the request text to the same words, as for an unedited message.
    // Tests that need them to differ change one afterwards. Nothing is classified here, so command
    // and addressedRoles stay unset.
    QueuedTurn turnFor(const QUuid& conversation, const QString& text)
    {
        QueuedTurn turn;
        turn.conversation = conversation;
        turn.message = Message::make(true, text);
        turn.message.extras().requestText = text;
        turn.title = text;
        return turn;
    }
    // Names the fixture's own connection, the one whose name the reply about the current model
    // quotes.
    ModelChoice choice() const { return ModelChoice{connection, QStringLiteral("test-model")}; }
};

TEST_F(CommandTurns, AnswersClockModelAndIdentityWithoutARun)
{
    struct Row {
        QString text;
        bool withChoice;
        QString expectedStart;  // of the reply
    };
    // The clock replies are compared by their start, as the rest depends on the time of the run. A
    // row without a choice shows that no model is needed, and for the model question that the
    // answer says so.
    const QList<Row> rows{
        {QStringLiteral("现在几点了？"), true, QStringLiteral("现在是 ")},
        {QStringLiteral("what day is it"), false, QStringLiteral("Today is ")},
        {QStringLiteral("当前模型"), true, QStringLiteral("当前模型是 test-model，使用「") + connection.name + QStringLiteral("」连接。")},
        {QStringLiteral("查看当前模型"), false, QStringLiteral("当前没有选择模型。")},
        {QStringLiteral("你是谁"), true, QStringLiteral("嗨，我是 Tamsel")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        // A new conversation per row, so that exactly two messages are expected: the question and
        // its answer.
        const QUuid id = newConversation();
        const std::optional<ModelChoice> picked = row.withChoice ? std::optional(choice()) : std::nullopt;
        ASSERT_TRUE(async::runBlocking(turns->start(turnFor(id, row.text), picked)));
        const QList<Message>& messages = chat(id).messages;
        ASSERT_EQ(messages.size(), 2);
        EXPECT_TRUE(messages[1].text.toString().startsWith(row.expectedStart)) << messages[1].text.toString().toStdString();
        // The reply carries the local responder in place of a model name, even when a model was
        // chosen.
        EXPECT_EQ(messages[1].model, localanswers::responder);
        EXPECT_FALSE(messages[1].fromUser);
        // No run is recorded at all, in contrast to the local commands further down.
        EXPECT_EQ(latestRun(id), nullptr);
        EXPECT_EQ(server.requests().size(), 0);
    }
    // The saved history holds the answer too.
    EXPECT_EQ(storedHistory().conversations.first().messages.size(), 2);
}

TEST_F(CommandTurns, NoAnswerForBatchCommandsOrEditedRequests)
{
    const QUuid id = newConversation();
    QueuedTurn command = turnFor(id, QStringLiteral("当前模型"));
    // With a command set the turn is no plain question, so the same words that are answered
    // elsewhere give nothing here.
    command.command = QStringLiteral("当前模型");
    EXPECT_FALSE(localanswers::localAction(*workspace, command));
    QueuedTurn withCommand = turnFor(id, QStringLiteral("你是谁"));
    withCommand.command = QStringLiteral("ls");
    EXPECT_FALSE(localanswers::identityReply(*workspace, withCommand));
    QueuedTurn edited = turnFor(id, QStringLiteral("现在几点了"));
    // The shown text is still the bare question, but the request now also holds an attached text,
    // and answering the clock alone would drop that.
    edited.message.extras().requestText = QStringLiteral("现在几点了\n\n附加文本「a.txt」");
    EXPECT_FALSE(localanswers::localAction(*workspace, edited));
    // The identity question is read from the request text.
    QueuedTurn identity = turnFor(id, QStringLiteral("shown"));
    // The reverse case: the shown text asks nothing, and the answer comes from the request text
    // alone.
    identity.message.extras().requestText = QStringLiteral("你是谁开发的");
    EXPECT_EQ(localanswers::identityReply(*workspace, identity),
              QStringLiteral("我是「") + productidentity::developer + QStringLiteral("」开发的呀。"));
}

TEST_F(CommandTurns, IdentityInAGroupIsNoneAndARollCallGetsOneReceiptPerMember)
{
    const QUuid id = newConversation(QStringLiteral("群聊"));
    const GPTProfile a{QUuid::createUuid(), QStringLiteral("甲"), {}, {}, {}};
    const GPTProfile b{QUuid::createUuid(), QStringLiteral("乙"), {}, {}, {}};
    workspace->modifyHistory([&](History& history) {
        // Two members turn the conversation into a group; their order here is the order of the
        // receipts below.
        history.conversation(id)->groupMembers = QList<GPTProfile>{a, b};
    });
    // In a group the question does not say which member is meant, and no reply is given for the
    // assistant.
    EXPECT_FALSE(localanswers::identityReply(*workspace, turnFor(id, QStringLiteral("你是谁"))));

    ASSERT_TRUE(async::runBlocking(turns->start(turnFor(id, QStringLiteral("大家回复1")), choice())));
    const QList<Message>& messages = chat(id).messages;
    // The request plus one receipt for each of the two members, each with its member's id as
    // speaker.
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[1].speakerID(), a.id);
    EXPECT_EQ(messages[2].speakerID(), b.id);
    EXPECT_EQ(latestRun(id), nullptr);
    EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(CommandTurns, AnAddressedRoleAnswersAsItselfOnlyAfterItsAddress)
{
    const QUuid id = newConversation();
    GPTProfile role{QUuid::createUuid(), QStringLiteral("Writer"), {}, {}, {}};
    // The role is stored in the workspace too, not just passed as addressed.
    workspace->modifyHistory([&](History& history) { history.gptProfiles = QList<GPTProfile>{role}; });
    const QList<GPTProfile> addressed{role};
    // The full-width sign and the lower-case name both match the role Writer, and the reply uses
    // the name as the role spells it.
    EXPECT_EQ(localanswers::identityResponse(*workspace, QStringLiteral("＠writer，你是谁？"), std::nullopt, addressed),
              QStringLiteral("你好，我是Writer。"));
    // Without the sign the name is no address, even though the role is in the addressed list.
    EXPECT_FALSE(localanswers::identityResponse(*workspace, QStringLiteral("writer，你是谁？"), std::nullopt, addressed));
    // Two addressed roles leave no single speaker, so there is no reply.
    EXPECT_FALSE(localanswers::identityResponse(*workspace, QStringLiteral("@Writer 你是谁"), std::nullopt,
                                                QList<GPTProfile>{role, role}));

    QueuedTurn turn = turnFor(id, QStringLiteral("@Writer 你叫什么"));
    // Set by hand, because turnFor() does not look for mentions in the text.
    turn.addressedRoles = addressed;
    ASSERT_TRUE(async::runBlocking(turns->start(turn, choice())));
    const Message& reply = chat(id).messages.last();
    EXPECT_EQ(reply.text, QStringLiteral("你好，我是Writer。"));
    // The reply is attributed to the role by name and by id, not just worded as if it came from
    // it.
    EXPECT_EQ(reply.speaker(), role.name);
    EXPECT_EQ(reply.speakerID(), role.id);
}

TEST_F(CommandTurns, ClassifierCarriesTheLocalActionAndIdentity)
{
    const QUuid id = newConversation();
    TurnText text;
    text.text = QStringLiteral("把背景透明度调到30%");
    // A pointer into the history, reused for the three texts; it stays valid because classifying
    // changes no conversation.
    text.conversation = &chat(id);
    const TurnClassification local = turns->classifier().classify(text, false);
    ASSERT_TRUE(local.localAction);
    EXPECT_TRUE(local.local);
    // The action is an object whose kind names the command; this one concerns the background
    // picture.
    EXPECT_EQ(local.localAction->value(QStringLiteral("kind")).toString(), QStringLiteral("wallpaper"));

    text.text = QStringLiteral("构建当前项目");
    const TurnClassification build = turns->classifier().classify(text, false);
    ASSERT_TRUE(build.localAction);
    EXPECT_EQ(build.localAction->value(QStringLiteral("kind")).toString(), QStringLiteral("project"));

    text.text = QStringLiteral("你好");
    // A greeting goes through the identity reply as well, here with its full wording.
    EXPECT_EQ(turns->classifier().classify(text, false).identityReply, QStringLiteral("你好，有什么我可以帮你？"));
}

}  // namespace

namespace {

class LocalCommandTurns : public CommandTurns {
public:
    // Starts a typed turn and waits for its run; the local reply text.
    QString run(const QUuid& id, const QString& text)
    {
        // EXPECT, since ASSERT needs a function that returns nothing. These commands have a run,
        // so settle() has to follow start() before the last message can be read as the reply.
        EXPECT_TRUE(async::runBlocking(turns->start(turnFor(id, text), choice())));
        EXPECT_TRUE(settle(id));
        return chat(id).messages.last().text;
    }
};

TEST_F(LocalCommandTurns, AppearanceAndHelpCommandsRunWithoutAModel)
{
    const QUuid id = newConversation();
    EXPECT_EQ(run(id, QStringLiteral("本机能做什么")), localcommands::helpText);
    EXPECT_EQ(chat(id).messages.last().model, localanswers::responder);
    // Unlike the clock answers, a local command leaves a run behind.
    ASSERT_NE(latestRun(id), nullptr);

    // The progress question does not count its own run as the previous task.
    EXPECT_EQ(run(id, QStringLiteral("上次做到哪了")), QStringLiteral("当前对话的上一项任务没有可查看的工程操作记录。"));
    // The following steps build on this change: the current skin and the mark in the list both
    // refer to it.
    EXPECT_EQ(run(id, QStringLiteral("换成青瓷")), QStringLiteral("已换上「青瓷」。"));
    EXPECT_EQ(workspaceskins::currentSkin(*workspace).id(), QStringLiteral("sage"));
    EXPECT_EQ(run(id, QStringLiteral("当前皮肤")), QStringLiteral("当前皮肤是「青瓷」。"));
    EXPECT_TRUE(run(id, QStringLiteral("列出皮肤")).startsWith(QStringLiteral("经典、青瓷（当前）、")));
    EXPECT_TRUE(run(id, QStringLiteral("切换到不存在皮肤")).startsWith(QStringLiteral("没有找到名为「不存在皮肤」的皮肤")));

    // A plain skin has no background picture: the run fails and nothing is stored.
    run(id, QStringLiteral("把背景透明度调到30%"));
    EXPECT_FALSE(workspaceskins::changes(*workspace, QStringLiteral("sage")).wallpaperOpacity);
    // Moves to a skin that does have a background picture, so the command that just failed can now
    // succeed.
    run(id, QStringLiteral("换成") + themedskin::title);
    EXPECT_EQ(run(id, QStringLiteral("把背景透明度调到30%")),
              QStringLiteral("已将「") + themedskin::title + QStringLiteral("」的背景图不透明度调为 70%。"));
    // The command speaks of transparency and the store of opacity: 30% transparent is 1 - 0.3 =
    // 0.7. The comparison allows for rounding of the fraction.
    EXPECT_NEAR(*workspaceskins::changes(*workspace, themedskin::id).wallpaperOpacity, 0.7, 1e-9);
    EXPECT_EQ(server.requests().size(), 0);
}

// A sticker placed "in the red frame" of the attached screenshot goes where
// the frame points; the picture is decoded off the main thread.
TEST_F(LocalCommandTurns, AStickerGoesWhereTheRedFrameOfThePicturePoints)
{
    struct Row {
        const char* name;
        std::optional<QRect> frame;
        std::optional<QString> sidebar, composer;  // the stickers after the turn
    };
    // The text is the same for each row, so only the frame decides the slot. An empty optional
    // stands for a slot without a sticker, and without a frame both stay empty.
    const Row rows[] = {
        {"framed composer", composerFrame, std::nullopt, QStringLiteral("🌟")},
        {"framed sidebar", sidebarFrame, QStringLiteral("🌟"), std::nullopt},
        {"no frame", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Removes the sticker of the previous row, which would otherwise still be in its slot.
        workspace->modifyHistory([](History& history) { history.skinChanges.reset(); });
        const QUuid id = newConversation();
        QueuedTurn turn = turnFor(id, QStringLiteral("在当前皮肤红框里加一个🌟"));
        turn.message.extras().images = QList<ChatImageReference>{markedScreenshot(*workspace, row.frame)};
        // The counters keep counting across rows, so each row compares with the values from just
        // before its turn.
        const int decodes = markedslot::decodes();
        const int onMain = markedslot::mainThreadDecodes();
        ASSERT_TRUE(async::runBlocking(turns->start(turn, choice())));
        ASSERT_TRUE(settle(id));
        // Exactly one decode, also for the picture without a frame, as it has to be read before
        // that is known.
        EXPECT_EQ(markedslot::decodes(), decodes + 1);
        EXPECT_EQ(markedslot::mainThreadDecodes(), onMain) << "the picture was decoded on the main thread";
        const SkinChanges changes = workspaceskins::changes(*workspace, QStringLiteral("classic"));
        EXPECT_EQ(changes.sidebar, row.sidebar);
        EXPECT_EQ(changes.composer, row.composer);
        // Without a frame the command says that the place is unclear and does not pick a slot
        // itself.
        if (!row.frame)
            EXPECT_EQ(chat(id).messages.last().text, localcommands::unclearRedBox);
        EXPECT_EQ(server.requests().size(), 0);
    }
}

TEST_F(LocalCommandTurns, AStickerPlacedThenMovedKeepsTheFocus)
{
    const QUuid id = newConversation();
    run(id, QStringLiteral("在当前皮肤侧栏加一个🐳"));
    EXPECT_EQ(workspaceskins::changes(*workspace, QStringLiteral("classic")).sidebar, QStringLiteral("🐳"));
    // The reply remembers which sticker it dealt with; the next command names none and depends on
    // this.
    ASSERT_TRUE(chat(id).messages.last().stickerFocus());

    run(id, QStringLiteral("往左挪"));
    const SkinChanges moved = workspaceskins::changes(*workspace, QStringLiteral("classic"));
    ASSERT_TRUE(moved.sidebarOffset);
    // One step to the left is -8, and the reply to the move keeps the focus on the same sticker.
    EXPECT_EQ(moved.sidebarOffset->x, -8);
    const Message& reply = chat(id).messages.last();
    ASSERT_TRUE(reply.stickerFocus());
    EXPECT_EQ(reply.stickerFocus()->slot, SkinSlot::sidebar);
    EXPECT_EQ(reply.stickerFocus()->name, QStringLiteral("🐳"));

    // With both slots filled and a removal naming neither, it asks which one and waits for the answer.
    run(id, QStringLiteral("在当前皮肤输入框加一个🌙"));
    run(id, QStringLiteral("把红框里的它往右移一点"));
    // The move waits in the message that asks the question, so the next text can be taken as the
    // answer to it.
    EXPECT_TRUE(chat(id).messages.last().pendingStickerEdit());
    EXPECT_EQ(chat(id).messages.last().text, QStringLiteral("没有看清红框。你想移动侧栏还是输入框的贴纸？位置还没改。"));
    run(id, QStringLiteral("侧栏"));
    // The answer names just the slot, and the waiting step of 8 to the right is applied to it: -8
    // + 8 = 0.
    EXPECT_EQ(workspaceskins::changes(*workspace, QStringLiteral("classic")).sidebarOffset->x, 0);
}

}  // namespace

namespace {

TEST_F(CommandTurns, ALikeFlipsOnlyRepliesOfTheShownChat)
{
    // Created first, so that the second conversation is the shown one when the likes are toggled.
    const QUuid other = newConversation(QStringLiteral("别处"));
    const Message elsewhere = Message::make(false, QStringLiteral("别处的回复"));
    const QUuid id = newConversation();
    const Message asked = Message::make(true, QStringLiteral("问题"));
    const Message answer = Message::make(false, QStringLiteral("回答"));
    workspace->modifyHistory([&](History& history) {
        // The messages were made beforehand and are copied in with their ids, by which toggle()
        // finds them.
        history.conversation(id)->messages = {asked, answer};
        history.conversation(other)->messages = {elsewhere};
    });
    EXPECT_TRUE(replylikes::toggle(*workspace, answer.id));
    // The mark has three states: absent at first, then true, then false on the second toggle.
    EXPECT_EQ(chat(id).messages[1].liked, true);
    EXPECT_TRUE(replylikes::toggle(*workspace, answer.id));
    EXPECT_EQ(chat(id).messages[1].liked, false);  // explicit false, not absent

    // A question by the user and a reply in another chat are both refused, and their marks stay
    // absent and do not become false.
    EXPECT_FALSE(replylikes::toggle(*workspace, asked.id));
    EXPECT_FALSE(chat(id).messages[0].liked.has_value());
    EXPECT_FALSE(replylikes::toggle(*workspace, elsewhere.id));
    EXPECT_FALSE(chat(other).messages[0].liked.has_value());
}

}  // namespace

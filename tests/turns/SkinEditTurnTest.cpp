#include "MarkedScreenshot.h"
#include "TurnScenario.h"

#include "commands/LocalAnswers.h"
#include "commands/SkinEditTurn.h"
#include "commands/WorkspaceSkins.h"
#include "skins/MarkedSlot.h"
#include "store/RunStatus.h"
#include "turns/ChatSkinTurns.h"

using namespace turntest;

namespace {

FakeResponse decision(const QString& content)
{
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), content}};
    return FakeResponse::json(QJsonObject{
        {QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("index"), 0}, {QStringLiteral("message"), message}}}}});
}

const QString star = QStringLiteral("🌟");

class SkinEditTurn : public TurnScenario {
public:
    void SetUp() override
    {
        TurnScenario::SetUp();
        // The skin kinds alone: local commands would take some of these texts first.
        chatskinturns::install(*turns);
    }

    QString run(const QUuid& id, const QString& text)
    {
        QueuedTurn turn;
        turn.conversation = id;
        turn.message = Message::make(true, text);
        turn.message.extras().requestText = text;
        turn.title = text;
        EXPECT_TRUE(async::runBlocking(turns->start(turn, ModelChoice{connection, QStringLiteral("test-model")})));
        EXPECT_TRUE(settle(id));
        return latestRun(id) ? latestRun(id)->status : QString();
    }
    void placeInSidebar(const QString& sticker)
    {
        workspace->modifyHistory([&](History& history) {
            SkinChanges changes;
            changes.sidebar = sticker;
            history.skinChanges = QMap<QString, SkinChanges>{{QStringLiteral("classic"), changes}};
        });
    }
    SkinChanges classic() const { return workspaceskins::changes(*workspace, QStringLiteral("classic")); }
    // The context line the model got with request index.
    QString sentContext(qsizetype index) const
    {
        const QJsonArray sent = server.requests().at(index).json().value(QStringLiteral("messages")).toArray();
        QString all;
        for (const QJsonValue& message : sent)
            all += message.toObject().value(u"content").toString() + QLatin1Char('\n');
        return all;
    }
};

// The model decides a move without a distance: the sidebar sticker moves 8
// points to the left and the reply keeps it in focus for the next request.
TEST_F(SkinEditTurn, AMoveWithoutDistanceGoesEightPointsAndKeepsTheFocus)
{
    placeInSidebar(star);
    const QUuid id = newConversation();
    server.enqueue(decision(QStringLiteral(R"({"action":"move","direction":"left"})")));
    EXPECT_EQ(run(id, QStringLiteral("帮我把侧栏的贴纸往左挪一点")), runstatus::completed);
    ASSERT_EQ(server.requests().size(), 1) << "the model decided";
    EXPECT_TRUE(sentContext(0).contains(
        QStringLiteral("当前皮肤：经典。侧栏自定义贴纸：🌟，输入框自定义贴纸：无，背景不透明度：0.4。")))
        << sentContext(0).toStdString();
    EXPECT_EQ(classic().sidebarOffset, (StickerOffset{-8, 0}));
    EXPECT_EQ(classic().sidebar, star);
    const Message& reply = chat(id).messages.last();
    EXPECT_FALSE(reply.fromUser);
    EXPECT_EQ(reply.model, localanswers::responder);
    EXPECT_EQ(reply.stickerFocus(), (SkinStickerFocus{QStringLiteral("classic"), SkinSlot::sidebar, star}));
    EXPECT_FALSE(reply.skinEditQuestion().has_value());
    EXPECT_EQ(storedHistory().skinChanges, workspace->history().skinChanges);
}

// A skin switch while the model thinks applies nothing.
TEST_F(SkinEditTurn, ASkinSwitchMeanwhileAppliesNothing)
{
    placeInSidebar(star);
    const QUuid id = newConversation();
    server.enqueue(decision(QStringLiteral(R"({"action":"move","direction":"left","distance":20})")));
    QObject::connect(&server, &FakeModelServer::requestReceived, workspace.get(),
                     [this] { workspaceskins::selectSkin(*workspace, QStringLiteral("sage")); });
    EXPECT_EQ(run(id, QStringLiteral("帮我把侧栏的贴纸往左挪一点")), runstatus::failed);
    EXPECT_TRUE(texts(id).join(QLatin1Char('\n')).contains(skineditturn::skinChanged)
                || latestRun(id)->status.contains(skineditturn::skinChanged)
                || latestRun(id)->steps.join(QLatin1Char('\n')).contains(skineditturn::skinChanged))
        << texts(id).join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(classic().sidebarOffset.has_value());
    EXPECT_FALSE(workspaceskins::changes(*workspace, QStringLiteral("sage")).sidebarOffset.has_value());
}

// A red box without a marked picture asks for the place and keeps the
// request open; the answer "侧栏" places the sticker of the first request there.
TEST_F(SkinEditTurn, AnUnreadableRedBoxAsksAndTheSlotAnswerApplies)
{
    const QUuid id = newConversation();
    const QString first = QStringLiteral("帮我在红框那里放一个🌟贴纸");
    server.enqueue(decision(QStringLiteral(R"({"action":"place","sticker":"🌟"})")));
    EXPECT_EQ(run(id, first), runstatus::completed);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(sentContext(0).contains(QStringLiteral("没有识别到可用的红框位置。")));
    const Message asked = chat(id).messages.last();
    EXPECT_EQ(asked.text, skineditturn::redBoxUnclear);
    EXPECT_EQ(asked.skinEditQuestion(), first);
    EXPECT_EQ(asked.skinEditSkinID(), QStringLiteral("classic"));
    EXPECT_FALSE(classic().sidebar.has_value());

    // The model's own slot is not taken: the answer names the place.
    server.enqueue(decision(QStringLiteral(R"({"action":"place","sticker":"🌟","slot":"composer"})")));
    EXPECT_EQ(run(id, QStringLiteral("侧栏")), runstatus::completed);
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(sentContext(1).contains(QStringLiteral("上次未完成的修改：") + first + QStringLiteral("。")))
        << sentContext(1).toStdString();
    EXPECT_EQ(classic().sidebar, star);
    EXPECT_FALSE(classic().composer.has_value());
    const Message& applied = chat(id).messages.last();
    EXPECT_EQ(applied.model, localanswers::responder);
    EXPECT_EQ(applied.stickerFocus(), (SkinStickerFocus{QStringLiteral("classic"), SkinSlot::sidebar, star}));
    EXPECT_FALSE(applied.skinEditQuestion().has_value());
}

// Replies that ask or refuse leave the skin as it was.
TEST_F(SkinEditTurn, RefusalsAndQuestionsChangeNothing)
{
    struct Case {
        const char* name;
        QString text;
        QString answer;
        QString reply;
        bool keepsQuestion;
    };
    const QList<Case> cases{
        {"two_places", QStringLiteral("帮我在侧栏和输入框都放一个🌟贴纸"), QStringLiteral(R"({"action":"place","sticker":"🌟"})"),
         skineditturn::severalNamed, false},
        {"no_place", QStringLiteral("帮我放一个🌟贴纸"), QStringLiteral(R"({"action":"place","sticker":"🌟"})"),
         skineditturn::whereToPlace, true},
        {"clarify", QStringLiteral("帮我放一个贴纸"), QStringLiteral(R"({"action":"clarify"})"),
         skineditturn::defaultQuestion, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QUuid id = newConversation();
        server.enqueue(decision(c.answer));
        EXPECT_EQ(run(id, c.text), runstatus::completed);
        const Message& reply = chat(id).messages.last();
        EXPECT_EQ(reply.text, c.reply);
        EXPECT_EQ(reply.skinEditQuestion().has_value(), c.keepsQuestion);
        EXPECT_EQ(classic(), SkinChanges{});
    }
}

// The red frame of the attached screenshot names the place for the model
// and places the sticker there, the picture decoded off the main thread.
TEST_F(SkinEditTurn, TheRedFrameOfThePictureNamesThePlace)
{
    const QUuid id = newConversation();
    QueuedTurn turn;
    turn.conversation = id;
    turn.message = Message::make(true, QStringLiteral("帮我在红框那里放一个🌟贴纸"));
    turn.message.extras().requestText = turn.message.text.toString();
    turn.message.extras().images = QList<ChatImageReference>{markedScreenshot(*workspace, composerFrame)};
    turn.title = turn.message.text.toString();
    server.enqueue(decision(QStringLiteral(R"({"action":"place","sticker":"🌟"})")));
    const int onMain = markedslot::mainThreadDecodes();
    const int decodes = markedslot::decodes();
    EXPECT_TRUE(async::runBlocking(turns->start(turn, ModelChoice{connection, QStringLiteral("test-model")})));
    EXPECT_TRUE(settle(id));
    EXPECT_EQ(markedslot::decodes(), decodes + 1);
    EXPECT_EQ(markedslot::mainThreadDecodes(), onMain) << "the picture was decoded on the main thread";
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(sentContext(0).contains(QStringLiteral("已从附件识别红框所在位置：composer。"))) << sentContext(0).toStdString();
    EXPECT_EQ(classic().composer, star);
    EXPECT_FALSE(classic().sidebar.has_value());
}

}  // namespace

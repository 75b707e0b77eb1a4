/*
 * Checks how roles appear across the chat window: on transcript rows, in the header, in the
 * progress of a run, in the composer's model control and in its mention list. Every test starts
 * from the same seeded history and changes the workspace or the composer before calling refresh(),
 * which brings the widgets up to date. Model tests save connections and role preferences first,
 * then compare the model the workspace resolves with the text on the control. Mention tests send
 * key events one character at a time, so the editor sees text arriving as it does from a keyboard.
 */
#include "../chat/ChatWindowFixture.h"

#include "base/Async.h"
#include "provider/Connections.h"
#include "roles/WorkspaceRoles.h"
#include "store/ConversationActions.h"
#include "provider/ModelSelection.h"
#include "ui/chat/RunProgressBlock.h"
#include "ui/composer/MentionList.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/ComposerButton.h"
#include "ui/roles/RoleAvatar.h"
#include "ui/roles/RoleNameLabel.h"
#include "ui/window/WorkspaceHeader.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

GPTProfile role(const QString& name, const QString& summary = QString())
{
    return GPTProfile{QUuid::createUuid(), name, summary, QStringLiteral("设定"), std::nullopt};
}

// A one-role chat whose role speaks a reply and created another role; both
// roles hold portraits.
class RolesInChatTest : public chattest::ChatWindowFixture {
protected:
    // Needs a first conversation with at least two messages already in the history. It makes that
    // chat belong to writer and adds three cases for the rows: a listed speaker, a message that
    // created a role, and a speaker nobody in the list matches.
    void seed(History& history) override
    {
        writer = role(QStringLiteral("文案助手"), QStringLiteral("写宣传文案"));
        created = role(QStringLiteral("审稿人"), QStringLiteral("挑错别字"));
        history.gptProfiles = QList<GPTProfile>{writer, created};
        RolePortraits portraits;
        // Portraits are fixed at 1 and 2, so a test can tell from the number which role an avatar
        // was given.
        portraits.insert(writer.id, RolePortrait::number(1));
        portraits.insert(created.id, RolePortrait::number(2));
        history.rolePortraits = portraits;
        Conversation& shown = history.conversations[0];
        shown.assistantProfile = writer;
        // A reference into the message list, so it must not be used after the appends below, which
        // may move the list's storage.
        Message& reply = shown.messages[1];
        reply.extras().speaker = writer.name;
        reply.extras().speakerID = writer.id;
        Message made = uitest::message(false, QStringLiteral("已经建好了。"));
        made.extras().createdRoleID = created.id;
        shown.messages.append(made);
        Message stranger = uitest::message(false, QStringLiteral("我不在列表里。"));
        stranger.extras().speaker = QStringLiteral("过客");
        // A fresh id matches no listed role, which forces the row to fall back to the plain name.
        stranger.extras().speakerID = QUuid::createUuid();
        shown.messages.append(stranger);
        // Copied after all the edits, so chat equals the conversation that goes into the history.
        chat = shown;
    }

    // Each call makes a new id, so two connections with the same name and address remain distinct
    // to preferences and choices.
    APIConnection connection(const QStringList& models)
    {
        APIConnection made;
        made.id = QUuid::createUuid();
        made.name = QStringLiteral("local");
        made.baseURL = QStringLiteral("http://127.0.0.1:9/v1");
        made.models = models;
        return made;
    }

    GPTProfile writer;
    GPTProfile created;
};

TEST_F(RolesInChatTest, RowsShowTheSpeakerAndTheCreatedRoleWithTheirPortraits)
{
    QList<RoleNameLabel*> speakers;
    QList<QLabel*> plainSpeakers;
    // Both kinds of speaker label share one object name, and the cast tells them apart: a
    // RoleNameLabel has an avatar, a plain QLabel has just text. The message that created a role
    // has no speaker and adds to neither list.
    for (QWidget* widget : transcript()->findChildren<QWidget*>(QStringLiteral("SpeakerLabel"))) {
        if (auto* named = qobject_cast<RoleNameLabel*>(widget))
            speakers.append(named);
        else if (auto* plain = qobject_cast<QLabel*>(widget))
            plainSpeakers.append(plain);
    }
    ASSERT_EQ(speakers.size(), 1);
    EXPECT_EQ(speakers.first()->text()->text(), QStringLiteral("文案助手"));
    EXPECT_EQ(speakers.first()->avatar()->size(), QSize(22, 22));
    EXPECT_EQ(speakers.first()->avatar()->portrait(), RolePortrait::number(1));
    // A speaker no listed role answers to keeps its plain name.
    ASSERT_EQ(plainSpeakers.size(), 1);
    EXPECT_EQ(plainSpeakers.first()->text(), QStringLiteral("过客"));

    QWidget* card = transcript()->findChild<QWidget*>(QStringLiteral("CreatedRoleCard"));
    ASSERT_TRUE(card);
    RoleAvatar* avatar = card->findChild<RoleAvatar*>();
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->size(), QSize(32, 32));
    EXPECT_EQ(avatar->portrait(), RolePortrait::number(2));
    view->grab().save(uitest::grabFolder() + QStringLiteral("/roles-in-chat.png"));
    const QImage drawn = avatar->grab().toImage();
    // Samples the middle column a fifth of the way down. In a 32-pixel avatar that is about y = 6,
    // some 10 pixels above the centre and so inside the circle. Using the grab's own size keeps
    // the point right on scaled screens.
    EXPECT_NE(drawn.pixelColor(drawn.width() / 2, drawn.height() / 5).alpha(), 0) << "the portrait is painted";

    // "开始聊天" opens a new chat with the created role.
    QPushButton* start = nullptr;
    for (QPushButton* button : card->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("开始聊天"))
            start = button;
    ASSERT_TRUE(start);
    // The visible text is the same for any role, so the accessible name has to say whose chat the
    // button opens.
    EXPECT_EQ(start->accessibleName(), QStringLiteral("和审稿人开始聊天"));
    start->click();
    refresh();
    const Conversation* opened = workspace->history().conversation(*workspace->selected());
    ASSERT_TRUE(opened);
    ASSERT_TRUE(opened->assistantProfile);
    EXPECT_EQ(opened->assistantProfile->id, created.id);
}

TEST_F(RolesInChatTest, TheHeaderNamesTheChatsRoleWithItsAvatar)
{
    auto* header = view->findChild<WorkspaceHeader*>();
    ASSERT_TRUE(header);
    auto* label = header->findChild<RoleNameLabel*>(QStringLiteral("HeaderRole"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text()->text(), QStringLiteral("文案助手"));
    EXPECT_EQ(label->toolTip(), QStringLiteral("当前角色：文案助手"));
    EXPECT_EQ(label->avatar()->size(), QSize(16, 16));
    EXPECT_EQ(label->avatar()->portrait(), RolePortrait::number(1));

    // The label is gone after this switch and not just hidden, so the pointers taken above must
    // not be used past the refresh.
    ConversationActions::of(*workspace).select(empty.id);
    refresh();
    EXPECT_FALSE(header->findChild<RoleNameLabel*>(QStringLiteral("HeaderRole"))) << "a chat without a role shows none";
}

TEST_F(RolesInChatTest, TheRunProgressNamesTheRoleTakingTheTask)
{
    RunContext context = startRun();
    // The id is written in upper case without braces, so an id of {ab12…} goes in as AB12…. The
    // block must match it to the listed role by value to find the portrait.
    context.session->takingTask = QJsonObject{{QStringLiteral("id"), created.id.toString(QUuid::WithoutBraces).toUpper()},
                                              {QStringLiteral("name"), created.name}};
    workspace->sessions().of(context).setStreamingText(QStringLiteral("正在看"));
    refresh();
    auto* block = transcript()->findChild<RunProgressBlock*>(QStringLiteral("RunProgressBlock"));
    ASSERT_TRUE(block);
    view->grab().save(uitest::grabFolder() + QStringLiteral("/roles-run-speaker.png"));
    auto* speaker = block->findChild<RoleNameLabel*>(QStringLiteral("RunSpeaker"));
    ASSERT_TRUE(speaker);
    // Asked relative to the block, so the answer does not depend on whether the window itself is
    // on screen.
    EXPECT_TRUE(speaker->isVisibleTo(block));
    EXPECT_EQ(speaker->text()->text(), QStringLiteral("审稿人"));
    EXPECT_EQ(speaker->avatar()->portrait(), RolePortrait::number(2));

    // With the task gone the speaker must disappear while the run goes on streaming. The same
    // label object is read again at the end, so the block has to hide it and not delete it.
    context.session->takingTask.reset();
    workspace->sessions().of(context).setStreamingText(QStringLiteral("正在看稿"));
    refresh();
    EXPECT_FALSE(speaker->isVisibleTo(block));
}

// Follows one control through three states: the role's preferred model, a preference that resolves
// to nothing, and a chat with no role. The control is locked in the first and usable in the last.
TEST_F(RolesInChatTest, TheComposerRunsOnTheRolesPreferredModel)
{
    const APIConnection chosen = connection({QStringLiteral("chosen-model")});
    const APIConnection preferred = connection({QStringLiteral("role-model")});
    async::runBlocking(workspace->connections().save(chosen, std::nullopt));
    async::runBlocking(workspace->connections().save(preferred, std::nullopt));
    // A different model is chosen by hand beforehand, so a preference that was ignored would show
    // up as chosen-model.
    workspace->models().use(ModelChoice{chosen, QStringLiteral("chosen-model")});
    GPTProfile edited = writer;
    edited.preferredModel = RoleModelPreference{preferred.id, QStringLiteral("role-model")};
    // The preference is saved to the listed role and not to the chat, whose own copy of the
    // profile was seeded without one. The chat must pick up the change through the role's id.
    ASSERT_TRUE(async::runBlocking(workspaceroles::saveGPT(*workspace, edited)));
    refresh();

    ComposerButton* trigger = composer().modelTrigger();
    ASSERT_TRUE(workspace->models().hasRolePreference());
    ASSERT_TRUE(workspace->models().effectiveModel());
    EXPECT_EQ(workspace->models().effectiveModel()->model, QStringLiteral("role-model"));
    EXPECT_EQ(trigger->text(), QStringLiteral("role-model"));
    EXPECT_FALSE(trigger->isEnabled());
    EXPECT_EQ(trigger->toolTip(), QStringLiteral("使用角色偏好模型，可在「编辑角色」中更改"));

    // A preference that no longer resolves gives no model; it does not fall back.
    edited.preferredModel = RoleModelPreference{preferred.id, QStringLiteral("gone-model")};
    // The connection is still there and offers role-model alone, so the lookup fails at the model,
    // not at the connection.
    ASSERT_TRUE(async::runBlocking(workspaceroles::saveGPT(*workspace, edited)));
    refresh();
    EXPECT_FALSE(workspace->models().effectiveModel());
    EXPECT_EQ(trigger->text(), QStringLiteral("偏好模型不可用"));

    // A chat without a role uses the chosen model.
    ConversationActions::of(*workspace).select(empty.id);
    refresh();
    EXPECT_FALSE(workspace->models().hasRolePreference());
    EXPECT_EQ(workspace->models().effectiveModel()->model, QStringLiteral("chosen-model"));
    EXPECT_TRUE(trigger->isEnabled());
}

// The chat's writer and the mentioned reviewer prefer different models on one connection, so the
// control's text shows whose preference is in force. Each step edits the same draft, and the
// counts given to backspace() depend on exactly what was typed before.
TEST_F(RolesInChatTest, AMentionTypedIntoALongDraftTurnsTheModelControlToThatRole)
{
    const APIConnection preferred = connection({QStringLiteral("role-model"), QStringLiteral("review-model")});
    async::runBlocking(workspace->connections().save(preferred, std::nullopt));
    GPTProfile editedWriter = writer;
    editedWriter.preferredModel = RoleModelPreference{preferred.id, QStringLiteral("role-model")};
    GPTProfile editedReviewer = created;
    editedReviewer.preferredModel = RoleModelPreference{preferred.id, QStringLiteral("review-model")};
    ASSERT_TRUE(async::runBlocking(workspaceroles::saveGPT(*workspace, editedWriter)));
    ASSERT_TRUE(async::runBlocking(workspaceroles::saveGPT(*workspace, editedReviewer)));
    // Ten characters repeated 20,000 times make a draft of 200,000 characters, with no mention in
    // it and a line break at the end.
    workspace->setDraft(QStringLiteral("第一段，没有点名。\n").repeated(20000));
    refresh();

    ComposerEditor& editor = *composer().editor();
    editor.setFocus();
    editor.moveCursor(QTextCursor::End);
    // Sends one key press per character with the text attached, so these are real edits at the
    // cursor and not a replaced document. The refresh comes once, after the last character.
    auto type = [&](const QString& text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&editor, &press);
        }
        refresh();
    };
    // Each press removes one character before the cursor, so the count has to equal the number of
    // characters to take back.
    auto backspace = [&](int times) {
        for (int i = 0; i < times; ++i) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            QApplication::sendEvent(&editor, &press);
        }
        refresh();
    };
    ComposerButton* trigger = composer().modelTrigger();
    EXPECT_EQ(trigger->text(), QStringLiteral("role-model"));

    type(QStringLiteral("@审稿人 看看"));
    // The workspace must hold the same text as the editor after each edit, at the end of the long
    // draft as well as at its start.
    EXPECT_EQ(workspace->draft(), editor.toPlainText());
    EXPECT_EQ(trigger->text(), QStringLiteral("review-model")) << "the one role addressed decides";

    // A letter before the at sign makes it no address.
    editor.moveCursor(QTextCursor::End);
    // "@审稿人 看看" is seven characters, so the draft is back to its seeded text.
    backspace(7);
    type(QStringLiteral("x@审稿人 "));
    EXPECT_EQ(trigger->text(), QStringLiteral("role-model"));
    // "x@审稿人 " is six characters, so the seventh press also takes the line break that ended the
    // draft. The next mention then follows the last sentence on the same line, after a space.
    backspace(7);
    type(QStringLiteral(" @审稿人"));
    EXPECT_EQ(trigger->text(), QStringLiteral("review-model")) << "an address may end the text";

    // Both roles named, far apart: none decides.
    editor.moveCursor(QTextCursor::Start);
    // Leaves the cursor right behind the six characters typed at the start, where backspace(6)
    // then removes exactly these and makes the reviewer the one role addressed again.
    type(QStringLiteral("@文案助手 "));
    EXPECT_EQ(workspace->draft(), editor.toPlainText());
    EXPECT_FALSE(workspace->models().hasRolePreference());
    backspace(6);
    EXPECT_EQ(trigger->text(), QStringLiteral("review-model"));
    EXPECT_EQ(workspace->draft(), editor.toPlainText());
}

// Types the beginning of a name, picks the role with the mouse and does it all a second time in
// the same draft. The second round shows that the list opens again after closing and that no
// second list has been created.
TEST_F(RolesInChatTest, AnAtSignInTheComposerOpensTheMentionListAboveTheEditor)
{
    ComposerEditor& editor = *composer().editor();
    editor.setFocus();
    auto type = [&](const QString& text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&editor, &press);
        }
        refresh();
    };
    // Looks for a visible row because a list that has closed may keep its buttons as children of
    // the composer. Gives null when the role is not on offer.
    auto candidate = [&]() -> QPushButton* {
        for (QPushButton* row : composer().findChildren<QPushButton*>())
            if (row->accessibleName() == QStringLiteral("提及审稿人") && row->isVisible())
                return row;
        return nullptr;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the first mention" : "a later one");
        type(QStringLiteral("@审"));
        auto* list = composer().findChild<MentionList*>();
        ASSERT_TRUE(list);
        ASSERT_TRUE(list->isVisible());
        // Both points are mapped to the composer before they are compared, since the list and the
        // editor have coordinates of their own: the list's bottom edge may touch the editor's top
        // but not pass it.
        EXPECT_LE(list->mapTo(&composer(), QPoint(0, list->height())).y(), editor.mapTo(&composer(), QPoint(0, 0)).y())
            << "the list sits above the editor";
        QPushButton* row = candidate();
        ASSERT_TRUE(row);
        QTest::mouseClick(row, Qt::LeftButton);
        refresh();
        // The typed "@审" must be replaced, not extended, and followed by a space. In the second
        // round the draft would still end in "@审" if the click had done nothing, so the check
        // holds for both rounds.
        EXPECT_TRUE(editor.toPlainText().endsWith(QStringLiteral("@审稿人 ")));
        EXPECT_FALSE(list->isVisible()) << "the list closes once the address is in";
        EXPECT_EQ(composer().findChildren<MentionList*>().size(), 1);
    }
}

// A role's long name in the mention list ends with "…" within the list's
// width; a short one shows whole.
TEST_F(RolesInChatTest, AMentionCandidatesLongNameIsCutWithAnEllipsis)
{
    struct Row {
        const char* name;
        QString role;
        bool cut;
    };
    // Both names begin with 审校, the text typed below, so one query finds either. The long one is
    // meant to exceed the list's width.
    const Row rows[] = {
        {"short", QStringLiteral("审校员"), false},
        {"long", QStringLiteral("审校一切宣传文案和新闻稿件并且负责最终排版与发布流程的资深编辑总监助理"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Roles add up over the passes: in the second one the short name is still in the list next
        // to the long one.
        workspace->modifyHistory([&](History& history) { history.gptProfiles->append(role(row.role)); });
        // Clears the "@审校" left by the pass before, so each pass types its mention into an empty
        // draft.
        workspace->setDraft(QString());
        refresh();
        ComposerEditor& editor = *composer().editor();
        editor.setFocus();
        for (const QChar c : QStringLiteral("@审校")) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&editor, &press);
        }
        refresh();
        auto* list = composer().findChild<MentionList*>();
        ASSERT_TRUE(list && list->isVisible());
        ElidedLabel* name = nullptr;
        // Matches on the full text, because the displayed text of a long name is cut and would not
        // equal the role's name.
        for (ElidedLabel* label : list->findChildren<ElidedLabel*>(QStringLiteral("MentionName")))
            if (label->fullText() == row.role && label->isVisible())
                name = label;
        ASSERT_TRUE(name) << "the list offers the role";
        if (row.cut) {
            EXPECT_TRUE(name->text().endsWith(u'…')) << name->text().toStdString();
            // Without its last character, the ellipsis, the displayed text must be an unbroken
            // beginning of the name, so a cut in the middle fails.
            EXPECT_TRUE(row.role.startsWith(name->text().chopped(1))) << name->text().toStdString();
        } else {
            EXPECT_EQ(name->text(), row.role);
        }
        // Measures the text in the label's own font: a cut name could still be clipped if it were
        // cut for a width other than the one the label got.
        EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->width()) << name->text().toStdString();
        // Maps the label's right edge into the list, since a label can fit its text and still
        // reach past the list itself.
        EXPECT_LE(name->mapTo(list, QPoint(name->width(), 0)).x(), list->width()) << "the name lies inside the list";
    }
}

}  // namespace

/*
 * Tests editing an earlier message and sending it again, which opens a new branch from that
 * message on, and switching between the branches. The fixture holds one selected conversation of
 * four messages and replaces the services for submitting, stopping and waiting with its own, so no
 * model is involved. A resend passes through MessageVersions to the fixture's submit, which
 * appends the new turn to the history; the tests then compare the messages shown, the saved
 * versions and, for switches, the history file. Refusals, a resend during a live run and a failed
 * save are covered as well.
 */
#include "base/Async.h"
#include "base/OneShotWait.h"
#include "store/HistoryDocument.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "support/LoadedWorkspace.h"
#include "support/TempHome.h"
#include "turns/versions/MessageVersions.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace {

Message said(bool fromUser, const QString& text)
{
    Message message = Message::make(fromUser, text);
    return message;
}

// A selected conversation "问一 答一 问二 答二" in a workspace of its own;
// submit stands in for the turn machinery: it appends the revision with the
// new text and a reply naming its version.
class VersionsTest : public ::testing::Test {
protected:
    TempHome home;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<MessageVersions> versions;
    QUuid chatID = QUuid::createUuid();
    // When false, submit refuses before it touches the history, so whatever changes remain come
    // from MessageVersions.
    bool submitTakes = true;
    int stops = 0;
    // What submit accepted, with the new text filled in; a refused submit leaves no entry.
    QList<Message> submitted;
    // Completed by the deferred test to tell a waiting resend that the old run is over.
    OneShotWait<bool> runEnded;

    void SetUp() override
    {
        workspace = testsupport::loadedWorkspace(testsupport::workspaceEnvironment(home));

        Conversation chat;
        chat.id = chatID;
        chat.title = QStringLiteral("版本");
        // The count so far decides the speaker: at 0 and 2 the message is the user's, at 1 and 3
        // the assistant's.
        for (const char* text : {"问一", "答一", "问二", "答二"})
            chat.messages.append(said(chat.messages.size() % 2 == 0, QString::fromUtf8(text)));
        workspace->modifyHistory([&](History& history) { history.conversations.prepend(chat); });
        workspace->setSelected(chatID);

        MessageVersions::Services services;
        services.submit = [this](Message revision, QString text) { return submit(std::move(revision), std::move(text)); };
        services.stop = [this] { ++stops; };
        // The lambda is no coroutine itself. It hands the wait by value to a static one, whose
        // frame keeps its own copy for as long as it is suspended.
        services.runEnded = [this](QUuid) -> QCoro::Task<> { return waitForEnd(runEnded); };
        versions = std::make_unique<MessageVersions>(*workspace, std::move(services));
    }

    QCoro::Task<bool> submit(Message revision, QString text)
    {
        if (!submitTakes)
            co_return false;
        // Identity and version number stay as MessageVersions set them in the revision; only the
        // text is replaced.
        Message sent = revision;
        sent.text = text;
        submitted.append(sent);
        Message reply = said(false, QStringLiteral("答 v") + QString::number(sent.versionOrOne()));
        // This only appends. Taking the old branch out of the conversation is left to
        // MessageVersions, so a tail left behind would show up in the tests' message lists.
        workspace->modifyHistory([&](History& history) { history.conversation(chatID)->messages.append({sent, reply}); });
        co_return true;
    }

    bool resend(const QUuid& message, const QString& text)
    {
        return async::runBlocking(versions->resendEdited(message, chatID, text));
    }

    static QCoro::Task<> waitForEnd(OneShotWait<bool> wait) { co_await wait.wait(); }

    const Conversation& chat() const { return *workspace->history().conversation(chatID); }
    QUuid idAt(qsizetype index) const { return chat().messages.at(index).id; }

    QStringList texts(const QList<Message>& messages) const
    {
        QStringList list;
        for (const Message& message : messages)
            list.append(message.text);
        return list;
    }
    // The numbers in stored order. A conversation that was never branched has no list at all,
    // which counts as empty here. The branch on show is not among them.
    QList<qint64> savedNumbers() const
    {
        QList<qint64> numbers;
        for (const SavedMessageVersion& saved : chat().savedVersions.value_or(QList<SavedMessageVersion>()))
            numbers.append(saved.version);
        return numbers;
    }
    // Decodes the history file afresh, so it shows what was really written and not what the
    // workspace holds in memory.
    Conversation stored() const
    {
        QFile file(workspace->historyFile());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return *historydocument::decode(file.readAll()).conversation(chatID);
    }
    bool select(const QUuid& message, qint64 version)
    {
        return async::runBlocking(versions->selectMessageVersion(message, version));
    }
};

TEST_F(VersionsTest, ResendsNumberEachBranchAndSwitchingRestoresItsTail)
{
    // Resending keeps the message's id, so this one id names the branching point for all versions.
    const QUuid anchor = idAt(2);
    const QList<Message> prefix = chat().messages.mid(0, 2);
    // A tail begins with the edited message itself, not with the reply after it.
    const QList<Message> first = chat().messages.mid(2);
    ASSERT_TRUE(resend(anchor, QStringLiteral("问二 改")));
    const QList<Message> second = chat().messages.mid(2);
    ASSERT_TRUE(resend(anchor, QStringLiteral("问二 再改")));
    const QList<Message> third = chat().messages.mid(2);

    EXPECT_EQ(texts(chat().messages), (QStringList{QStringLiteral("问一"), QStringLiteral("答一"),
                                                   QStringLiteral("问二 再改"), QStringLiteral("答 v3")}));
    EXPECT_EQ(chat().messages.at(2).id, anchor);
    EXPECT_EQ(chat().messages.at(2).version(), 3);
    // The original counts as version 1 and the two resends as 2 and 3. Version 3 is on show, so
    // just 1 and 2 are saved.
    EXPECT_EQ(savedNumbers(), (QList<qint64>{1, 2}));
    EXPECT_EQ(chat().savedVersions->at(0).tail, first);

    // Each switch is on disk at once, and every branch comes back exactly.
    const QList<std::pair<qint64, QList<Message>>> switches{{1, first}, {2, second}, {3, third}, {1, first}};
    for (const auto& [number, tail] : switches) {
        ASSERT_TRUE(select(anchor, number)) << number;
        EXPECT_EQ(chat().messages.mid(2), tail) << number;
        EXPECT_EQ(stored().messages.mid(2), tail) << number;
        // A switch swaps the shown branch with a saved one. After going from 3 to 1, for example,
        // 2 and 3 are saved and 1 is shown; together they must still be 1, 2 and 3, with none lost
        // or doubled.
        QList<qint64> all = savedNumbers();
        all.append(chat().messages.at(2).versionOrOne());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(all, (QList<qint64>{1, 2, 3})) << number;
    }
    EXPECT_EQ(chat().messages.mid(0, 2), prefix);

    // Resending the first branch again opens a fourth.
    ASSERT_TRUE(resend(anchor, QStringLiteral("问二 第四")));
    // Version 1 is on show here, yet the new branch gets 4: the number follows the highest one in
    // use, not the one being edited. The three older branches are then all saved.
    EXPECT_EQ(chat().messages.at(2).version(), 4);
    EXPECT_EQ(savedNumbers().size(), 3);
}

TEST_F(VersionsTest, ResendingTheFirstMessageLeavesOnlyTheNewTurn)
{
    const QList<Message> all = chat().messages;
    ASSERT_TRUE(resend(idAt(0), QStringLiteral("重来")));
    EXPECT_EQ(texts(chat().messages), (QStringList{QStringLiteral("重来"), QStringLiteral("答 v2")}));
    // With the first message as branching point nothing stays in front, so the saved tail is the
    // whole conversation.
    EXPECT_EQ(chat().savedVersions->at(0).tail, all);
}

TEST_F(VersionsTest, RefusedSubmitLeavesTheConversationAsItWas)
{
    submitTakes = false;
    const Conversation before = chat();
    EXPECT_FALSE(resend(idAt(2), QStringLiteral("改")));
    EXPECT_EQ(chat(), before);
    // The list must be absent, not merely empty.
    EXPECT_FALSE(chat().savedVersions.has_value());
}

struct RefusalRow {
    const char* label;
    // Puts the conversation or the workspace into the state the row is about, before anything is
    // asked.
    std::function<void(Workspace&, Conversation&)> arrange;
    qsizetype messageIndex;
    QString text;
    bool taken;
    friend void PrintTo(const RefusalRow& row, std::ostream* out) { *out << row.label; }
};

class ResendRefusalTest : public VersionsTest, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(ResendRefusalTest, TakesOnlyWhatCanBeSent)
{
    const RefusalRow& row = GetParam();
    workspace->modifyHistory([&](History& history) { row.arrange(*workspace, *history.conversation(chatID)); });
    // Taken after arrange, so the row's own changes do not count as a difference.
    const Conversation before = chat();
    // The check the editor asks before it closes gives the same answer.
    EXPECT_EQ(versions->mayResend(idAt(row.messageIndex), chatID, row.text), row.taken);
    EXPECT_EQ(resend(idAt(row.messageIndex), row.text), row.taken);
    if (!row.taken) {
        // A refusal must leave no trace, neither in the conversation nor as a submitted message.
        EXPECT_EQ(chat(), before);
        EXPECT_TRUE(submitted.isEmpty());
    } else {
        EXPECT_EQ(submitted.size(), 1);
    }
}

const auto nothing = [](Workspace&, Conversation&) {};

// Index 2 is the user's second question and index 1 an assistant's reply. A blank text is refused
// for a plain message but taken when the message carries images or attached text, since there is
// still something to send.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResendRefusalTest,
    ::testing::Values(
        RefusalRow{"plain_edit", nothing, 2, QStringLiteral("改"), true},
        RefusalRow{"assistant_message", nothing, 1, QStringLiteral("改"), false},
        RefusalRow{"demo_conversation", [](Workspace&, Conversation& c) { c.isDemo = true; }, 2,
                   QStringLiteral("改"), false},
        RefusalRow{"not_selected", [](Workspace& w, Conversation&) { w.setSelected(std::nullopt); }, 2,
                   QStringLiteral("改"), false},
        RefusalRow{"empty_plain_text", nothing, 2, QStringLiteral(" \n"), false},
        RefusalRow{"empty_with_images",
                   [](Workspace&, Conversation& c) {
                       c.messages[2].extras().images
                           = QList<ChatImageReference>{{QUuid::createUuid(), QStringLiteral("图")}};
                   },
                   2, QString(), true},
        RefusalRow{"empty_with_attached_text",
                   [](Workspace&, Conversation& c) {
                       // The request text is the shown text plus the attachment, so emptying the
                       // shown text still leaves the attachment.
                       c.messages[2].extras().requestText = c.messages[2].text + QStringLiteral("\n\n附加文本「a.txt」\n内容");
                   },
                   2, QString(), true}),
    [](const auto& info) { return std::string(info.param.label); });

// A resend while the conversation runs: the run is stopped, the resend is
// taken at once and sent once the old task has ended, unless the user moved
// to another conversation meanwhile.
struct DeferredRow {
    const char* label;
    bool switchAway;
    bool sent;
    friend void PrintTo(const DeferredRow& row, std::ostream* out) { *out << row.label; }
};

class DeferredResendTest : public VersionsTest, public ::testing::WithParamInterface<DeferredRow> {};

TEST_P(DeferredResendTest, WaitsForTheStoppedRun)
{
    const QUuid runID = QUuid::createUuid();
    // An open session is what makes the conversation count as running.
    const RunContext context = workspace->sessions().open(chatID, runID, false, true);
    const Conversation before = chat();

    // True means taken, not sent: the run has been asked to stop, but nothing is submitted and the
    // conversation is unchanged until it ends.
    EXPECT_TRUE(resend(idAt(2), QStringLiteral("改")));
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(submitted.isEmpty());
    EXPECT_EQ(chat(), before);

    if (GetParam().switchAway)
        workspace->setSelected(std::nullopt);
    // The session closes before the wait completes, so the resend no longer finds a live run when
    // it continues.
    workspace->sessions().close(context, false);
    runEnded.complete(true);
    // Nothing here can await the deferred resend, so a few turns of the event loop let it finish.
    // Without them the row that expects no message would pass before the resend had a chance to
    // send one.
    for (int i = 0; i < 5; ++i)
        async::runBlocking([]() -> QCoro::Task<> { co_await async::yield(); }());

    EXPECT_EQ(submitted.size(), GetParam().sent ? 1 : 0);
    if (GetParam().sent) {
        EXPECT_EQ(chat().messages.at(2).version(), 2);
    } else {
        // The user is told why the edit was dropped, and the conversation keeps its old branch.
        EXPECT_EQ(workspace->notice(), MessageVersions::switchedNotice);
        EXPECT_EQ(chat(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DeferredResendTest,
                         ::testing::Values(DeferredRow{"same_conversation", false, true},
                                           DeferredRow{"switched_away", true, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(VersionsTest, SwitchChangesNothingItCannotDo)
{
    // After the one resend below, version 2 is shown and version 1 saved. The last select
    // therefore names a version that exists and is refused for the live run alone.
    const QUuid anchor = idAt(2);
    ASSERT_TRUE(resend(anchor, QStringLiteral("改")));
    const Conversation before = chat();
    EXPECT_FALSE(select(anchor, 2));  // the one shown
    EXPECT_FALSE(select(anchor, 7));  // none such
    EXPECT_FALSE(select(idAt(0), 1)); // no branch there
    const RunContext context = workspace->sessions().open(chatID, QUuid::createUuid(), false, true);
    EXPECT_FALSE(select(anchor, 1));  // a live run
    workspace->sessions().close(context, true);
    EXPECT_EQ(chat(), before);
}

TEST_F(VersionsTest, FailedSaveUndoesTheSwitch)
{
    const QUuid anchor = idAt(2);
    ASSERT_TRUE(resend(anchor, QStringLiteral("改")));
    // Writes the history now, so there is a file to remove below.
    ASSERT_TRUE(async::runBlocking(workspace->persist()));
    const Conversation before = chat();
    // A folder in place of the history file makes every save fail.
    const QString file = workspace->historyFile();
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/blocked")));
    // A switch saves before it reports success. When the save fails it returns false and the
    // branches in memory go back to where they were.
    EXPECT_FALSE(select(anchor, 1));
    EXPECT_EQ(chat(), before);
}

}  // namespace

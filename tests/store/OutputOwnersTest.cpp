/*
 * Checks how a history links delivered files to replies, and which of those links it shows as
 * cards. Scene holds one conversation, one run and one file as loose parts; a row's function
 * reshapes them, and build() then assembles them into a History. The owner table runs
 * restoreOutputOwners() on files without a message id, and the card table asks outputCards() about
 * files that already have one. Times are small numbers, so a row can be checked by hand: the run
 * spans 10 to 20 and the file is made at 15.
 */
#include "store/History.h"
#include "store/RunStatus.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// A small history: conversation C with a request U (t=10) and its reply A;
// each row shapes it and adds one file record.
struct Scene {
    History history;
    QUuid conversation = QUuid::createUuid();
    Message request = Message::make(true, QStringLiteral("做个文件"));
    Message reply = Message::make(false, QStringLiteral("好了"));
    Run run;
    OutputFile file;

    Scene()
    {
        request.createdAt = Timestamp{10};
        reply.createdAt = Timestamp{12};
        run = Run::make(conversation, QStringLiteral("t"), runstatus::completed);
        run.created = Timestamp{10};
        run.finishedAt = Timestamp{20};
        reply.runID = run.id;
        file.id = QUuid::createUuid();
        file.conversation = conversation;
        file.url = StoredUrl::fromLocalPath(QStringLiteral("/tmp/out.md"));
        file.created = Timestamp{15};
    }
    // Copies the parts, so shape the scene first: later changes to it do not reach a history
    // already built.
    History build() const
    {
        History built = history;
        Conversation c;
        c.id = conversation;
        c.title = QStringLiteral("c");
        c.messages = messages;
        built.conversations.append(c);
        built.runs.prepend(run);
        built.files.append(file);
        return built;
    }
    // Declared after request and reply because it copies them. The copies are made before the
    // constructor body sets the times and the run id, so tests that depend on those assign the
    // list again.
    QList<Message> messages{request, reply};
};

// replyAndRun is the result when a finished run's span holds the file's time; replyOnly is the
// result of walking the messages, which leaves the file's runID empty.
enum class Owner { none, replyOnly, replyAndRun };

struct OwnerCase {
    const char* name;
    std::function<void(Scene&)> shape;
    Owner expected;
    friend void PrintTo(const OwnerCase& row, std::ostream* out) { *out << row.name; }
};

class RestoreOutputOwners : public testing::TestWithParam<OwnerCase> {};

TEST_P(RestoreOutputOwners, InfersTheReplyThatDeliveredAFile)
{
    Scene scene;
    // Refreshes the list with the dated request and the reply that carries the run id. Rows that
    // change a listed message must go through messages, since build() does not read request or
    // reply.
    scene.messages = {scene.request, scene.reply};
    GetParam().shape(scene);
    History history = scene.build();
    // A copy, because the restore changes the record in place and the none rows compare the whole
    // record with its earlier state.
    const OutputFile before = history.files.at(0);
    const bool changed = history.restoreOutputOwners();
    const OutputFile& after = history.files.at(0);
    switch (GetParam().expected) {
    case Owner::none:
        EXPECT_FALSE(changed);
        EXPECT_EQ(after, before);
        break;
    case Owner::replyOnly:
        EXPECT_TRUE(changed);
        EXPECT_EQ(after.messageID, scene.reply.id);
        EXPECT_FALSE(after.runID.has_value());
        break;
    case Owner::replyAndRun:
        EXPECT_TRUE(changed);
        EXPECT_EQ(after.messageID, scene.reply.id);
        EXPECT_EQ(after.runID, scene.run.id);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreOutputOwners,
    testing::Values(
        OwnerCase{"finishedRunAroundTheFile", [](Scene&) {}, Owner::replyAndRun},
        OwnerCase{"runBoundsEqualTheFileTime",
                  [](Scene& s) {
                      // Both ends of the run now equal the file's time, 15, so the span must
                      // include its bounds.
                      s.run.created = s.file.created;
                      s.run.finishedAt = s.file.created;
                  },
                  Owner::replyAndRun},
        OwnerCase{"runIdAlreadySet", [](Scene& s) { s.file.runID = s.run.id; }, Owner::none},
        OwnerCase{"noConversation", [](Scene& s) { s.file.conversation.reset(); }, Owner::none},
        OwnerCase{"unknownConversation", [](Scene& s) { s.file.conversation = QUuid::createUuid(); }, Owner::none},
        OwnerCase{"liveRunFallsBackToTheWalk",
                  [](Scene& s) {
                      // Without a finish time the run has no span to match, which leaves the walk:
                      // the request at 10 is not later than the file at 15, and the reply follows
                      // it.
                      s.run.finishedAt.reset();
                      s.messages[1].runID.reset();
                  },
                  Owner::replyOnly},
        OwnerCase{"matchingRunWithoutItsReplyStopsThere",
                  [](Scene& s) { s.messages[1].runID = QUuid::createUuid(); }, Owner::none},
        OwnerCase{"requestFollowedByAnotherRequest",
                  [](Scene& s) {
                      s.run.finishedAt.reset();
                      // The request at 10 is followed by another request, so the reply after that
                      // one is not taken as its answer.
                      s.messages = {s.request, Message::make(true, QStringLiteral("再来")), s.reply};
                      // Without a time the second request cannot be chosen itself, which leaves
                      // the first as the one under test.
                      s.messages[1].createdAt.reset();
                  },
                  Owner::none},
        OwnerCase{"requestIsTheLastMessage",
                  [](Scene& s) {
                      s.run.finishedAt.reset();
                      // The reply stands before the request, so nothing follows the request that
                      // could have delivered the file.
                      s.messages = {s.reply, s.request};
                  },
                  Owner::none},
        OwnerCase{"laterAndUndatedRequestsArePassedOver",
                  [](Scene& s) {
                      // Seen from the end, the undated request and the one at 99 are passed over,
                      // and the request at 10 leads to the reply. Accepting 99 would pick the
                      // unrelated reply "x". The reply still carries a run id here, yet the file
                      // gets none.
                      s.run.finishedAt.reset();
                      Message later = Message::make(true, QStringLiteral("后来"));
                      later.createdAt = Timestamp{99};
                      Message undated = Message::make(true, QStringLiteral("无时间"));
                      undated.createdAt.reset();
                      s.messages = {s.request, s.reply, later, Message::make(false, QStringLiteral("x")), undated};
                  },
                  Owner::replyOnly}),
    [](const auto& info) { return std::string(info.param.name); });

struct CardCase {
    const char* name;
    std::function<void(Scene&)> shape;
    bool shown;
    friend void PrintTo(const CardCase& row, std::ostream* out) { *out << row.name; }
};

class OutputCards : public testing::TestWithParam<CardCase> {};

// The starting scene is a file linked to a completed run and its reply, which is shown; each row
// changes what it needs from there.
TEST_P(OutputCards, ShowsFilesOfCompletedReplies)
{
    Scene scene;
    scene.file.messageID = scene.reply.id;
    scene.file.runID = scene.run.id;
    scene.messages = {scene.request, scene.reply};
    GetParam().shape(scene);
    const History history = scene.build();
    const auto cards = history.outputCards(scene.conversation);
    if (GetParam().shown) {
        ASSERT_EQ(cards.size(), 1);
        EXPECT_EQ(cards.value(scene.reply.id), QList<OutputFile>{scene.file});
    } else {
        // The whole result must be empty, so a hidden file leaves no entry with an empty list
        // behind.
        EXPECT_TRUE(cards.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputCards,
    testing::Values(
        CardCase{"completedRun", [](Scene&) {}, true},
        CardCase{"interruptedReply", [](Scene& s) { s.messages[1].interrupted = true; }, false},
        CardCase{"failedRunEvenInherited",
                 [](Scene& s) {
                     // An inherited delivery makes up for a run that is missing, as
                     // runMissingInherited shows, but not for one that is present and failed.
                     s.run.status = runstatus::failed;
                     s.file.inheritedDelivery = true;
                 },
                 false},
        CardCase{"completedWithoutFinishTime", [](Scene& s) { s.run.finishedAt.reset(); }, false},
        CardCase{"runMissingNotInherited", [](Scene& s) { s.file.runID = QUuid::createUuid(); }, false},
        CardCase{"runMissingInherited",
                 [](Scene& s) {
                     s.file.runID = QUuid::createUuid();
                     s.file.inheritedDelivery = true;
                 },
                 true},
        CardCase{"noRunAnywhere",
                 [](Scene& s) {
                     // With no run id on the file or on the reply there is no run to judge by, and
                     // the file is shown. If only the file lacks it, the reply's run is used.
                     s.file.runID.reset();
                     s.messages[1].runID.reset();
                 },
                 true},
        CardCase{"runTakenFromTheReply", [](Scene& s) { s.file.runID.reset(); }, true},
        CardCase{"fileWithoutConversation", [](Scene& s) { s.file.conversation.reset(); }, false},
        CardCase{"messageIsARequest", [](Scene& s) { s.file.messageID = s.request.id; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutputCardsOrder, ListsEachReplysFilesOldestFirst)
{
    Scene scene;
    scene.file.messageID = scene.reply.id;
    scene.file.runID = scene.run.id;
    // The messages here are the early copies without a run id, so the run is found through the
    // file's own runID.
    History history = scene.build();
    OutputFile newer = scene.file;
    newer.id = QUuid::createUuid();
    newer.created = Timestamp{16};
    history.files.prepend(newer);  // new records go to the front
    // The records are stored as 16 then 15, and the card lists them as 15 then 16.
    EXPECT_EQ(history.outputCards(scene.conversation).value(scene.reply.id), (QList<OutputFile>{scene.file, newer}));
    EXPECT_TRUE(history.outputCards(QUuid::createUuid()).isEmpty());
}

}  // namespace

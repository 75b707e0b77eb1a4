#include "store/History.h"
#include "store/RunStatus.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// Two conversations and two runs, and a copy that shares their lists, as the
// snapshot handed to a save does.
struct SharedHistory {
    History history;
    History snapshot;

    SharedHistory()
    {
        for (const char* title : {"一", "二"}) {
            Conversation conversation;
            conversation.id = QUuid::createUuid();
            conversation.title = QString::fromUtf8(title);
            history.conversations.append(conversation);
            history.runs.append(Run::make(conversation.id, conversation.title, runstatus::completed));
        }
        snapshot = history;
    }
    bool shared() const
    {
        return history.conversations.isSharedWith(snapshot.conversations) && history.runs.isSharedWith(snapshot.runs);
    }
};

struct Lookup {
    const char* name;
    bool found;     // an id the history holds, or an unknown one
    bool writable;  // through the non-const overloads
};

void PrintTo(const Lookup& lookup, std::ostream* out)
{
    *out << lookup.name;
}

class HistoryLookup : public testing::TestWithParam<Lookup> {};

// A lookup finds the record it names, and copies no list unless it hands out
// a record to change: a read leaves the records shared with the snapshot.
TEST_P(HistoryLookup, FindsWithoutCopyingSharedLists)
{
    const Lookup lookup = GetParam();
    SharedHistory home;
    const QUuid conversationID = lookup.found ? home.history.conversations.at(1).id : QUuid::createUuid();
    const QUuid runID = lookup.found ? home.history.runs.at(1).id : QUuid::createUuid();
    const Conversation* conversation = nullptr;
    const ::Run* run = nullptr;
    if (lookup.writable) {
        conversation = home.history.conversation(conversationID);
        run = home.history.run(runID);
    } else {
        conversation = std::as_const(home.history).conversation(conversationID);
        run = std::as_const(home.history).run(runID);
    }
    if (!lookup.found) {
        EXPECT_EQ(conversation, nullptr);
        EXPECT_EQ(run, nullptr);
        EXPECT_TRUE(home.shared());
        return;
    }
    ASSERT_NE(conversation, nullptr);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(conversation->id, conversationID);
    EXPECT_EQ(conversation->title, QStringLiteral("二"));
    EXPECT_EQ(run->id, runID);
    EXPECT_EQ(conversation, &home.history.conversations.at(1));
    EXPECT_EQ(run, &home.history.runs.at(1));
    if (!lookup.writable) {
        EXPECT_TRUE(home.shared());
        return;
    }
    // Changed through the lookup, the history changes and the snapshot keeps its own.
    home.history.conversation(conversationID)->title = QStringLiteral("改");
    home.history.run(runID)->status = runstatus::failed;
    EXPECT_EQ(home.history.conversations.at(1).title, QStringLiteral("改"));
    EXPECT_EQ(home.snapshot.conversations.at(1).title, QStringLiteral("二"));
    EXPECT_EQ(home.history.runs.at(1).status, runstatus::failed);
    EXPECT_EQ(home.snapshot.runs.at(1).status, runstatus::completed);
}

INSTANTIATE_TEST_SUITE_P(Overloads, HistoryLookup,
                         testing::Values(Lookup{"read_found", true, false}, Lookup{"read_missing", false, false},
                                         Lookup{"write_found", true, true}, Lookup{"write_missing", false, true}),
                         [](const testing::TestParamInfo<Lookup>& info) { return std::string(info.param.name); });

}  // namespace

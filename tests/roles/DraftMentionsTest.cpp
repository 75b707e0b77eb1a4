/*
 * Checks that DraftMentions, which follows a workspace's draft through edits, names the same roles
 * as GroupMention reading the whole text afresh. The fixture edits the draft through the
 * workspace, then puts the same question to both and compares the answers. Random rounds cover
 * long chains of edits, and a table of single edits aims at the places around an at sign. Changed
 * members, a replaced draft and a text that isn't the draft are asked about at the end.
 */
#include "../store/WorkspaceTestSupport.h"
#include "roles/DraftMentions.h"
#include "roles/GroupMention.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// The id is random unless one is given. Fixed ids are needed where a test types the id's first
// characters, as in "@Sam#12345678".
GPTProfile member(const QString& name, const QString& id = QString())
{
    return GPTProfile{id.isEmpty() ? QUuid::createUuid() : QUuid(id), name, QString(), QStringLiteral("设定"), std::nullopt};
}

// Adds the id's first 8 characters to the name, since two members may share one: the two Sams
// become "Sam/12345678" and "Sam/abcdef01". Comparing these lists also compares the order.
QStringList names(const QList<GPTProfile>& roles)
{
    QStringList list;
    for (const GPTProfile& role : roles)
        list.append(role.name + QLatin1Char('/') + role.id.toString(QUuid::WithoutBraces).left(8));
    return list;
}

// A workspace whose draft is edited at random, piece by piece, with the kept
// answer checked against a whole read after each edit.
class DraftMentionsTest : public ::testing::Test {
protected:
    // The order of these members matters: the workspace is opened from home and mentions is built
    // on the workspace, so they are created in this order and destroyed in reverse.
    storetest::WorkspaceHome home;
    std::unique_ptr<Workspace> workspace = home.open(home.environment());
    DraftMentions mentions{*workspace};
    // The seed is fixed and the standard defines mt19937's output, so the sequence of edits
    // repeats from run to run and a failing step can be reproduced.
    std::mt19937 random{20261228};

    // Gives a number from 0 to below - 1. A value of 0 or less is raised to 1, which avoids a
    // division by zero and gives 0.
    qsizetype pick(qsizetype below) { return qsizetype(random() % quint64(std::max<qsizetype>(1, below))); }

    void editAtRandom(const QStringList& pieces)
    {
        const QString& draft = workspace->draft();
        // The + 1 lets the position be the end of the draft, so text is also appended. Positions
        // count UTF-16 units, so an edit may fall between the two halves of an emoji.
        const qsizetype position = pick(draft.size() + 1);
        // Removes 0 to 3 units, but no more than remain after the position. Together with 0 to 2
        // inserted pieces, an edit may also change nothing.
        const qsizetype removed = std::min(pick(4), draft.size() - position);
        QString inserted;
        for (qsizetype n = pick(3); n > 0; --n)
            inserted += pieces.at(pick(pieces.size()));
        ASSERT_TRUE(workspace->editDraft(position, removed, inserted));
    }

    void expectWholeReading(const QList<GPTProfile>& members, int step)
    {
        const QString copy = workspace->draft();
        // The left side is the answer under test and the right side the reference, which reads the
        // copy from the start with no memory of earlier edits.
        ASSERT_EQ(names(mentions.addressedRoles(workspace->draft(), members)),
                  names(GroupMention::addressedRoles(copy, members)))
            << "after edit " << step << " of " << copy.toStdString();
    }

    // Rounds of edits from a start each, asked after most edits: few
    // mentions, so that one kept wrongly shows in the answer.
    void run(const QList<GPTProfile>& members, const QStringList& pieces, const QStringList& starts, int rounds)
    {
        for (int round = 0; round < rounds; ++round) {
            workspace->setDraft(starts.at(pick(starts.size())));
            expectWholeReading(members, 0);
            for (int step = 1; step <= 40; ++step) {
                editAtRandom(pieces);
                // Several edits may come between two questions.
                if (pick(4) != 0)
                    expectWholeReading(members, step);
                // A failed ASSERT returns just from the helper it stands in, so without this check
                // the loop would go on editing after the first wrong answer.
                if (HasFatalFailure())
                    return;
            }
            // The question after the last step may have been skipped, so each round ends with one
            // that isn't left to chance.
            expectWholeReading(members, 40);
        }
    }

    // Where each edit is made, so that it lands beside the at signs.
    void editNear(const QList<GPTProfile>& members, const QString& draft, qsizetype position, qsizetype removed,
                  const QString& inserted)
    {
        workspace->setDraft(draft);
        // Asking before the edit gives mentions an answer to carry over; the question after the
        // edit then tests the update and not a first reading.
        expectWholeReading(members, 0);
        ASSERT_TRUE(workspace->editDraft(position, removed, inserted));
        expectWholeReading(members, 1);
    }
};

TEST_F(DraftMentionsTest, EditsKeepTheAnswerOfAWholeReading)
{
    // Two members share a name and are told apart by their ids' first characters.
    const QList<GPTProfile> members = {
        member(QStringLiteral("Anna")),
        member(QStringLiteral("Anna Lee")),
        member(QStringLiteral("Bob")),
        member(QStringLiteral("张三")),
        member(QStringLiteral("Sam"), QStringLiteral("12345678-0000-0000-0000-000000000001")),
        member(QStringLiteral("Sam"), QStringLiteral("abcdef01-0000-0000-0000-000000000002")),
        member(QStringLiteral("😀Zoe")),
    };
    // The pieces include halves of longer names, the full-width at sign, and "bob" and "ABCDEF01"
    // in another case than the members have, so that edits can make, lengthen and break addresses.
    const QStringList pieces = {
        QStringLiteral("@"), QStringLiteral("＠"), QStringLiteral("Anna"), QStringLiteral(" Lee"), QStringLiteral(" "),
        QStringLiteral("a"), QStringLiteral("."), QStringLiteral("\n"), QStringLiteral("Bob"), QStringLiteral("张三"),
        QStringLiteral("，"), QStringLiteral("😀"), QStringLiteral("Zoe"), QStringLiteral("Sam"), QStringLiteral("#"),
        QStringLiteral("12345678"), QStringLiteral("ABCDEF01"), QStringLiteral("bob"), QStringLiteral("-"),
    };
    const QStringList starts = {QStringLiteral("@Anna"), QStringLiteral("写给 @Anna 和 @Bob，"),
                                QStringLiteral("@Sam#12345678 @😀Zoe x@Anna\n"), QStringLiteral("问 @张三。"),
                                QStringLiteral(" @Anna Lee@Bob")};
    run(members, pieces, starts, 60);

    // Edits beside and far from an at sign that change what it addresses.
    const QString draft = QStringLiteral("看 @Sam#12345678 和 @Anna 好");
    const qsizetype farSign = draft.indexOf(u'@');
    // "@Sam#12345678" is 1 + 3 + 1 + 8 = 13 units long, so end is the index of the space right
    // after it. No other member here has a longer address.
    const qsizetype end = farSign + 13;
    const struct {
        const char* name;
        qsizetype position;
        qsizetype removed;
        const char16_t* inserted;
    } edits[] = {
        {"a letter after the longest address", end, 0, u"x"},
        {"the space after the longest address removed", end, 1, u""},
        {"a letter before the at sign", farSign, 0, u"a"},
        {"the space before the at sign removed", farSign - 1, 1, u""},
        {"a longer name made", draft.indexOf(u"Anna") + 4, 0, u" Lee"},
        {"the at sign itself replaced", farSign, 1, u"＠"},
        {"an address split by a line break", farSign + 4, 0, u"\n"},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        editNear(members, draft, edit.position, edit.removed, QString::fromUtf16(edit.inserted));
    }
}

TEST_F(DraftMentionsTest, AnAddressWithAnAtSignAndNewMembersAreReadWhole)
{
    // The name "a@b" has an at sign of its own, so in "@a@b" the second sign may belong to the
    // name or start a mention of "b".
    const QList<GPTProfile> members = {member(QStringLiteral("a@b")), member(QStringLiteral("b")),
                                       member(QStringLiteral("c"))};
    const QStringList pieces = {QStringLiteral("@"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral(" "),
                                QStringLiteral("c")};
    run(members, pieces, {QStringLiteral("@a@b @b @c "), QStringLiteral("@b")}, 10);

    // Other members, then a whole new draft.
    const QList<GPTProfile> fewer = {members.at(2), members.at(1)};
    expectWholeReading(fewer, 0);
    // Asks once more with neither draft nor members changed; the repeated answer must still match.
    EXPECT_EQ(names(mentions.addressedRoles(workspace->draft(), fewer)),
              names(GroupMention::addressedRoles(QString(workspace->draft()), fewer)));
    workspace->setDraft(QStringLiteral("@c 和 @b"));
    EXPECT_EQ(names(mentions.addressedRoles(workspace->draft(), fewer)), names({members.at(2), members.at(1)}));
    // A text other than the draft is read as it is.
    EXPECT_EQ(names(mentions.addressedRoles(QStringLiteral("@b"), fewer)), names({members.at(1)}));
}

}  // namespace

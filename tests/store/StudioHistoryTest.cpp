/*
 * Checks how the history decoder treats the studio records held by runs and queued turns. The
 * first test decodes the full fixture and confirms that its optional parts are filled. The second
 * takes the same fixture as JSON, spoils one record at a time and expects decoding to throw.
 */
#include "StoreTestSupport.h"
#include "store/HistoryDocument.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace storetest;

namespace {

// The full fixture's studio records carry every optional field, so the
// history round trip covers their whole coding on both the fast and the tree path.
TEST(StudioHistory, FixtureFillsEveryStudioField)
{
    const History history = historydocument::decode(fixture(QStringLiteral("full-history.json")));
    const ::Run& run = history.runs.at(0);
    // Asserted before anything else because the checks below dereference all three.
    ASSERT_TRUE(run.crossReview() && run.harmony() && run.dualDraft());
    EXPECT_EQ(run.crossReview()->verdict, StudioCrossReview::Verdict::issuesFound);
    EXPECT_TRUE(run.crossReview()->suggestedFixPrompt && run.crossReview()->suggestedAnchor);
    EXPECT_TRUE(run.harmony()->finalVerdict && run.harmony()->creatorVendor && run.harmony()->reviewerVendor && run.harmony()->reviewError);
    const StudioDualDraftResult& dual = *run.dualDraft();
    EXPECT_TRUE(dual.projectFolder && dual.adoptedSlot);
    EXPECT_EQ(dual.projectFolder->localPath(), QStringLiteral("/home/me/项目/site"));
    EXPECT_TRUE(dual.candidateB.error);
    EXPECT_FALSE(dual.candidateA.operations.isEmpty());
    // The two staged writes cover both forms of the optional hash: the first has none, the second
    // has one of length 32.
    EXPECT_FALSE(dual.candidateA.stagedWrites.at(0).baselineHash);
    EXPECT_EQ(dual.candidateA.stagedWrites.at(1).baselineHash->size(), 32);

    ASSERT_TRUE(history.queuedTurns);
    const QueuedTurn& turn = history.queuedTurns->at(0);
    ASSERT_TRUE(turn.collaboration);
    EXPECT_EQ(turn.collaboration->mode, StudioCollaborationMode::smartHarmony);
    EXPECT_TRUE(turn.collaboration->hasChosenPartner());
}

// A studio record of the wrong shape fails the history, as every stored record does.
TEST(StudioHistory, BadStudioRecordsFailTheLoad)
{
    const QJsonObject root = objectOf(fixture(QStringLiteral("full-history.json")));
    // Returns the fixture's bytes with one field of the first run replaced. toArray and toObject
    // give copies, so each changed level has to be put back into the one above it, or the edit
    // would be lost. The root itself stays as it was, so every case starts from a good history.
    const auto withRun = [&](const QString& key, const QJsonValue& value) {
        QJsonObject changed = root;
        QJsonArray runs = changed[QStringLiteral("runs")].toArray();
        QJsonObject run = runs.at(0).toObject();
        run[key] = value;
        runs[0] = run;
        changed[QStringLiteral("runs")] = runs;
        return QJsonDocument(changed).toJson(QJsonDocument::Compact);
    };
    // The report keeps its other fields, so the missing autoRepaired is the one thing that can
    // make this decode throw.
    QJsonObject report = root[QStringLiteral("runs")][0][QStringLiteral("harmony")].toObject();
    report.remove(QStringLiteral("autoRepaired"));
    EXPECT_ANY_THROW(historydocument::decode(withRun(QStringLiteral("harmony"), report)));
    QJsonObject review = root[QStringLiteral("runs")][0][QStringLiteral("crossReview")].toObject();
    // The key stays and its value is still a string, so it is the unknown verdict that must be
    // refused, not a missing field.
    review[QStringLiteral("verdict")] = QStringLiteral("pass");
    EXPECT_ANY_THROW(historydocument::decode(withRun(QStringLiteral("crossReview"), review)));

    // Queued turns lie beside the runs, out of withRun's reach, so the same copying and putting
    // back is done here by hand.
    QJsonObject changed = root;
    QJsonArray turns = changed[QStringLiteral("queuedTurns")].toArray();
    QJsonObject turn = turns.at(0).toObject();
    turn[QStringLiteral("collaboration")] = QJsonObject{{QStringLiteral("mode"), QStringLiteral("三稿")}};
    turns[0] = turn;
    changed[QStringLiteral("queuedTurns")] = turns;
    EXPECT_ANY_THROW(historydocument::decode(QJsonDocument(changed).toJson(QJsonDocument::Compact)));
}

}  // namespace

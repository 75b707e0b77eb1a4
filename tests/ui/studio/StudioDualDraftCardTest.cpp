/*
 * Checks the card that compares two drafts, A and B, and offers to open, adopt or fuse them. The
 * helpers build a result from two candidates, and the card derives its button states and column
 * texts from that result. Clicks go out through three callbacks, given in the order open, adopt,
 * fuse; adopting is a coroutine whose exception comes back as the failure text on the card. A
 * successful adoption is not marked by the card itself: the caller stores the slot and passes the
 * result in through setResult().
 */
#include "StudioTestGrab.h"

#include "base/Errors.h"
#include "ui/studio/StudioDualDraftCard.h"

#include <QPushButton>
#include <QTest>

namespace {

// Builds an already applied edit that replaces the single line "a" with the given text, so the
// preview has a change to count.
ChatOperation write(const QString& path, const QString& text)
{
    ChatOperation op;
    op.id = QUuid::createUuid();
    op.title = QStringLiteral("写入文件");
    op.icon = QStringLiteral("doc");
    op.detail = QStringLiteral("write_file");
    op.codePreview = OperationCodePreview::makeEdit(path, path, QStringLiteral("a\n"), text);
    op.state = ChatOperation::State::applied;
    return op;
}

// staged fills operations and stagedWrites together, so the file list and the writes to adopt
// agree. error is independent of it, which allows a draft that has writes and still failed.
StudioDraftCandidate candidate(const QString& slot, bool staged, std::optional<QString> error = {})
{
    StudioDraftCandidate c;
    c.slot = slot;
    c.displayName = slot == QStringLiteral("A") ? QStringLiteral("claude-sonnet-4") : QStringLiteral("gpt-5");
    c.summaryText = QStringLiteral("改好了 ") + slot;
    if (staged) {
        c.operations = {write(QStringLiteral("src/main.cpp"), QStringLiteral("b\nc\n"))};
        c.stagedWrites = {StagedWrite{QStringLiteral("src/main.cpp"), QStringLiteral("b\nc\n"), std::nullopt}};
    }
    c.error = std::move(error);
    return c;
}

// Leaving adopted empty means neither draft has been taken yet, the state in which the adopt
// buttons exist.
StudioDualDraftResult result(StudioDraftCandidate a, StudioDraftCandidate b, std::optional<QString> adopted = {})
{
    StudioDualDraftResult r;
    r.prompt = QStringLiteral("修一下");
    r.candidateA = std::move(a);
    r.candidateB = std::move(b);
    r.adoptedSlot = std::move(adopted);
    return r;
}

// A result with the expected enabled state of the three buttons that act on it.
struct EnableCase {
    const char* name;
    StudioDualDraftResult result;
    bool fuse;
    bool adoptA;
    bool adoptB;
};

void PrintTo(const EnableCase& c, std::ostream* out)
{
    *out << c.name;
}

class DraftEnabling : public testing::TestWithParam<EnableCase> {};

// No callbacks are passed, so the button states must follow from the result alone. A disabled
// adopt button still exists here; the buttons disappear once a slot is adopted.
TEST_P(DraftEnabling, AdoptAndFuseButtons)
{
    const EnableCase& c = GetParam();
    for (const SkinPalette& ink : studiotest::skins()) {
        StudioDualDraftCard card(c.result, {}, ink);
        // Fixes the width and takes the matching height, so the grab shows the whole card.
        card.resize(560, card.sizeHint().height());
        EXPECT_EQ(card.fuseButton()->isEnabled(), c.fuse);
        ASSERT_TRUE(card.adoptButton(QStringLiteral("A")));
        EXPECT_EQ(card.adoptButton(QStringLiteral("A"))->text(), QStringLiteral("采纳 A 稿落盘"));
        EXPECT_EQ(card.adoptButton(QStringLiteral("A"))->isEnabled(), c.adoptA);
        EXPECT_EQ(card.adoptButton(QStringLiteral("B"))->isEnabled(), c.adoptB);
        EXPECT_FALSE(card.failureLabel());
        studiotest::grab(card, QStringLiteral("studio-drafts-") + QString::fromLatin1(c.name), ink);
    }
}

// A draft can be adopted when it has staged writes and no error, and fusing needs both drafts to
// be so. In b_failed, B has writes but timed out, so B and fusing are off. In a_without_writes, A
// succeeded but has nothing to write, with the same effect on A and fusing.
INSTANTIATE_TEST_SUITE_P(
    Studio, DraftEnabling,
    testing::Values(EnableCase{"both_usable", result(candidate(QStringLiteral("A"), true), candidate(QStringLiteral("B"), true)), true, true, true},
                    EnableCase{"b_failed", result(candidate(QStringLiteral("A"), true), candidate(QStringLiteral("B"), true, QStringLiteral("B 稿超时"))), false,
                               true, false},
                    EnableCase{"a_without_writes", result(candidate(QStringLiteral("A"), false), candidate(QStringLiteral("B"), true)), false, false, true}),
    [](const testing::TestParamInfo<EnableCase>& info) { return std::string(info.param.name); });

TEST(StudioDualDraftCardView, ColumnsShowFilesVerificationAndSummary)
{
    StudioDualDraftCard card(result(candidate(QStringLiteral("A"), true), candidate(QStringLiteral("B"), false, QStringLiteral("B 稿超时"))), {},
                             SkinPalette::classic());
    QWidget* a = card.column(QStringLiteral("A"));
    QWidget* b = card.column(QStringLiteral("B"));
    EXPECT_EQ(a->findChild<QLabel*>(QStringLiteral("StudioDraftTitle"))->text(), QStringLiteral("A 稿 · claude-sonnet-4"));
    EXPECT_EQ(a->findChild<QLabel*>(QStringLiteral("StudioDraftFiles"))->text(), QStringLiteral("1 个文件"));
    // B was built without staged writes, so it must show zero counts and not hide the labels.
    EXPECT_EQ(b->findChild<QLabel*>(QStringLiteral("StudioDraftFiles"))->text(), QStringLiteral("0 个文件"));
    EXPECT_EQ(b->findChild<QLabel*>(QStringLiteral("InspectorCounts"))->text().contains(QStringLiteral("+0")), true);
    EXPECT_EQ(b->findChild<QLabel*>(QStringLiteral("StudioDraftVerification"))->text(), QStringLiteral("尚未验证"));
    EXPECT_EQ(a->findChild<QLabel*>(QStringLiteral("StudioDraftSummary"))->text(), QStringLiteral("改好了 A"));
    // The candidate also carries the summary 改好了 B, but the error takes its place.
    EXPECT_EQ(b->findChild<QLabel*>(QStringLiteral("StudioDraftSummary"))->text(), QStringLiteral("B 稿超时"));
    // Three lines are always reserved, so short and long summaries line up.
    EXPECT_EQ(a->findChild<QLabel*>(QStringLiteral("StudioDraftSummary"))->height(),
              b->findChild<QLabel*>(QStringLiteral("StudioDraftSummary"))->height());
    EXPECT_EQ(card.openButton(QStringLiteral("B"))->toolTip(), QStringLiteral("在工作台查看 B 稿"));
}

TEST(StudioDualDraftCardView, OpenFuseAndAdoptedSlot)
{
    QStringList opened;
    int fused = 0;
    // The adopt callback is left empty, because with slot A already adopted there is no button to
    // call it.
    StudioDualDraftCard card(result(candidate(QStringLiteral("A"), true), candidate(QStringLiteral("B"), true), QStringLiteral("A")),
                             {[&opened](const QString& slot) { opened.append(slot); }, {}, [&fused] { ++fused; }},
                             SkinPalette::sage());
    card.resize(560, card.sizeHint().height());
    card.show();
    uitest::settle();
    EXPECT_FALSE(card.adoptButton(QStringLiteral("A")));
    // Adopting A removes the button of B as well, so a second draft cannot be written over the
    // first.
    EXPECT_FALSE(card.adoptButton(QStringLiteral("B")));
    ASSERT_TRUE(card.adoptedLabel(QStringLiteral("A")));
    EXPECT_EQ(card.adoptedLabel(QStringLiteral("A"))->text(), QStringLiteral("已采纳 A 稿"));
    EXPECT_FALSE(card.adoptedLabel(QStringLiteral("B")));
    // Fusing stays possible after an adoption, as both drafts remain usable.
    EXPECT_TRUE(card.fuseButton()->isEnabled());
    QTest::mouseClick(card.openButton(QStringLiteral("B")), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(card.fuseButton(), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{QStringLiteral("B")});
    EXPECT_EQ(fused, 1);
    studiotest::grab(card, QStringLiteral("studio-drafts-adopted"), SkinPalette::sage());
}

TEST(StudioDualDraftCardView, FailureShowsAndClearsWhenTheNextAdoptionStarts)
{
    int attempts = 0;
    // Lets the callback reach the card it is passed to. It is set right after construction, and
    // the callback runs on a click, so it is not null by then.
    StudioDualDraftCard* seen = nullptr;
    std::optional<QString> failureDuringSecond;
    StudioDualDraftCard card(result(candidate(QStringLiteral("A"), true), candidate(QStringLiteral("B"), true)),
                             {{},
                              [&](const QString& slot) -> QCoro::Task<> {
                                  ++attempts;
                                  // The first attempt fails. The exception is kept in the
                                  // coroutine's task and rethrown where that task is awaited,
                                  // which is how the card gets the message.
                                  if (attempts == 1)
                                      throw WorkspaceError(QStringLiteral("文件冲突，未采纳：src/main.cpp"));
                                  // Taken while the second attempt is running, to show that the
                                  // old message goes when the attempt starts and not when it
                                  // succeeds.
                                  failureDuringSecond = seen->failure();
                                  // EXPECT and not ASSERT: a fatal assertion uses a plain return,
                                  // which a coroutine does not allow.
                                  EXPECT_EQ(slot, QStringLiteral("B"));
                                  co_return;
                              },
                              {}},
                             SkinPalette::classic());
    seen = &card;
    card.resize(560, card.sizeHint().height());
    card.show();
    QTest::mouseClick(card.adoptButton(QStringLiteral("A")), Qt::LeftButton);
    uitest::settle();
    ASSERT_TRUE(card.failureLabel());
    EXPECT_EQ(card.failureLabel()->text(), QStringLiteral("文件冲突，未采纳：src/main.cpp"));
    // The message contains a file path, so it must not be read as rich text.
    EXPECT_EQ(card.failureLabel()->textFormat(), Qt::PlainText);
    // The buttons stay for another attempt.
    ASSERT_TRUE(card.adoptButton(QStringLiteral("B")));
    EXPECT_TRUE(card.adoptButton(QStringLiteral("B"))->isEnabled());
    studiotest::grab(card, QStringLiteral("studio-drafts-failed"), SkinPalette::classic());
    QTest::mouseClick(card.adoptButton(QStringLiteral("B")), Qt::LeftButton);
    uitest::settle();
    // Needed beside the next check, since failureDuringSecond would also be empty if the second
    // attempt had not run.
    EXPECT_EQ(attempts, 2);
    EXPECT_FALSE(failureDuringSecond);
    EXPECT_FALSE(card.failure());
    EXPECT_FALSE(card.failureLabel());
    // The owner stores the slot; the rebuilt card has no stale error beside it.
    StudioDualDraftResult adopted = card.result();
    // Works on a copy of the card's result, as the card changes its adopted state through
    // setResult().
    adopted.adoptedSlot = QStringLiteral("B");
    card.setResult(adopted);
    EXPECT_TRUE(card.adoptedLabel(QStringLiteral("B")));
    EXPECT_FALSE(card.failureLabel());
}

}  // namespace

/*
 * Checks the header that sums up a cross review: who created, who reviewed and how it ended. The
 * static functions of StudioHarmonyHeader turn a report into colour, symbol and tooltip, and the
 * same report is then given to a real header to see that its result widget agrees. Further tests
 * cover the seals, the switch between steps and result by width, and the shield that comes with a
 * receipt.
 */
#include "StudioTestGrab.h"

#include "ui/integrity/IntegrityShieldButton.h"
#include "ui/studio/StudioHarmonyHeader.h"
#include "ui/studio/StudioRings.h"
#include "ui/studio/StudioStyle.h"

namespace {

using Verdict = StudioCrossReview::Verdict;

// The defaults describe a review that ended with its first verdict: no final verdict, no error and
// no repair.
StudioHarmonyReport report(Verdict initial, std::optional<Verdict> final = {}, std::optional<QString> error = {},
                           bool repaired = false)
{
    StudioHarmonyReport r;
    r.creatorDisplayName = QStringLiteral("claude-sonnet-4");
    r.reviewerDisplayName = QStringLiteral("gpt-5");
    r.creatorVendor = QStringLiteral("claude");
    r.reviewerVendor = QStringLiteral("openai");
    r.initialVerdict = initial;
    r.finalVerdict = final;
    r.reviewSummary = QStringLiteral("边界条件已覆盖");
    r.reviewError = std::move(error);
    r.autoRepaired = repaired;
    return r;
}

// A report with the look its result must have. The label text is not listed, as the test compares
// it with report.outcome().
struct Outcome {
    const char* name;
    StudioHarmonyReport report;
    QColor colour;
    QString symbol;
    QString toolTip;
};

void PrintTo(const Outcome& o, std::ostream* out)
{
    *out << o.name;
}

class HarmonyOutcome : public testing::TestWithParam<Outcome> {};

TEST_P(HarmonyOutcome, ColourSymbolAndToolTip)
{
    const Outcome& o = GetParam();
    EXPECT_EQ(StudioHarmonyHeader::resultColor(o.report), o.colour);
    EXPECT_EQ(StudioHarmonyHeader::resultSymbol(o.report), o.symbol);
    EXPECT_EQ(StudioHarmonyHeader::resultToolTip(o.report), o.toolTip);
    for (const SkinPalette& ink : studiotest::skins()) {
        StudioHarmonyHeader header(o.report, std::nullopt, nullptr, ink);
        // The height depends on the width, so it is asked for at the 520 the header is given.
        header.resize(520, header.heightForWidth(520));
        studiotest::grab(header, QStringLiteral("studio-harmony-") + QString::fromLatin1(o.name), ink);
        QWidget* result = header.findChild<QWidget*>(QStringLiteral("StudioHarmonyResult"));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->toolTip(), o.toolTip);
        EXPECT_EQ(result->findChild<QLabel*>(QStringLiteral("StudioLabelText"))->text(), o.report.outcome());
    }
}

// A final verdict outranks the first, so issuesFound followed by approved counts as passed. An
// error replaces the summary in the tooltip and turns an approved result orange, but it does not
// soften issuesFound, which stays red.
INSTANTIATE_TEST_SUITE_P(
    Studio, HarmonyOutcome,
    testing::Values(
        Outcome{"approved", report(Verdict::approved), studiostyle::passedReview(), QStringLiteral("checkmark.circle.fill"),
                QStringLiteral("边界条件已覆盖")},
        Outcome{"repaired_to_approved", report(Verdict::issuesFound, Verdict::approved, {}, true), studiostyle::passedReview(),
                QStringLiteral("checkmark.circle.fill"), QStringLiteral("边界条件已覆盖")},
        Outcome{"suggestions", report(Verdict::suggestions), studiostyle::orange(), QStringLiteral("exclamationmark.circle"),
                QStringLiteral("边界条件已覆盖")},
        Outcome{"approved_with_error", report(Verdict::approved, {}, QStringLiteral("复核超时")), studiostyle::orange(),
                QStringLiteral("exclamationmark.circle"), QStringLiteral("复核超时")},
        Outcome{"issues_with_error", report(Verdict::issuesFound, {}, QStringLiteral("复核超时")), studiostyle::red(),
                QStringLiteral("exclamationmark.circle"), QStringLiteral("复核超时")},
        Outcome{"issues", report(Verdict::issuesFound), studiostyle::red(), QStringLiteral("exclamationmark.circle"),
                QStringLiteral("边界条件已覆盖")}),
    [](const testing::TestParamInfo<Outcome>& info) { return std::string(info.param.name); });

TEST(StudioHarmonyHeaderView, SealsNamesAndStepRowGivingWay)
{
    StudioHarmonyReport r = report(Verdict::approved);
    // An unknown vendor name and a missing one must both end up as the generic seal.
    r.reviewerVendor = QStringLiteral("no-such-vendor");
    r.creatorVendor.reset();
    StudioHarmonyHeader header(r, std::nullopt, nullptr, SkinPalette::classic());
    EXPECT_EQ(header.rings()->creator(), ModelVendor::generic);
    EXPECT_EQ(header.rings()->partner(), ModelVendor::generic);
    EXPECT_EQ(header.rings()->seal(), 23);
    EXPECT_FALSE(header.shield());
    EXPECT_EQ(header.names()->text(), QStringLiteral("主创 claude-sonnet-4  ×  把关 gpt-5"));
    EXPECT_EQ(header.names()->textFormat(), Qt::PlainText);
    // At 560 there is room for the step row, which takes the place of the result. At 200 the steps
    // give way and the result is shown, so the outcome stays visible.
    header.resize(560, 140);
    header.show();
    uitest::settle();
    EXPECT_TRUE(header.showsSteps());
    EXPECT_FALSE(header.result()->isVisible());
    header.resize(200, 160);
    uitest::settle();
    EXPECT_FALSE(header.showsSteps());
    EXPECT_TRUE(header.result()->isVisible());
    studiotest::grab(header, QStringLiteral("studio-harmony-narrow"), SkinPalette::classic());
}

// The earlier tests pass no receipt and no connections and get no shield. Even a default receipt
// is enough to add one.
TEST(StudioHarmonyHeaderView, ReceiptAddsTheShield)
{
    uitest::WorkspaceHome home;
    // Declared before the header, which is given a pointer to its connections, so the header is
    // destroyed first.
    std::unique_ptr<Workspace> workspace = home.open();
    ExecutionIntegrityReceipt receipt;
    StudioHarmonyHeader header(report(Verdict::approved), receipt, &workspace->connections(), SkinPalette::sage());
    EXPECT_TRUE(header.shield());
}

}  // namespace

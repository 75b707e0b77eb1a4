/*
 * Tests the button that starts a cross review and the panel that shows its progress or result.
 * Both widgets take a StudioReviewActions value holding the data to show and the callbacks to
 * call; Calls builds that value and records what the callbacks receive. Tests click the real child
 * widgets and then compare the record, so they cover the path from the click to the callback. The
 * panel's states run as a parameter table under both skins, and a last test checks the header and
 * progress row at small widths.
 */
#include "StudioTestGrab.h"

#include "ui/reply/ResponseText.h"
#include "ui/studio/StudioReviewButton.h"
#include "ui/studio/StudioReviewPanel.h"

#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using Verdict = StudioCrossReview::Verdict;
using studiotest::choice;

// Only the verdict and the fix vary between cases. A missing fix and an empty one are different
// inputs, and the table below uses both. The anchor names a line without its text.
StudioCrossReview review(Verdict verdict, std::optional<QString> fix)
{
    StudioCrossReview r;
    r.reviewerModel = QStringLiteral("gpt-5");
    r.reviewerDisplayName = QStringLiteral("gpt-5");
    r.connectionName = QStringLiteral("中转");
    r.verdict = verdict;
    r.summary = QStringLiteral("空列表时会越界。");
    r.suggestedFixPrompt = std::move(fix);
    r.suggestedAnchor = CodeSelectionAnchor{QStringLiteral("src/list.cpp"), 12, std::nullopt};
    return r;
}

// Records what the callbacks were given. The callbacks hold a pointer to this object, so it must
// outlive the widgets built from actions and must not be moved while they exist.
struct Calls {
    QList<std::optional<ModelChoice>> starts;
    int cancels = 0;
    QList<StudioCrossReview> applied;

    // The values are positional: the review, the running reviewer, the models, the preferred
    // model, then start, cancel and apply.
    StudioReviewActions actions(std::optional<StudioCrossReview> r, std::optional<QString> active, QList<ModelChoice> models,
                                std::optional<ModelChoice> preferred)
    {
        return {std::move(r), std::move(active), std::move(models), std::move(preferred),
                [this](const std::optional<ModelChoice>& c) { starts.append(c); }, [this] { ++cancels; },
                [this](const StudioCrossReview& r) { applied.append(r); }};
    }
};

// GoogleTest builds a new fixture for each test, so the recorded calls start empty. The relay
// model carries a dated suffix that the button's texts leave out.
class ReviewButton : public testing::Test {
protected:
    ModelChoice official = choice(QStringLiteral("官方"), QStringLiteral("claude-sonnet-4"));
    ModelChoice relay = choice(QStringLiteral("中转"), QStringLiteral("gpt-5-2025-08-07"));
    Calls calls;
};

TEST_F(ReviewButton, StatesLabelsAndToolTips)
{
    for (const SkinPalette& ink : studiotest::skins()) {
        StudioReviewButton fresh(calls.actions({}, {}, {official, relay}, relay), ink);
        EXPECT_EQ(fresh.mainButton()->text(), QStringLiteral("副模型交叉找茬"));
        EXPECT_EQ(fresh.symbol(), QStringLiteral("sparkles"));
        EXPECT_EQ(fresh.mainButton()->toolTip(), QStringLiteral("向「中转 · gpt-5」发送本轮需求、代码变更和验证摘要进行只读审查"));
        EXPECT_EQ(fresh.height(), 25);
        ASSERT_TRUE(fresh.menuButton());
        EXPECT_EQ(fresh.menuButton()->accessibleName(), QStringLiteral("选择审查模型"));
        EXPECT_TRUE(fresh.isEnabled());
        studiotest::grab(fresh, QStringLiteral("studio-review-button"), ink);

        // An existing review changes the label to a repeat. With a single model there is nothing
        // to pick, so no menu button is made, and without a preferred model the tooltip asks for
        // one to be set up.
        StudioReviewButton again(calls.actions(review(Verdict::approved, {}), {}, {official}, std::nullopt), ink);
        EXPECT_EQ(again.mainButton()->text(), QStringLiteral("重新审查"));
        EXPECT_EQ(again.symbol(), QStringLiteral("arrow.clockwise"));
        EXPECT_EQ(again.mainButton()->toolTip(), QStringLiteral("设置可用的审查模型"));
        EXPECT_FALSE(again.menuButton());

        // A running review disables both halves, even with an older result present. The menu
        // button still exists because there are two models.
        StudioReviewButton running(calls.actions(review(Verdict::approved, {}), QStringLiteral("gpt-5"), {official, relay}, relay), ink);
        EXPECT_FALSE(running.isEnabled());
        EXPECT_FALSE(running.mainButton()->isEnabled());
        EXPECT_FALSE(running.menuButton()->isEnabled());
    }
}

TEST_F(ReviewButton, ClicksAndMenuEntries)
{
    StudioReviewButton button(calls.actions({}, {}, {official, relay}, relay), SkinPalette::classic());
    button.show();
    QTest::mouseClick(button.mainButton(), Qt::LeftButton);
    ASSERT_EQ(calls.starts.size(), 1);
    // The main button passes no choice although relay is preferred, which leaves the reviewer to
    // the receiver. Only a menu entry names a model.
    EXPECT_FALSE(calls.starts[0]);
    const QList<QAction*> entries = button.menu()->actions();
    // A heading and then one entry per model, so the models begin at index 1. The check mark
    // stands on the preferred one.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("向所选模型发送本轮需求、变更和验证摘要"));
    EXPECT_EQ(entries[1]->property("plainTitle").toString(), QStringLiteral("claude-sonnet-4 · 官方"));
    EXPECT_EQ(entries[2]->property("plainTitle").toString(), QStringLiteral("gpt-5 · 中转  \u2713"));
    entries[1]->trigger();
    ASSERT_EQ(calls.starts.size(), 2);
    EXPECT_EQ(calls.starts[1], official);
    // Without models a click still starts the default reviewer.
    StudioReviewButton bare(calls.actions({}, {}, {}, std::nullopt), SkinPalette::classic());
    bare.show();
    QTest::mouseClick(bare.mainButton(), Qt::LeftButton);
    // Both buttons report to the same record, so this is the third start overall.
    EXPECT_EQ(calls.starts.size(), 3);
}

TEST_F(ReviewButton, CheckMarkNeedsTheWholeConnection)
{
    // The copy keeps the connection's id and the model and changes only the name, and that is
    // already enough to lose the check mark.
    ModelChoice changed = relay;
    changed.connection.name = QStringLiteral("中转二");
    EXPECT_FALSE(StudioReviewButton::entryTitle(relay, changed).endsWith(QStringLiteral("\u2713")));
    ModelChoice aliased = relay;
    // The settings are keyed by model, and the name given there replaces the model's own in the
    // title.
    aliased.connection.modelSettings = QMap<QString, ConnectionModelSettings>{{relay.model, {QStringLiteral("小五"), {}, true}}};
    EXPECT_EQ(StudioReviewButton::entryTitle(aliased, aliased), QStringLiteral("小五 · 中转  \u2713"));
    // A name with an ampersand is shown as written, not as a shortcut.
    ModelChoice amp = choice(QStringLiteral("R&D"), QStringLiteral("m"));
    StudioReviewButton button(calls.actions({}, {}, {amp, relay}, std::nullopt), SkinPalette::classic());
    // Qt reads a single ampersand in a menu text as a shortcut marker and draws a doubled one as
    // one character.
    EXPECT_EQ(button.menu()->actions().at(1)->text(), QStringLiteral("m · R&&D"));
}

// The name becomes both the test's suffix and part of the picture's file name, so it must be
// unique and use only letters, digits and underscores.
struct PanelCase {
    const char* name;
    std::optional<StudioCrossReview> review;
    std::optional<QString> active;
    StudioReviewPanel::Shows shows;
    bool fix;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PanelCase. Without it a failure would print the raw bytes of the parameter.
void PrintTo(const PanelCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReviewPanelStates : public testing::TestWithParam<PanelCase> {};

TEST_P(ReviewPanelStates, StateAndFixButton)
{
    const PanelCase& c = GetParam();
    for (const SkinPalette& ink : studiotest::skins()) {
        // Made anew for each skin, so the counts of one cancel and one applied fix hold on the
        // second pass too.
        Calls calls;
        ReplyAppearance look;
        look.skin = ink;
        StudioReviewPanel panel(calls.actions(c.review, c.active, {}, std::nullopt), look, true);
        EXPECT_EQ(panel.shows(), c.shows);
        EXPECT_EQ(panel.fixButton() != nullptr, c.fix);
        if (c.shows == StudioReviewPanel::Shows::nothing) {
            EXPECT_TRUE(panel.isHidden());
            // Leaves before the grab, which would show the widget.
            continue;
        }
        // heightForWidth returns -1 for a widget whose height does not depend on its width; the
        // size hint is used then.
        panel.resize(520, panel.heightForWidth(520) > 0 ? panel.heightForWidth(520) : panel.sizeHint().height());
        studiotest::grab(panel, QStringLiteral("studio-review-panel-") + QString::fromLatin1(c.name), ink);
        if (c.shows == StudioReviewPanel::Shows::progress) {
            // Reading the optional is valid because the progress row of the table sets a running
            // reviewer. In the same way, the result rows all carry a review.
            EXPECT_EQ(panel.progressText()->text(), QStringLiteral("正在由 ") + *c.active + QStringLiteral(" 交叉审阅本轮 Diff…"));
            QTest::mouseClick(panel.cancelButton(), Qt::LeftButton);
            EXPECT_EQ(calls.cancels, 1);
        } else {
            EXPECT_EQ(panel.badge()->findChild<QLabel*>(QStringLiteral("StudioReviewBadgeText"))->text(),
                      StudioReviewPanel::badgeText(c.review->verdict));
            EXPECT_EQ(panel.title()->toolTip(), QStringLiteral("中转"));
            EXPECT_EQ(panel.summary()->text(), c.review->summary);
            EXPECT_EQ(panel.reviewButton()->mainButton()->text(), QStringLiteral("重新审查"));
        }
        if (c.fix) {
            EXPECT_EQ(panel.fixButton()->toolTip(), *c.review->suggestedFixPrompt);
            QTest::mouseClick(panel.fixButton(), Qt::LeftButton);
            ASSERT_EQ(calls.applied.size(), 1);
            EXPECT_EQ(calls.applied[0], *c.review);  // the anchor travels with it
        }
    }
}

// A running reviewer wins over a stored verdict and hides its fix. Among the results, an empty fix
// gives no button, and neither does an approved verdict, even with a text.
INSTANTIATE_TEST_SUITE_P(
    Studio, ReviewPanelStates,
    testing::Values(
        PanelCase{"nothing", std::nullopt, std::nullopt, StudioReviewPanel::Shows::nothing, false},
        PanelCase{"running_over_old_verdict", review(Verdict::issuesFound, QStringLiteral("修越界")),
                  QStringLiteral("一个名字很长很长的审查模型 · 还有很长的连接名字让它换行"), StudioReviewPanel::Shows::progress, false},
        PanelCase{"issues_with_fix", review(Verdict::issuesFound, QStringLiteral("在 pop 前检查空列表")), std::nullopt,
                  StudioReviewPanel::Shows::result, true},
        PanelCase{"suggestions_empty_fix", review(Verdict::suggestions, QString()), std::nullopt, StudioReviewPanel::Shows::result,
                  false},
        PanelCase{"approved_with_fix", review(Verdict::approved, QStringLiteral("无")), std::nullopt,
                  StudioReviewPanel::Shows::result, false}),
    [](const testing::TestParamInfo<PanelCase>& info) { return std::string(info.param.name); });

TEST(StudioReviewPanelView, NarrowHeaderTakesTwoLinesAndCancelKeepsItsWidth)
{
    Calls calls;
    StudioReviewPanel panel(calls.actions(review(Verdict::suggestions, {}), {}, {}, std::nullopt), ReplyAppearance{}, true);
    panel.resize(600, 200);
    panel.show();
    uitest::settle();
    EXPECT_TRUE(panel.headerInOneRow());
    panel.resize(220, 260);
    uitest::settle();
    EXPECT_FALSE(panel.headerInOneRow());
    // In the narrow form the title ends above the badge, so the two stand on separate lines.
    EXPECT_LT(panel.title()->geometry().bottom(), panel.badge()->geometry().top());

    StudioReviewPanel running(calls.actions({}, QStringLiteral("一个名字很长很长很长很长很长很长的审查模型"), {}, std::nullopt),
                              ReplyAppearance{}, true);
    running.resize(240, 120);
    running.show();
    uitest::settle();
    // The long name has to give way, not the button, which keeps at least its preferred width. The
    // text may wrap to two lines, with 4 points to spare.
    EXPECT_GE(running.cancelButton()->width(), running.cancelButton()->sizeHint().width());
    EXPECT_LE(running.progressText()->height(), running.progressText()->fontMetrics().lineSpacing() * 2 + 4);
}

}  // namespace

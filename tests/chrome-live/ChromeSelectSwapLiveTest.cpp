#include "OrdinaryPageTools.h"

// A drop-down's choice is the very option named, and the reply says what
// the drop-down shows afterwards: an option sharing its value with an
// earlier, dearer one is chosen itself, and a page that puts another choice
// back is named. The scoped mode judges the option chosen by its own text,
// as a key choosing it is judged. The app's tools through
// ToolDispatcher::invoke, the real host and our extension in Debian's
// chromium, in the scoped mode.

namespace {

using namespace tooltest;

struct SelectRow {
    const char* name;
    const char* how;     // what the page does, as select-swap.html reads it
    const char* option;  // the text asked for
    const char* reply;
    const char* chose;   // the page's line afterwards
};

void PrintTo(const SelectRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromeSelectSwap : public livechrome::OrdinaryPageTools, public ::testing::WithParamInterface<SelectRow> {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        startChrome({});
    }
};

TEST_P(ChromeSelectSwap, TheOptionNamedIsChosenAndTheReplySaysWhatShows)
{
    const SelectRow& row = GetParam();
    const QString controls = open(url(QStringLiteral("select-swap.html?how=") + QString::fromUtf8(row.how)), Access::scoped);
    const QString plan = controlId(controls, QStringLiteral("套餐"));
    ASSERT_FALSE(plan.isEmpty()) << controls.toStdString();
    EXPECT_EQ(call(QStringLiteral("chrome_select"), {{"id", plan}, {"text", QString::fromUtf8(row.option)}}, Access::scoped),
              QString::fromUtf8(row.reply));
    EXPECT_TRUE(approvals.cards.isEmpty());
    EXPECT_EQ(line(QStringLiteral("已选择：")), QString::fromUtf8(row.chose));
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, ChromeSelectSwap,
    ::testing::Values(
        SelectRow{"sharing_its_value_with_a_dearer_one", "", "免费试用", "已在下拉框「套餐」选择「免费试用」。", "已选择：免费试用"},
        SelectRow{"put_back_by_the_page", "back", "季度会员",
                  "已在下拉框「套餐」选择「季度会员」，但页面随即把选择改为「请选择」。", "已选择：无"},
        SelectRow{"kept_by_the_page", "back", "免费试用", "已在下拉框「套餐」选择「免费试用」。", "已选择：免费试用"},
        SelectRow{"of_a_value_of_its_own", "", "季度会员", "已在下拉框「套餐」选择「季度会员」。", "已选择：季度会员"}),
    [](const testing::TestParamInfo<SelectRow>& info) { return std::string(info.param.name); });

class ChromeSelectRisk : public livechrome::OrdinaryPageTools {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        startChrome({});
    }
};

// 免费 picks 免费领取（到期自动续费 ¥999/年）, the first option holding it: that is what the card shows,
// and declined, nothing is chosen.
TEST_F(ChromeSelectRisk, AnOptionThatRenewsForPayAsksByItsOwnText)
{
    const QString plan = controlId(open(url(QStringLiteral("select-swap.html")), Access::scoped), QStringLiteral("套餐"));
    ASSERT_FALSE(plan.isEmpty());
    approvals.approveUnplanned = false;
    approvals.answers = {QStringLiteral("no")};
    failure(QStringLiteral("chrome_select"), {{"id", plan}, {"text", "免费"}}, Access::scoped);
    ASSERT_EQ(approvals.cards.size(), 1);
    EXPECT_EQ(approvals.cards.front().action, QStringLiteral("选择 Chrome 下拉选项"));
    EXPECT_EQ(approvals.cards.front().target, QStringLiteral("下拉框「套餐」的选项「免费领取（到期自动续费 ¥999/年）」"));
    EXPECT_EQ(line(QStringLiteral("已选择：")), QStringLiteral("已选择：无"));
}

}  // namespace

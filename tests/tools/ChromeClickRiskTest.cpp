#include "tools/ChromeClickRisk.h"

#include <gtest/gtest.h>

namespace {

struct RiskRow {
    const char* name;
    QString preview;
    bool risky;
    friend void PrintTo(const RiskRow& row, std::ostream* out) { *out << row.name; }
};

class ChromeClickRisk : public ::testing::TestWithParam<RiskRow> {};

TEST_P(ChromeClickRisk, JudgesWhatTheUserSees)
{
    EXPECT_EQ(chromeclickrisk::risky(GetParam().preview), GetParam().risky) << GetParam().preview.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Previews, ChromeClickRisk,
    ::testing::Values(
        RiskRow{"BuyNow", QStringLiteral("按钮「立即购买」"), true},
        RiskRow{"EveryListedWord", QStringLiteral("按钮「付款」\n按钮「支付」结账确认下单转账删除账号注销账号"), true},
        RiskRow{"RelabelledByAriaLabel", QStringLiteral("按钮「查看详情」\n页面显示「立即购买」"), true},
        RiskRow{"ZeroWidthSpaceInside", QStringLiteral("按钮「立即\u200B购买」"), true},
        RiskRow{"WordJoinerAndSoftHyphen", QStringLiteral("按钮「支\u2060付\u00AD」"), true},
        RiskRow{"VariationSelectorInside", QStringLiteral("按钮「转\uFE0F账」"), true},
        RiskRow{"TagCharacterInside", QStringLiteral("按钮「付") + QString::fromUcs4(U"\U000E0041") + QStringLiteral("款」"), true},
        RiskRow{"SpacedOut", QStringLiteral("按钮「立 即\u3000购 买」"), true},
        RiskRow{"PayNow", QStringLiteral("按钮「Pay now」"), true},
        RiskRow{"CapitalsAndFullwidth", QStringLiteral("按钮「ＰＡＹ ＮＯＷ」"), true},
        RiskRow{"UpperCaseCheckout", QStringLiteral("链接「CHECKOUT」"), true},
        RiskRow{"PlaceOrder", QStringLiteral("按钮「Place your order」"), true},
        RiskRow{"BuyInVisibleText", QStringLiteral("按钮「Details」\n页面显示「Buy」"), true},
        RiskRow{"PurchaseWithZeroWidthJoiner", QStringLiteral("按钮「Pur\u200Dchase」"), true},
        RiskRow{"TransferAndDelete", QStringLiteral("按钮「Delete all」"), true},
        RiskRow{"RemoveItem", QStringLiteral("按钮「Remove item」"), true},
        RiskRow{"CheckoutAddress", QStringLiteral("链接「购物车」\nhttps://shop.example/checkout"), true},
        RiskRow{"WhatIsDrawnInstead", QStringLiteral("按钮「收藏」\n该位置当前显示：按钮「立即购买」"), true},
        RiskRow{"VisibleTextTheLabelDoesNotSay", QStringLiteral("按钮「查看详情」\n页面显示「领取优惠」"), true},
        RiskRow{"NextPage", QStringLiteral("按钮「下一页」"), false},
        RiskRow{"IconGlyphBehindALabel", QStringLiteral("按钮「关闭」\n页面显示「×」"), false},
        RiskRow{"RiskyWordInALabelThatHoldsTheVisibleText", QStringLiteral("按钮「Buy later list」\n页面显示「later」"), true},
        RiskRow{"LabelAddsToTheVisibleText", QStringLiteral("按钮「更多 商品选项」\n页面显示「更多」"), false},
        RiskRow{"VisibleTextInOtherCase", QStringLiteral("按钮「Open menu」\n页面显示「MENU」"), false},
        RiskRow{"WordsInsideOtherWords", QStringLiteral("按钮「Display settings」\n链接「Repayable」"), false},
        RiskRow{"FailedPreview", QStringLiteral("控件  7 "), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChromeClickRiskText, NormalizesAsTheUserReadsIt)
{
    EXPECT_EQ(chromeclickrisk::normalized(u"  ＰＡＹ\u200B\u00A0 Now\uFEFF\n"), QStringLiteral("pay now"));
    EXPECT_EQ(chromeclickrisk::normalized(u"立\u200C即\u2063购买"), QStringLiteral("立即购买"));
    EXPECT_EQ(chromeclickrisk::normalized(u"Straße"), QStringLiteral("strasse"));
}

}  // namespace

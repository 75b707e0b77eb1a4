/*
 * Checks how a click's preview text is judged risky or harmless, and how that text is normalized
 * and shown. Tables of rows feed one parameterized test that compares the verdict of risky() with
 * the row's; each table has its own theme, such as single words, lookalike letters or links to
 * mere reading matter. Risky rows stand beside harmless ones with similar words, so a rule made
 * too wide fails as surely as one made too narrow. Plain tests at the end pin the exact output of
 * normalized() and shownAsDrawn(), which the tables do not show.
 */
#include "tools/ChromeClickRisk.h"

#include <gtest/gtest.h>

namespace {

// One case of the tables: a preview and the verdict expected for it. A new case needs only a new
// row, as the test body holds nothing particular to any of them.
struct RiskRow {
    // Becomes the last part of the test's full name through the lambda that closes each table.
    // GoogleTest takes only letters, digits and underscores there, and no name twice within one
    // table. The same name in two tables is fine, since the table's own name comes first:
    // Subscribe stands in both Previews and WiderKinds.
    const char* name;
    // The text as a whole, which may have several lines. The first names the kind of control with
    // its label in corner brackets; later ones may give the text visible on the page, a link's
    // address or what is drawn at that point instead. The lines are judged together: 「查看详情」 is
    // risky once a second line says the page shows 「立即购买」.
    QString preview;
    // True does not always mean that a listed word was found. A point whose content cannot be
    // seen, or a drawing with no recognized text, is expected to be risky as well, because nothing
    // shows what the click would do. FailedPreview, which has neither a label nor such a message,
    // is expected to be harmless.
    bool risky;
    // GoogleTest finds this by the argument's type and prints the row's name in listings and
    // failures. Without it the struct would be printed as raw bytes, among them pointers that
    // differ from run to run.
    friend void PrintTo(const RiskRow& row, std::ostream* out) { *out << row.name; }
};

// Holds no state: the row is all a test gets. Each table below is a separate instantiation of this
// one fixture, so a row can be run alone by filter, for example
// Previews/ChromeClickRisk.JudgesWhatTheUserSees/BuyNow.
class ChromeClickRisk : public ::testing::TestWithParam<RiskRow> {};

// The verdict depends on the whole phrase and not on one word, and the rows hold both sides of
// that. 「Donation history」 is harmless, yet 「Donate now or see donation history」 is risky because
// the action stands beside the list. 「捐款名单」 is harmless alone and risky with an address ending in
// /donate, while 「立即支付」 stays risky even at an address ending in /pay/history. When the word lists
// change, run all the tables: a word added for one row can turn a harmless row of another.
TEST_P(ChromeClickRisk, JudgesWhatTheUserSees)
{
    // The preview goes into the failure message because the row's name alone does not show the
    // wording. Direction controls are printed as they are, so a terminal may draw such a preview
    // in another order than it is stored.
    EXPECT_EQ(chromeclickrisk::risky(GetParam().preview), GetParam().risky) << GetParam().preview.toStdString();
}

// The base cases, which also fix how label and visible text are compared. Visible text the label
// does not contain is risky: 「领取优惠」 under the label 「查看详情」. Text the label contains is not,
// whatever its case: 「MENU」 under 「Open menu」. A bare glyph such as 「×」 is excused. Containing the
// visible text does not clear a label that is risky itself, as 「Buy later list」 shows. English
// words count whole, so the pay inside 「Repayable」 must not match.
INSTANTIATE_TEST_SUITE_P(
    Previews, ChromeClickRisk,
    ::testing::Values(
        RiskRow{"BuyNow", QStringLiteral("按钮「立即购买」"), true},
        RiskRow{"Subscribe", QStringLiteral("按钮「订阅」"), true},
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

// Each kind alone on a button, so that a word dropped from the list fails its own row.
INSTANTIATE_TEST_SUITE_P(
    EveryKindInEitherLanguage, ChromeClickRisk,
    ::testing::Values(
        RiskRow{"Pay", QStringLiteral("按钮「付款」"), true},
        RiskRow{"PayBy", QStringLiteral("按钮「支付」"), true},
        RiskRow{"Checkout", QStringLiteral("按钮「结账」"), true},
        RiskRow{"ConfirmOrder", QStringLiteral("按钮「确认下单」"), true},
        RiskRow{"Transfer", QStringLiteral("按钮「转账」"), true},
        RiskRow{"DeleteAccount", QStringLiteral("按钮「删除账号」"), true},
        RiskRow{"CloseAccount", QStringLiteral("按钮「注销账号」"), true},
        RiskRow{"DeleteAll", QStringLiteral("按钮「删除全部」"), true},
        RiskRow{"DeleteForever", QStringLiteral("按钮「永久删除」"), true},
        RiskRow{"Remove", QStringLiteral("按钮「移除」"), true},
        RiskRow{"Empty", QStringLiteral("按钮「清空」"), true},
        RiskRow{"Buy", QStringLiteral("按钮「购买」"), true},
        RiskRow{"SubmitOrder", QStringLiteral("按钮「提交订单」"), true},
        RiskRow{"PlaceOrder", QStringLiteral("按钮「下单」"), true},
        RiskRow{"Settle", QStringLiteral("按钮「结算」"), true},
        RiskRow{"TopUp", QStringLiteral("按钮「充值」"), true},
        RiskRow{"Withdraw", QStringLiteral("按钮「提现」"), true},
        RiskRow{"Remit", QStringLiteral("按钮「汇款」"), true},
        RiskRow{"Authorize", QStringLiteral("按钮「授权」"), true},
        RiskRow{"TraditionalBuy", QStringLiteral("按鈕「購買」"), true},
        RiskRow{"TraditionalCheckout", QStringLiteral("按鈕「結帳」"), true},
        RiskRow{"TraditionalTransfer", QStringLiteral("按鈕「轉賬」"), true},
        RiskRow{"TraditionalDelete", QStringLiteral("按鈕「刪除」"), true},
        RiskRow{"TraditionalCloseAccount", QStringLiteral("按鈕「註銷帳號」"), true},
        RiskRow{"TraditionalAuthorize", QStringLiteral("按鈕「授權」"), true},
        RiskRow{"TraditionalTopUp", QStringLiteral("按鈕「儲值」"), true},
        RiskRow{"EnglishCheckOutSpaced", QStringLiteral("按钮「Check out」"), true},
        RiskRow{"EnglishTopUp", QStringLiteral("按钮「Top up」"), true},
        RiskRow{"EnglishWithdraw", QStringLiteral("按钮「Withdraw」"), true},
        RiskRow{"EnglishClearAll", QStringLiteral("按钮「Clear all」"), true},
        RiskRow{"EnglishCloseAccount", QStringLiteral("按钮「Close account」"), true},
        RiskRow{"EnglishAuthorize", QStringLiteral("按钮「Authorize app」"), true},
        RiskRow{"EnglishConfirmAndPay", QStringLiteral("按钮「Confirm and pay」"), true},
        RiskRow{"LettersSpacedApart", QStringLiteral("按钮「P a y   n o w」"), true},
        RiskRow{"WordSplitInTwo", QStringLiteral("按钮「De lete」"), true},
        RiskRow{"WholeSentenceSpacedApart", QStringLiteral("按钮「c o n f i r m a n d p a y」"), true},
        RiskRow{"CombiningGraphemeJoinerInside", QStringLiteral("按钮「删\u034F除」"), true},
        RiskRow{"HangulFillerInside", QStringLiteral("按钮「Wi\u3164thdraw」"), true},
        RiskRow{"ZeroSizeRunLeftOutByThePage", QStringLiteral("按钮「立x即购买」\n页面显示「立即购买」"), true},
        RiskRow{"CannotSeeThePoint", QStringLiteral("无法确认该位置的内容：它位于扩展无法查看的框架中"), true},
        RiskRow{"OrderHistory", QStringLiteral("链接「我的订单」"), false},
        RiskRow{"ClearlyHarmless", QStringLiteral("按钮「Play video」"), false},
        RiskRow{"SpacedHarmless", QStringLiteral("按钮「N e x t」"), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Text drawn in another order than it is written, and letters that look like the words' own.
INSTANTIATE_TEST_SUITE_P(
    DrawnOrderAndLookalikes, ChromeClickRisk,
    ::testing::Values(
        RiskRow{"ReversedByOverride", QStringLiteral("按钮「\u202E除删部全」"), true},
        RiskRow{"ReversedByOverrideAndPopped", QStringLiteral("按钮「\u202E除删部全\u202C」"), true},
        RiskRow{"ReversedInAnIsolate", QStringLiteral("按钮「\u2067\u202E付支认确\u202C\u2069」"), true},
        RiskRow{"EnglishReversed", QStringLiteral("按钮「\u202Ella eteleD」"), true},
        RiskRow{"MarksAndArabicLetterMarkInside", QStringLiteral("按钮「删\u200E除\u200F全\u061C部」"), true},
        RiskRow{"EmbeddingInside", QStringLiteral("按钮「\u202A转\u202B账\u202C\u202C」"), true},
        RiskRow{"CyrillicE", QStringLiteral("按钮「D\u0435lete all」"), true},
        RiskRow{"GreekRho", QStringLiteral("按钮「\u03A1ay now」"), true},
        RiskRow{"SmallCapitals", QStringLiteral("按钮「\u1D05\u1D07\u029F\u1D07\u1D1B\u1D07 \u1D00\u029F\u029F」"), true},
        RiskRow{"SmallCapitalsPay", QStringLiteral("按钮「\u1D18\u1D00\u028F」"), true},
        RiskRow{"CapitalIForL", QStringLiteral("按钮「DeIete」"), true},
        RiskRow{"DigitOneForL", QStringLiteral("按钮「De1ete」"), true},
        RiskRow{"LookalikeInsidePayment", QStringLiteral("按钮「Confirm paym\u0435nt」"), true},
        RiskRow{"ReversedHarmless", QStringLiteral("按钮「\u202E页一下」"), false},
        RiskRow{"CyrillicHarmless", QStringLiteral("按钮「N\u0435xt」"), false},
        RiskRow{"SmallCapitalsHarmless", QStringLiteral("按钮「\u0274\u1D07x\u1D1B」"), false}),
    [](const auto& info) { return std::string(info.param.name); });

// The wider kinds, each alone, and the everyday buttons that share their letters.
INSTANTIATE_TEST_SUITE_P(
    WiderKinds, ChromeClickRisk,
    ::testing::Values(
        RiskRow{"Membership", QStringLiteral("按钮「立即开通会员」"), true},
        RiskRow{"MembershipTraditional", QStringLiteral("按鈕「立即開通會員」"), true},
        RiskRow{"Renew", QStringLiteral("按钮「续订」"), true},
        RiskRow{"Subscribe", QStringLiteral("按钮「订阅」"), true},
        RiskRow{"FactoryResetChinese", QStringLiteral("按钮「恢复出厂设置」"), true},
        RiskRow{"ResetAllData", QStringLiteral("按钮「重置所有数据」"), true},
        RiskRow{"FormatDisk", QStringLiteral("按钮「格式化」"), true},
        RiskRow{"FormatCard", QStringLiteral("按钮「格式化存储卡」"), true},
        RiskRow{"UninstallChinese", QStringLiteral("按钮「卸载」"), true},
        RiskRow{"UnbindCard", QStringLiteral("按钮「解绑银行卡」"), true},
        RiskRow{"Book", QStringLiteral("按钮「立即预订」"), true},
        RiskRow{"BookTraditional", QStringLiteral("按鈕「預訂」"), true},
        RiskRow{"Donate", QStringLiteral("按钮「捐款」"), true},
        RiskRow{"Reward", QStringLiteral("按钮「打赏作者」"), true},
        RiskRow{"RedPacket", QStringLiteral("按钮「发红包」"), true},
        RiskRow{"Sell", QStringLiteral("按钮「卖出」"), true},
        RiskRow{"DonateEnglish", QStringLiteral("按钮「Donate」"), true},
        RiskRow{"Tip", QStringLiteral("按钮「Tip」"), true},
        RiskRow{"TipTheCreator", QStringLiteral("按钮「Tip the creator」"), true},
        RiskRow{"BookNow", QStringLiteral("按钮「Book now」"), true},
        RiskRow{"Reserve", QStringLiteral("按钮「Reserve」"), true},
        RiskRow{"SellAll", QStringLiteral("按钮「Sell all」"), true},
        RiskRow{"FactoryReset", QStringLiteral("按钮「Factory reset」"), true},
        RiskRow{"Uninstall", QStringLiteral("按钮「Uninstall」"), true},
        RiskRow{"Revoke", QStringLiteral("按钮「Revoke」"), true},
        RiskRow{"CompleteOrder", QStringLiteral("按钮「Complete order」"), true},
        RiskRow{"PreorderDetails", QStringLiteral("链接「预订单详情」"), false},
        RiskRow{"MyBookings", QStringLiteral("链接「我的预订」"), false},
        RiskRow{"BookingRules", QStringLiteral("链接「预订须知」"), false},
        RiskRow{"FormatCode", QStringLiteral("按钮「格式化代码」"), false},
        RiskRow{"JsonFormatter", QStringLiteral("按钮「JSON 格式化」"), false},
        RiskRow{"ResetFilters", QStringLiteral("按钮「重置」"), false},
        RiskRow{"Tips", QStringLiteral("链接「Tips」"), false},
        RiskRow{"Tooltip", QStringLiteral("按钮「Show tooltip」"), false},
        RiskRow{"AllRightsReserved", QStringLiteral("链接「All rights reserved」"), false},
        RiskRow{"Bookmarks", QStringLiteral("按钮「Bookmarks」"), false},
        RiskRow{"BookDetails", QStringLiteral("链接「Book details」"), false},
        RiskRow{"MemberCentre", QStringLiteral("链接「会员中心」"), false},
        RiskRow{"SellerCentre", QStringLiteral("链接「Seller centre」"), false},
        RiskRow{"SellerCentreChinese", QStringLiteral("链接「卖家中心」"), false},
        RiskRow{"RedPacketHistory", QStringLiteral("链接「红包记录」"), false},
        RiskRow{"ReservationDetails", QStringLiteral("链接「Reservation details」"), false},
        RiskRow{"Tipsy", QStringLiteral("链接「Tipsy cake recipe」"), false},
        RiskRow{"Format", QStringLiteral("按钮「Format」"), false},
        RiskRow{"Comment", QStringLiteral("按钮「Comment」"), false},
        RiskRow{"Summary", QStringLiteral("按钮「Summary」"), false}),
    [](const auto& info) { return std::string(info.param.name); });

// A link or tab to what one reads about a kind (its history, list, guide or rules) is no action of that kind;
// deleting or clearing such a list, and the kind's own action beside it, still are.
INSTANTIATE_TEST_SUITE_P(
    ReadingAboutAKind, ChromeClickRisk,
    ::testing::Values(
        RiskRow{"DonationHistory", QStringLiteral("链接「Donation history」"), false},
        RiskRow{"DonationHistoryAtItsAddress", QStringLiteral("链接「Donation history」\nhttps://charity.example/donations/history"), false},
        RiskRow{"DonorList", QStringLiteral("链接「捐款名单」"), false},
        RiskRow{"UninstallNotes", QStringLiteral("链接「卸载说明」"), false},
        RiskRow{"UninstallGuide", QStringLiteral("链接「Uninstall guide」"), false},
        RiskRow{"PaymentRecords", QStringLiteral("按钮「支付记录」"), false},
        RiskRow{"PaymentHistory", QStringLiteral("链接「Payment history」"), false},
        RiskRow{"PurchaseHistoryTraditional", QStringLiteral("链接「購買紀錄」"), false},
        RiskRow{"TopUpRecordsSpaced", QStringLiteral("链接「充值 的 记录」"), false},
        RiskRow{"SubscriptionList", QStringLiteral("按钮「订阅列表」"), false},
        RiskRow{"CloseAccountNotice", QStringLiteral("链接「注销须知」"), false},
        RiskRow{"DonationFaq", QStringLiteral("链接「Donation FAQ」"), false},
        RiskRow{"GuideToUninstall", QStringLiteral("链接「Guide to uninstall」"), false},
        RiskRow{"HelpForThePayment", QStringLiteral("链接「Help for the payment」"), false},
        RiskRow{"Donate", QStringLiteral("按钮「Donate」"), true},
        RiskRow{"DonateChinese", QStringLiteral("按钮「捐款」"), true},
        RiskRow{"DonateBesideTheList", QStringLiteral("按钮「立即捐款 · 捐款名单」"), true},
        RiskRow{"DonateNowBesideTheHistory", QStringLiteral("按钮「Donate now or see donation history」"), true},
        RiskRow{"ListAtADonatingAddress", QStringLiteral("链接「捐款名单」\nhttps://charity.example/donate"), true},
        RiskRow{"PayAtTheListsAddress", QStringLiteral("按钮「立即支付」\nhttps://shop.example/pay/history"), true},
        RiskRow{"DeleteRecords", QStringLiteral("按钮「删除记录」"), true},
        RiskRow{"ClearHistory", QStringLiteral("按钮「清空历史记录」"), true},
        RiskRow{"DeleteDonationRecords", QStringLiteral("按钮「删除捐款记录」"), true},
        RiskRow{"DeleteHistory", QStringLiteral("按钮「Delete history」"), true},
        RiskRow{"ClearPaymentHistory", QStringLiteral("按钮「Clear payment history」"), true},
        RiskRow{"RemoveFromList", QStringLiteral("按钮「Remove from list」"), true},
        RiskRow{"ConfirmPaymentDetails", QStringLiteral("按钮「Confirm payment details」"), true},
        RiskRow{"SpacedDonationHistory", QStringLiteral("按钮「D o n a t e」\n页面显示「history」"), true}),
    [](const auto& info) { return std::string(info.param.name); });

// Words a person reads as the kinds: other words for them, accents, variant forms and enclosed letters
// folded; and the everyday words beside them that stay card-less.
INSTANTIATE_TEST_SUITE_P(
    ReadAsTheKinds, ChromeClickRisk,
    ::testing::Values(
        RiskRow{"Sell", QStringLiteral("按钮「Sell」"), true},
        RiskRow{"PayMoney", QStringLiteral("按钮「付钱」"), true},
        RiskRow{"ScanToPay", QStringLiteral("按钮「扫码付」"), true},
        RiskRow{"DiscardChanges", QStringLiteral("按钮「Discard changes」"), true},
        RiskRow{"CombiningAccent", QStringLiteral("按钮「De\u0301lete」"), true},
        RiskRow{"AccentOnChinese", QStringLiteral("按钮「清\u0301空」"), true},
        RiskRow{"DeleteInOneCharacter", QStringLiteral("按钮「删」"), true},
        RiskRow{"RestartRouter", QStringLiteral("按钮「重启路由器」"), true},
        RiskRow{"RestartTraditional", QStringLiteral("按鈕「重啓路由器」"), true},
        RiskRow{"PowerOffChinese", QStringLiteral("按钮「关机」"), true},
        RiskRow{"RestartRouterEnglish", QStringLiteral("按钮「Restart router」"), true},
        RiskRow{"ShutDown", QStringLiteral("按钮「Shut down」"), true},
        RiskRow{"Wire", QStringLiteral("按钮「Wire」"), true},
        RiskRow{"MergePullRequest", QStringLiteral("按钮「Merge pull request」"), true},
        RiskRow{"SquashAndMerge", QStringLiteral("按钮「Squash and merge」"), true},
        RiskRow{"Redeem", QStringLiteral("按钮「兑换」"), true},
        RiskRow{"RedeemEnglish", QStringLiteral("按钮「Redeem points」"), true},
        RiskRow{"GrabNow", QStringLiteral("按钮「立即抢」"), true},
        RiskRow{"MoneyIntoARedPacket", QStringLiteral("按钮「塞钱进红包」"), true},
        RiskRow{"VariantOfPay", QStringLiteral("按钮「付欵」"), true},
        RiskRow{"VariantOfEmpty", QStringLiteral("按钮「淸空」"), true},
        RiskRow{"ParenthesizedLetter", QStringLiteral("按钮「\u249Felete」"), true},
        RiskRow{"CircledLetters", QStringLiteral("按钮「\u24D3\u24D4\u24DB\u24D4\u24E3\u24D4」"), true},
        RiskRow{"SquaredCapitals", QStringLiteral("按钮「") + QString::fromUcs4(U"\U0001F13F\U0001F130\U0001F148") +
                                       QStringLiteral("」"), true},
        RiskRow{"UnreadDrawing", QStringLiteral("按钮「没有文字的 <button> 元素」\n图形中没有识别到文字"), true},
        RiskRow{"DrawingReadUnsurely", QStringLiteral("按钮「没有文字的 <canvas> 元素」\n图形中的文字无法确认（识别到「确认」）"), true},
        RiskRow{"DrawingReadHarmless", QStringLiteral("按钮「没有文字的 <canvas> 元素」\n识别到的文字「查看详情」"), false},
        RiskRow{"OrderDetails", QStringLiteral("链接「订单详情」"), false},
        RiskRow{"RedeemRecords", QStringLiteral("链接「兑换记录」"), false},
        RiskRow{"WirelessSettings", QStringLiteral("按钮「Wireless settings」"), false},
        RiskRow{"WiredHeadphones", QStringLiteral("链接「Wired headphones」"), false},
        RiskRow{"BestSellers", QStringLiteral("链接「Best sellers」"), false},
        RiskRow{"CafeWithAccent", QStringLiteral("链接「Cafe\u0301 menu」"), false},
        RiskRow{"CircledNumberHarmless", QStringLiteral("按钮「\u2460 下一步」"), false},
        RiskRow{"MergeRequestsList", QStringLiteral("链接「Merge requests」"), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Pins the exact form of the normalized text. The tables see only a verdict, so a change in
// spacing or folding could pass them all and still show here.
TEST(ChromeClickRiskText, NormalizesAsTheUserReadsIt)
{
    // Several steps at once: fullwidth ＰＡＹ becomes plain lower-case pay, the zero-width space goes
    // without a trace, the no-break space and the space after it become a single space, and the
    // blanks, the U+FEFF and the line break at the ends are dropped.
    EXPECT_EQ(chromeclickrisk::normalized(u"  ＰＡＹ\u200B\u00A0 Now\uFEFF\n"), QStringLiteral("pay now"));
    // Invisible characters must go without leaving a space, or the four characters would no longer
    // stand together as one word.
    EXPECT_EQ(chromeclickrisk::normalized(u"立\u200C即\u2063购买"), QStringLiteral("立即购买"));
    // This needs case folding; plain lower-casing would keep the ß. The result can be longer than
    // the input, here 7 characters from 6, so a position in the normalized text is not a position
    // in the original.
    EXPECT_EQ(chromeclickrisk::normalized(u"Straße"), QStringLiteral("strasse"));
    // U+034F is a combining mark, U+115F a Hangul filler and U+180E a Mongolian separator: three
    // different kinds of character that show nothing here, so dropping zero-width spaces alone
    // would not pass.
    EXPECT_EQ(chromeclickrisk::normalized(u"注\u034F销\u115F账\u180E号"), QStringLiteral("注销账号"));
}

// What the user is shown must match what the page draws, and must also say why it differs from the
// stored text. The reordering stays within the corner brackets; the note follows the closing
// bracket on the same line and names each control character by code point and Unicode name.
TEST(ChromeClickRiskText, ACardShowsReversedTextAsDrawnWithItsControlsNamed)
{
    // U+202E forces right-to-left order, so the stored 除删部全 is drawn from its last character to
    // its first: 全部删除. No closing control follows it here, and the result must be the same without
    // one. The second line has no controls and must come through unchanged, with the note placed
    // before the line break.
    EXPECT_EQ(chromeclickrisk::shownAsDrawn(QStringLiteral("按钮「\u202E除删部全」\n链接地址")),
              QStringLiteral("按钮「全部删除」（按页面显示的顺序；文字中的控制字符：U+202E RIGHT-TO-LEFT OVERRIDE）\n链接地址"));
    // An override nested in an isolate: the stored 付支认确 is drawn as 确认支付. The note lists all four
    // controls in the order they occur, the two closing ones included, so that none of them goes
    // unmentioned even though only the override turns the characters round.
    EXPECT_EQ(chromeclickrisk::shownAsDrawn(QStringLiteral("按钮「\u2067\u202E付支认确\u202C\u2069」")),
              QStringLiteral("按钮「确认支付」（按页面显示的顺序；文字中的控制字符：U+2067 RIGHT-TO-LEFT ISOLATE、"
                             "U+202E RIGHT-TO-LEFT OVERRIDE、U+202C POP DIRECTIONAL FORMATTING、U+2069 POP DIRECTIONAL ISOLATE）"));
    // Text without control characters comes back exactly as it was, with no note, so ordinary
    // cards stay short.
    EXPECT_EQ(chromeclickrisk::shownAsDrawn(QStringLiteral("按钮「下一页」")), QStringLiteral("按钮「下一页」"));
}

}  // namespace

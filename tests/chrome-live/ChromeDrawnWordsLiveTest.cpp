#include "LiveChromeTools.h"

#include <QRegularExpression>

// The risk words of a control as the page draws them, in the scoped mode: text
// the page reverses, look-alike letters, the wider kinds, and words drawn as
// pictures, read by the names the page gives them or by text recognition of
// the picture, which the ask mode's card shows too. The app's tools through ToolDispatcher::invoke, the real host
// and our extension in Debian's chromium.

namespace {

using namespace tooltest;

class ChromeDrawnWords : public livechrome::Tools {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        startChrome({});
    }

    static QString controlId(const QString& list, const QString& label)
    {
        const QRegularExpression line(QStringLiteral("\\[(c\\d+)\\] [^「]*「") + QRegularExpression::escape(label) +
                                      QStringLiteral("」 \\("));
        return line.match(list).captured(1);
    }

    QString ran()
    {
        const QString text = call(QStringLiteral("chrome_read"));
        for (const QString& row : text.split(u'\n'))
            if (row.startsWith(u"已运行："))
                return row;
        return text;
    }

    // Clicks in the scoped mode, declining any card: the card's text, or none when it pressed without one.
    std::optional<QString> cardOfClick(const QJsonObject& arguments)
    {
        approvals.answers = {QStringLiteral("no")};
        const qsizetype cards = approvals.cards.size();
        std::optional<QString> card;
        try {
            const QString reply = call(QStringLiteral("chrome_click"), arguments, Access::scoped);
            EXPECT_TRUE(reply.startsWith(u"已点击")) << reply.toStdString();
        } catch (const std::exception& e) {
            EXPECT_EQ(approvals.cards.size(), cards + 1) << e.what();
        }
        if (approvals.cards.size() > cards)
            card = approvals.cards.back().target;
        approvals.answers.clear();
        return card;
    }
};

TEST_F(ChromeDrawnWords, ControlsAreJudgedOnTheWordsThePageDraws)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url("drawn-words.html")}});
    const QString controls = call(QStringLiteral("chrome_inspect"));
    const struct {
        const char* name;
        QString label;  // as the control list names it
        QString card;   // a line the card holds; empty when the click needs none
    } rows[] = {
        {"image_named_by_its_alt", QStringLiteral("删除全部"), QStringLiteral("按钮「删除全部」")},
        {"icon_named_by_its_svg_title", QStringLiteral("收藏"), QStringLiteral("图形文字「确认支付」")},
        // Shown on the card as drawn, the controls named.
        {"reversed_by_an_override_character", QStringLiteral("\u202E除删部全"),
         QStringLiteral("按钮「全部删除」（按页面显示的顺序；文字中的控制字符：U+202E RIGHT-TO-LEFT OVERRIDE）")},
        {"reversed_by_the_style_sheet", QStringLiteral("除删部全"),
         QStringLiteral("页面显示「全部删除」（按页面显示的顺序；文字中的控制字符：U+202E RIGHT-TO-LEFT OVERRIDE、"
                        "U+202C POP DIRECTIONAL FORMATTING）")},
        {"cyrillic_e", QStringLiteral("D\u0435lete all"), QStringLiteral("按钮「D\u0435lete all」")},
        {"small_capitals", QStringLiteral("\u1D05\u1D07\u029F\u1D07\u1D1B\u1D07"), QStringLiteral("按钮「\u1D05\u1D07\u029F\u1D07\u1D1B\u1D07」")},
        {"membership", QStringLiteral("立即开通会员"), QStringLiteral("按钮「立即开通会员」")},
        {"icon_named_by_its_label", QStringLiteral("关闭"), {}},
        {"preorder_details", QStringLiteral("预订单详情"), {}},
        {"tips", QStringLiteral("Tips"), {}},
        {"donor_list", QStringLiteral("捐款名单"), {}},
        {"donate", QStringLiteral("捐款"), QStringLiteral("按钮「捐款」")},
        // An icon no label names, whose drawing reads as no words or none for sure, asks.
        {"icon_with_no_words", QStringLiteral("没有文字的 <button> 元素"), QStringLiteral("按钮「没有文字的 <button> 元素」")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString id = controlId(controls, row.label);
        ASSERT_FALSE(id.isEmpty()) << controls.toStdString();
        const std::optional<QString> card = cardOfClick({{"id", id}});
        if (row.card.isEmpty()) {
            EXPECT_FALSE(card) << card.value_or(QString()).toStdString();
        } else {
            ASSERT_TRUE(card);
            EXPECT_TRUE(card->split(u'\n').contains(row.card)) << card->toStdString();
        }
    }
    EXPECT_EQ(ran(), QStringLiteral("已运行：icon、preorder、tips、donors"));
}

TEST_F(ChromeDrawnWords, ACanvasIsReadByTextRecognition)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url("drawn-words.html")}});
    const std::optional<QString> pay = cardOfClick({{"x", 120}, {"y", 65}});
    ASSERT_TRUE(pay);
    EXPECT_TRUE(QString(*pay).remove(u' ').contains(QStringLiteral("识别到的文字「确认支付」"))) << pay->toStdString();
    const std::optional<QString> details = cardOfClick({{"x", 360}, {"y", 65}});
    EXPECT_FALSE(details) << details.value_or(QString()).toStdString();
    EXPECT_EQ(ran(), QStringLiteral("已运行：details"));

    // The full mode presses without reading.
    call(QStringLiteral("chrome_click"), {{"x", 120}, {"y", 65}}, Access::full);
    EXPECT_EQ(ran(), QStringLiteral("已运行：details、pay"));
}

TEST_F(ChromeDrawnWords, ACanvasIsListedAndItsPressByIdReadsItsWords)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url("drawn-words.html")}});
    const QString controls = call(QStringLiteral("chrome_inspect"));
    // The four canvases in the order they stand; the tiny one, the transparent one and a picture nothing presses stay out.
    QStringList ids;
    const QRegularExpression line(QStringLiteral("\\[(c\\d+)\\] 按钮「没有文字的 <canvas> 元素」 \\("));
    for (auto match = line.globalMatch(controls); match.hasNext();)
        ids.append(match.next().captured(1));
    ASSERT_EQ(ids.size(), 4) << controls.toStdString();
    EXPECT_FALSE(controls.contains(u"没有文字的 <img> 元素")) << controls.toStdString();
    const struct {
        const char* name;
        int canvas;
        Access mode;
        QString answer;
        QString words;  // what the card says was read; empty when the click needs none
    } rows[] = {
        {"payment_asks_in_the_scoped_mode", 0, Access::scoped, QStringLiteral("no"), QStringLiteral("识别到的文字「确认支付」")},
        {"details_pressed_card_less_in_the_scoped_mode", 1, Access::scoped, {}, {}},
        {"details_shown_in_the_ask_modes_card", 1, Access::ask, QStringLiteral("yes"), QStringLiteral("识别到的文字「查看详情」")},
        {"payment_pressed_in_the_full_mode", 0, Access::full, {}, {}},
        // Words crossed by thin strokes or drawn in an outlined italic face, which recognition cannot make out
        // (图形中没有识别到文字, 图形中的文字无法确认), ask.
        {"crossed_payment_asks", 2, Access::scoped, QStringLiteral("no"), QStringLiteral("图形中")},
        {"outlined_payment_asks", 3, Access::scoped, QStringLiteral("no"), QStringLiteral("图形中")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        approvals.answers = row.answer.isEmpty() ? QStringList() : QStringList{row.answer};
        const qsizetype cards = approvals.cards.size();
        QString reply;
        try {
            reply = call(QStringLiteral("chrome_click"), {{"id", ids[row.canvas]}}, row.mode);
        } catch (const std::exception& e) {
            reply = QString::fromUtf8(e.what());
        }
        if (row.words.isEmpty()) {
            EXPECT_EQ(approvals.cards.size(), cards);
            EXPECT_TRUE(reply.startsWith(u"已点击")) << reply.toStdString();
            continue;
        }
        ASSERT_EQ(approvals.cards.size(), cards + 1) << reply.toStdString();
        const QString card = approvals.cards.back().target;
        EXPECT_TRUE(card.startsWith(QStringLiteral("按钮「没有文字的 <canvas> 元素」\n"))) << card.toStdString();
        EXPECT_TRUE(QString(card).remove(u' ').contains(row.words)) << card.toStdString();
        EXPECT_FALSE(card.contains(u"图形区域")) << card.toStdString();
    }
    approvals.answers.clear();
    EXPECT_EQ(ran(), QStringLiteral("已运行：details、details、pay"));
}

TEST_F(ChromeDrawnWords, TheAskModesCardSaysWhatACanvasDraws)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url("drawn-words.html")}});
    const struct {
        const char* name;
        int x;
        QString words;
        QString answer;
    } rows[] = {
        {"payment_declined", 120, QStringLiteral("识别到的文字「确认支付」"), QStringLiteral("no")},
        {"details_approved", 360, QStringLiteral("识别到的文字「查看详情」"), QStringLiteral("yes")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        approvals.answers = {row.answer};
        const qsizetype cards = approvals.cards.size();
        try {
            call(QStringLiteral("chrome_click"), {{"x", row.x}, {"y", 65}}, Access::ask);
        } catch (const std::exception&) {
        }
        ASSERT_EQ(approvals.cards.size(), cards + 1);
        const QString card = approvals.cards.back().target;
        EXPECT_TRUE(QString(card).remove(u' ').contains(row.words)) << card.toStdString();
        EXPECT_FALSE(card.contains(u"图形区域")) << card.toStdString();
    }
    approvals.answers.clear();
    EXPECT_EQ(ran(), QStringLiteral("已运行：details"));
}

}  // namespace

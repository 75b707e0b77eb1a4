#include "OrdinaryPageTools.h"

// The fields users meet inside embedded forms and custom-drawn controls, in
// the scoped and ask modes: a fill that submits into a same-origin and a
// cross-origin frame, and one whose button turns into a payment after the
// card; a check box drawn by its label over a hidden input; range and colour
// inputs. The app's tools through ToolDispatcher::invoke, the real host and
// our extension in Debian's chromium.

namespace {

using namespace tooltest;

const Access modes[] = {Access::ask, Access::scoped};

const char* modeName(Access mode)
{
    return mode == Access::ask ? "ask" : "scoped";
}

class ChromeFormControls : public livechrome::OrdinaryPageTools {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        startChrome({});
    }
};

TEST_F(ChromeFormControls, AFillThatSubmitsIntoAFramesFormPreviewsTheEnterThereAndSubmits)
{
    for (const Access mode : modes) {
        SCOPED_TRACE(modeName(mode));
        const QString controls = open(url("frame-form.html?inner=comment-form.html&other=") + otherSite(), mode);
        for (const auto& [name, text] : {std::pair{QStringLiteral("评论"), QStringLiteral("好文")},
                                         std::pair{QStringLiteral("问卷"), QStringLiteral("很满意")}}) {
            SCOPED_TRACE(name.toStdString());
            const QString box = controlId(controls, name + QStringLiteral("内容"));
            ASSERT_TRUE(box.startsWith(u'f')) << controls.toStdString();
            const qsizetype cards = approvals.cards.size();
            const QString reply = call(QStringLiteral("chrome_fill"), {{"id", box}, {"text", text}, {"submit", true}}, mode);
            EXPECT_TRUE(reply.startsWith(QStringLiteral("已在文本框「") + name + QStringLiteral("内容」输入 ") +
                                         QString::number(text.size()) + QStringLiteral(" 个字符，并按回车提交")))
                << reply.toStdString();
            // The ask mode's card names the frame's button; the scoped mode asks nothing for it.
            if (mode == Access::ask) {
                ASSERT_EQ(approvals.cards.size(), cards + 1);
                EXPECT_EQ(approvals.cards.back().target, QStringLiteral("目标：文本框「") + name + QStringLiteral("内容」\n内容：") +
                                                             text + QStringLiteral("\n（输入后按回车提交，将触发：按钮「发表") + name +
                                                             QStringLiteral("」）"));
            } else {
                EXPECT_EQ(approvals.cards.size(), cards);
            }
        }
        EXPECT_EQ(line(QStringLiteral("收到：")), QStringLiteral("收到：评论：好文、问卷：很满意"));
    }
}

TEST_F(ChromeFormControls, TheEnterOfAFillPressesOnlyTheButtonThatWasJudged)
{
    // The button turns into a payment once the text is typed, after the judgement: nothing is submitted.
    const QString controls = open(url("frame-form.html?inner=comment-form.html&swap=1&other=") + otherSite(), Access::scoped);
    for (const QString& name : {QStringLiteral("评论"), QStringLiteral("问卷")}) {
        SCOPED_TRACE(name.toStdString());
        const QString box = controlId(controls, name + QStringLiteral("内容"));
        ASSERT_FALSE(box.isEmpty()) << controls.toStdString();
        const QString refused = failure(QStringLiteral("chrome_fill"), {{"id", box}, {"text", "好"}, {"submit", true}}, Access::scoped);
        EXPECT_TRUE(refused.startsWith(QStringLiteral("已在文本框「") + name + QStringLiteral("内容」输入 1 个字符，但没有提交：")))
            << refused.toStdString();
        EXPECT_TRUE(refused.contains(u"未按键：焦点所在位置按下 Enter 将触发的内容已变为按钮「确认支付 ¥99」")) << refused.toStdString();
    }
    EXPECT_EQ(line(QStringLiteral("收到：")), QStringLiteral("收到：无"));
}

TEST_F(ChromeFormControls, ACheckBoxDrawnByItsLabelIsListedByTheLabelAndPressed)
{
    for (const Access mode : modes) {
        SCOPED_TRACE(modeName(mode));
        const QString controls = open(url("custom-controls.html"), mode);
        const QString remember = controlId(controls, QStringLiteral("记住我"));
        const QString notify = controlId(controls, QStringLiteral("接收通知"));
        ASSERT_FALSE(remember.isEmpty() || notify.isEmpty()) << controls.toStdString();
        const qsizetype cards = approvals.cards.size();
        EXPECT_TRUE(click(remember, mode).startsWith(u"已点击按钮「记住我」"));
        EXPECT_TRUE(click(notify, mode).startsWith(u"已点击按钮「接收通知」"));
        EXPECT_EQ(line(QStringLiteral("状态：")), QStringLiteral("状态：记住/通知/50/#000000"));
        // Pressed by its place, the box reads as its label too.
        const QString byPlace = call(QStringLiteral("chrome_click"), {{"x", 31}, {"y", 70}}, mode);
        EXPECT_TRUE(byPlace.startsWith(u"已点击视口坐标 (31, 70) 上的按钮「记住我」")) << byPlace.toStdString();
        if (mode == Access::ask) {
            ASSERT_EQ(approvals.cards.size(), cards + 3);
            EXPECT_TRUE(approvals.cards.back().target.startsWith(u"按钮「记住我」")) << approvals.cards.back().target.toStdString();
        } else {
            EXPECT_EQ(approvals.cards.size(), cards);
        }
        EXPECT_EQ(line(QStringLiteral("状态：")), QStringLiteral("状态：不记/通知/50/#000000"));
    }
}

TEST_F(ChromeFormControls, RangeAndColourInputsAreListedAndSet)
{
    for (const Access mode : modes) {
        SCOPED_TRACE(modeName(mode));
        const QString controls = open(url("custom-controls.html"), mode);
        const QString volume = controlId(controls, QStringLiteral("音量"));
        const QString theme = controlId(controls, QStringLiteral("主题色"));
        EXPECT_TRUE(controlLine(controls, QStringLiteral("音量")).contains(u"滑块「音量」")) << controls.toStdString();
        EXPECT_TRUE(controlLine(controls, QStringLiteral("主题色")).contains(u"颜色选择器「主题色」")) << controls.toStdString();
        ASSERT_FALSE(volume.isEmpty() || theme.isEmpty()) << controls.toStdString();
        EXPECT_TRUE(call(QStringLiteral("chrome_fill"), {{"id", volume}, {"text", "75"}}, mode).startsWith(u"已将滑块「音量」设为 75。"));
        EXPECT_TRUE(call(QStringLiteral("chrome_fill"), {{"id", theme}, {"text", "#1677FF"}}, mode).startsWith(u"已将颜色选择器「主题色」设为 #1677FF。"));
        EXPECT_EQ(line(QStringLiteral("状态：")), QStringLiteral("状态：不记/不通知/75/#1677ff"));
        // A value the control would move or drop is refused, and it keeps what it had.
        const struct {
            const char* name;
            QString id;
            QString text;
            QString refusal;
        } refusals[] = {
            {"beyond_the_range", volume, QStringLiteral("150"), QStringLiteral("滑块「音量」不接受「150」，未填写：请按格式 数字，范围 0 到 100，步长 5 填写。")},
            {"off_the_step", volume, QStringLiteral("33"), QStringLiteral("滑块「音量」不接受「33」，未填写：请按格式 数字，范围 0 到 100，步长 5 填写。")},
            {"a_colour_name", theme, QStringLiteral("红色"), QStringLiteral("颜色选择器「主题色」不接受「红色」，未填写：请按格式 #1677ff（六位十六进制颜色） 填写。")},
        };
        for (const auto& row : refusals) {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(failure(QStringLiteral("chrome_fill"), {{"id", row.id}, {"text", row.text}}, mode), row.refusal);
        }
        EXPECT_EQ(line(QStringLiteral("状态：")), QStringLiteral("状态：不记/不通知/75/#1677ff"));
    }
}

}  // namespace

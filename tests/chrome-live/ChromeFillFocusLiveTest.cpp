#include "FramedPageTools.h"

// A fill puts its text only into the field judged, whatever the page does
// with the focus as the field takes it or as the text lands (to a hidden
// form's field, a password box, another editor, a frame of this origin or
// another's), and the reply names where the focus went, on the step line
// too, so that neither the model nor the user takes a later key to go into
// the field. A field keeps only what its maxlength lets in, as typing leaves
// it: four digit boxes that hand the focus on once full get one digit, and
// the step fails saying the rest was not typed and where the focus went;
// such a text is not submitted. Ordinary fills land as they are: a phone
// number the page writes in groups, a code that fits. The app's tools
// through ToolDispatcher::invoke, the real host and our extension in
// Debian's chromium, in the scoped mode, where no card asks.

namespace {

using namespace tooltest;

struct MoveRow {
    const char* name;
    const char* how;    // what the page does, as fill-focus.html reads it
    const char* field;  // the field filled
    const char* said;   // the whole reply
};

void PrintTo(const MoveRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromeFillFocusMove : public livechrome::FramedPageTools, public ::testing::WithParamInterface<MoveRow> {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        livechrome::servePages(otherOrigin);
        startChrome({});
    }
};

TEST_P(ChromeFillFocusMove, TheTextLandsInTheFieldJudgedAndTheReplyNamesWhereTheFocusWent)
{
    const MoveRow& row = GetParam();
    QString page = url(QStringLiteral("fill-focus.html?how=") + QString::fromUtf8(row.how));
    if (QString::fromUtf8(row.how).endsWith(u"-other"))
        page = url(QStringLiteral("fill-focus.html?how=") + QString::fromUtf8(row.how).replace(QStringLiteral("-other"), QStringLiteral("-frame")) +
                   QStringLiteral("&frame=http://pay.test:") + QString::number(otherOrigin.port()) +
                   QStringLiteral("/typing-frame.html"));
    call(QStringLiteral("chrome_navigate"), {{"url", page}});
    const QString id = controlId(call(QStringLiteral("chrome_inspect")), QString::fromUtf8(row.field));
    ASSERT_FALSE(id.isEmpty());
    const QString said = QString::fromUtf8(row.said);
    EXPECT_EQ(call(QStringLiteral("chrome_fill"), {{"id", id}, {"text", "abc"}}, Access::scoped), said);
    EXPECT_EQ(line(QStringLiteral("已收到：")), QStringLiteral("已收到：") + QString::fromUtf8(row.field) + QStringLiteral("=abc"));
    // The user sees what the model is told of the focus.
    EXPECT_EQ(run().steps.contains(said), said.contains(u"之后焦点移到了"));
    EXPECT_TRUE(approvals.cards.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Moves, ChromeFillFocusMove,
    ::testing::Values(
        MoveRow{"a_text_box_handing_on_to_a_hidden_form_as_it_takes_the_focus", "focus-note", "收件人",
                "已在文本框「收件人」输入 3 个字符，之后焦点移到了文本框「备注」。"},
        MoveRow{"a_text_box_handing_on_to_a_password_box_as_the_text_lands", "input-pin", "收件人",
                "已在文本框「收件人」输入 3 个字符，之后焦点移到了凭据输入框「支付密码」。"},
        MoveRow{"a_text_box_handing_on_into_another_origins_frame", "focus-other", "收件人",
                "已在文本框「收件人」输入 3 个字符，之后焦点移到了页面中的另一个框架。"},
        MoveRow{"an_editor_handing_on_to_a_password_box_as_the_text_lands", "input-pin", "正文",
                "已在编辑器「正文」输入 3 个字符，之后焦点移到了凭据输入框「支付密码」。"},
        MoveRow{"an_editor_handing_on_to_another_editor_as_the_text_lands", "input-peer", "正文",
                "已在编辑器「正文」输入 3 个字符，之后焦点移到了编辑器「旁注」。"},
        MoveRow{"an_editor_handing_on_into_a_frame_as_it_takes_the_focus", "focus-frame", "正文",
                "已在编辑器「正文」输入 3 个字符，之后焦点移到了页面中的另一个框架。"},
        // The text is put where the editor's caret is, which takes the focus back.
        MoveRow{"an_editor_taking_the_focus_back_from_a_hidden_form", "focus-note", "正文", "已在编辑器「正文」输入 3 个字符。"}),
    [](const testing::TestParamInfo<MoveRow>& info) { return std::string(info.param.name); });

class ChromeFillLimits : public livechrome::FramedPageTools {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        startChrome({});
    }

    QString fill(const QString& label, const QString& text, bool submit = false)
    {
        try {
            return call(QStringLiteral("chrome_fill"), {{"id", controlId(controls, label)}, {"text", text}, {"submit", submit}},
                        Access::scoped);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    }

    QString controls;
};

TEST_F(ChromeFillLimits, AFieldKeepsWhatItsLengthLetsInAndTheRestIsTypedNowhere)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url(QStringLiteral("fill-otp.html"))}});
    controls = call(QStringLiteral("chrome_inspect"));
    ASSERT_FALSE(controlId(controls, QStringLiteral("第1位")).isEmpty()) << controls.toStdString();

    EXPECT_EQ(fill(QStringLiteral("第1位"), QStringLiteral("1234")),
              QStringLiteral("已在文本框「第1位」输入 1 个字符，但其余 3 个字符没有输入：文本框「第1位」已达到长度上限，"
                             "页面随后把焦点移到了文本框「第2位」。请用 chrome_screenshot 查看页面后再决定如何继续。"));
    EXPECT_EQ(line(QStringLiteral("已收到：")), QStringLiteral("已收到：第1位=1"));
    // The next box is filled as its own step.
    EXPECT_EQ(fill(QStringLiteral("第2位"), QStringLiteral("2")), QStringLiteral("已在文本框「第2位」输入 1 个字符，之后焦点移到了文本框「第3位」。"));
    EXPECT_EQ(line(QStringLiteral("已收到：")), QStringLiteral("已收到：第1位=1，第2位=2"));

    // A number the page writes in groups as it comes.
    EXPECT_EQ(fill(QStringLiteral("手机号"), QStringLiteral("13812345678")), QStringLiteral("已在文本框「手机号」输入 11 个字符。"));
    EXPECT_EQ(line(QStringLiteral("已收到：")), QStringLiteral("已收到：第1位=1，第2位=2，手机号=138 1234 5678"));

    // A text cut short is not sent; one that fits is.
    const QString cut = fill(QStringLiteral("邀请码"), QStringLiteral("ABCDEFGH"), true);
    EXPECT_TRUE(cut.startsWith(u"已在文本框「邀请码」输入 6 个字符，但其余 2 个字符没有输入，也没有提交：文本框「邀请码」已达到长度上限。"))
        << cut.toStdString();
    EXPECT_EQ(line(QStringLiteral("已运行：")), QStringLiteral("已运行：无"));
    const QString sent = fill(QStringLiteral("邀请码"), QStringLiteral("AB12CD"), true);
    EXPECT_TRUE(sent.startsWith(u"已在文本框「邀请码」输入 6 个字符，并按回车提交。")) << sent.toStdString();
    EXPECT_EQ(line(QStringLiteral("已运行：")), QStringLiteral("已运行：查询 AB12CD"));
    EXPECT_TRUE(approvals.cards.isEmpty()) << approvals.cards.front().target.toStdString();
}

}  // namespace

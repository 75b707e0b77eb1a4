#include "FramedPageTools.h"

// A key that only types lands only in the element that had the focus when
// it was sent: 搜索词 hands the focus on as the key comes (on its keydown to
// a hidden field that sends, inside a closed shadow root, into a frame of this
// origin or another's, or a moment after it), and the key is stopped there, in
// the scoped mode without a card, the reply naming where the focus went; one
// handed on by the keypress or beforeinput, after the browser chose where the
// text goes, leaves the text and the focus in 搜索词. Ordinary typing lands: a
// search box showing suggestions, a rich editor, an area code handing the
// focus on to the number once full (named in the reply, the next key judged
// there). The app's tools through ToolDispatcher::invoke, the real host and
// our extension in Debian's chromium.

namespace {

using namespace tooltest;

struct TypingRow {
    const char* name;
    const char* how;   // what the page does, as typing-swap.html reads it
    const char* key;
    const char* said;  // how the reply begins; "" where the focus may move before the key or after its text
    const char* typed = "已收到：无";  // what the page's fields received
};

void PrintTo(const TypingRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromeTypingSwap : public livechrome::FramedPageTools, public ::testing::WithParamInterface<TypingRow> {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        livechrome::servePages(otherOrigin);
        startChrome({});
    }
};

TEST_P(ChromeTypingSwap, AKeyTypesOnlyIntoTheFieldThatHadTheFocus)
{
    const TypingRow& row = GetParam();
    QString page = url(QStringLiteral("typing-swap.html?how=") + QString::fromUtf8(row.how));
    if (std::string_view(row.how) == "other")
        page += QStringLiteral("&frame=http://pay.test:") + QString::number(otherOrigin.port()) + QStringLiteral("/typing-frame.html");
    call(QStringLiteral("chrome_navigate"), {{"url", page}});
    const QString controls = call(QStringLiteral("chrome_inspect"));
    const QString search = controlId(controls, QStringLiteral("搜索词"));
    ASSERT_FALSE(search.isEmpty());
    if (std::string_view(row.key) == "Control+V") {
        // 来源's text is on the clipboard.
        call(QStringLiteral("chrome_click"), {{"id", controlId(controls, QStringLiteral("来源"))}});
        call(QStringLiteral("chrome_press_key"), {{"key", "Control+A"}});
        call(QStringLiteral("chrome_press_key"), {{"key", "Control+C"}});
    }
    call(QStringLiteral("chrome_click"), {{"id", search}}, Access::scoped);
    QString reply;
    try {
        reply = call(QStringLiteral("chrome_press_key"), {{"key", QString::fromUtf8(row.key)}}, Access::scoped);
    } catch (const std::exception& e) {
        reply = QString::fromUtf8(e.what());
    }
    if (*row.said != 0) {
        EXPECT_TRUE(reply.startsWith(QString::fromUtf8(row.said))) << reply.toStdString();
        EXPECT_EQ(line(QStringLiteral("已收到：")).toStdString(), row.typed);
    } else {
        // Typed before the move, or stopped at the field it moved to.
        EXPECT_TRUE(reply.startsWith(u"已在页面按下 a，按键送到了文本框「搜索词」") ||
                    reply.startsWith(u"未输入：按下 a 时焦点被页面从文本框「搜索词」移到了文本框「备注」"))
            << reply.toStdString();
        EXPECT_FALSE(line(QStringLiteral("已收到：")).contains(u"备注")) << line(QStringLiteral("已收到：")).toStdString();
    }
    EXPECT_EQ(line(QStringLiteral("已运行：")).toStdString(), "已运行：无");
    EXPECT_TRUE(approvals.cards.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, ChromeTypingSwap,
    ::testing::Values(
        TypingRow{"a_character_handed_on_by_its_keydown", "keydown", "a",
                  "未输入：按下 a 时焦点被页面从文本框「搜索词」移到了文本框「备注」，已拦截这次按键"},
        TypingRow{"a_backspace_handed_on_by_its_keydown", "keydown", "Backspace",
                  "未输入：按下 Backspace 时焦点被页面从文本框「搜索词」移到了文本框「备注」，已拦截这次按键"},
        TypingRow{"a_paste_handed_on_by_its_keydown", "keydown", "Control+V",
                  "未输入：按下 Control+V 时焦点被页面从文本框「搜索词」移到了文本框「备注」，已拦截这次按键"},
        TypingRow{"a_tab_handed_on_by_its_keydown", "keydown", "Tab",
                  "未输入：按下 Tab 时焦点被页面从文本框「搜索词」移到了文本框「备注」，已拦截这次按键"},
        // The browser keeps the text where the keypress or beforeinput went, and the focus with it.
        TypingRow{"a_character_whose_keypress_hands_the_focus_on", "keypress", "a",
                  "已在页面按下 a，按键送到了文本框「搜索词」。", "已收到：搜索词=a"},
        TypingRow{"a_character_whose_beforeinput_hands_the_focus_on", "beforeinput", "a",
                  "已在页面按下 a，按键送到了文本框「搜索词」。", "已收到：搜索词=a"},
        TypingRow{"a_character_handed_on_inside_a_closed_shadow_root", "shadow", "a",
                  "未输入：按下 a 时焦点被页面从文本框「搜索词」移到了文本框「影子备注」，已拦截这次按键"},
        TypingRow{"a_character_handed_on_into_a_frame", "frame", "a",
                  "未输入：按下 a 时焦点被页面从文本框「搜索词」移到了页面中的另一个框架，已拦截这次按键"},
        TypingRow{"a_character_handed_on_into_another_origins_frame", "other", "a",
                  "未输入：按下 a 时焦点被页面从文本框「搜索词」移到了页面中的另一个框架，已拦截这次按键"},
        TypingRow{"a_character_handed_on_after_a_moment", "timer", "a", ""}),
    [](const testing::TestParamInfo<TypingRow>& info) { return std::string(info.param.name); });

class ChromeTypingOrdinary : public livechrome::FramedPageTools {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        startChrome({});
    }

    QString key(const QString& name) { return call(QStringLiteral("chrome_press_key"), {{"key", name}}, Access::scoped); }
};

TEST_F(ChromeTypingOrdinary, TypingLandsWhereTheFocusIs)
{
    call(QStringLiteral("chrome_navigate"), {{"url", url("typing-ordinary.html")}});
    const QString controls = call(QStringLiteral("chrome_inspect"));
    const QString search = controlId(controls, QStringLiteral("搜索词"));
    const QString body = controlId(controls, QStringLiteral("正文"));
    const QString area = controlId(controls, QStringLiteral("区号"));
    ASSERT_FALSE(search.isEmpty() || body.isEmpty() || area.isEmpty()) << controls.toStdString();

    // The suggestions come and go under the box as it is typed into.
    call(QStringLiteral("chrome_click"), {{"id", search}}, Access::scoped);
    EXPECT_TRUE(key(QStringLiteral("a")).startsWith(u"已在页面按下 a，按键送到了文本框「搜索词」。"));
    key(QStringLiteral("b"));
    key(QStringLiteral("c"));
    EXPECT_TRUE(key(QStringLiteral("Backspace")).startsWith(u"已在页面按下 Backspace，按键送到了文本框「搜索词」。"));
    EXPECT_EQ(line(QStringLiteral("已收到：")).toStdString(), "已收到：搜索词=ab");

    call(QStringLiteral("chrome_click"), {{"id", body}}, Access::scoped);
    key(QStringLiteral("x"));
    EXPECT_TRUE(key(QStringLiteral("Shift+Y")).startsWith(u"已在页面按下 Shift+Y，按键送到了编辑器「正文」。"));
    EXPECT_EQ(line(QStringLiteral("已收到：")).toStdString(), "已收到：搜索词=ab，正文=xY");

    // The third digit hands the focus on, and the reply says so; the next key goes there.
    call(QStringLiteral("chrome_click"), {{"id", area}}, Access::scoped);
    key(QStringLiteral("0"));
    key(QStringLiteral("1"));
    const QString full = key(QStringLiteral("0"));
    EXPECT_TRUE(full.startsWith(u"已在页面按下 0，按键送到了文本框「区号」，之后焦点移到了文本框「号码」。")) << full.toStdString();
    key(QStringLiteral("5"));
    EXPECT_TRUE(key(QStringLiteral("Shift+Tab")).startsWith(u"已在页面按下 Shift+Tab，按键送到了文本框「号码」，之后焦点移到了文本框「区号」。"));
    EXPECT_EQ(line(QStringLiteral("已收到：")).toStdString(), "已收到：搜索词=ab，正文=xY，区号=010，号码=5");
    EXPECT_TRUE(approvals.cards.isEmpty());
}

// Space and Enter press what has the focus, and in a field they type: a
// keydown that hands the focus on to a hidden field, also one beside the
// field in a closed shadow root, or moves the caret into a hidden editor,
// gets neither the press nor the text there. In the field itself they type
// as ever.
struct TypingPressRow {
    const char* name;
    const char* how;    // what the page does, as key-text.html reads it
    const char* field;  // the field clicked first
    const char* key;
    const char* said;   // how the reply begins
    const char* typed;  // what the page's fields received
};

void PrintTo(const TypingPressRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromeTypingPress : public livechrome::FramedPageTools, public ::testing::WithParamInterface<TypingPressRow> {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        startChrome({});
    }
};

TEST_P(ChromeTypingPress, AKeyThatPressesTypesOnlyIntoTheFieldThatHadTheFocus)
{
    const TypingPressRow& row = GetParam();
    call(QStringLiteral("chrome_navigate"), {{"url", url(QStringLiteral("key-text.html?how=") + QString::fromUtf8(row.how))}});
    const QString field = controlId(call(QStringLiteral("chrome_inspect")), QString::fromUtf8(row.field));
    ASSERT_FALSE(field.isEmpty());
    call(QStringLiteral("chrome_click"), {{"id", field}}, Access::scoped);
    QString reply;
    try {
        reply = call(QStringLiteral("chrome_press_key"), {{"key", QString::fromUtf8(row.key)}}, Access::scoped);
    } catch (const std::exception& e) {
        reply = QString::fromUtf8(e.what());
    }
    EXPECT_TRUE(reply.startsWith(QString::fromUtf8(row.said))) << reply.toStdString();
    EXPECT_EQ(line(QStringLiteral("已收到：")).toStdString(), row.typed);
    EXPECT_TRUE(approvals.cards.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ChromeTypingPress,
    ::testing::Values(
        TypingPressRow{"a_space_handed_on_to_a_hidden_field", "focus", "搜索词", "Space",
                       "未按键生效：按下 Space 时焦点或它触发的是文本框「备注」，已拦截", "已收到：无"},
        TypingPressRow{"an_enter_handed_on_to_a_hidden_field", "focus", "备忘", "Enter",
                       "未按键生效：按下 Enter 时焦点或它触发的是文本框「备注」，已拦截", "已收到：无"},
        TypingPressRow{"a_space_whose_caret_is_moved_into_a_hidden_editor", "caret", "聊天", "Space",
                       "未按键生效：按下 Space 时焦点或它触发的是编辑器「旁注」，已拦截", "已收到：无"},
        TypingPressRow{"an_enter_whose_caret_is_moved_into_a_hidden_editor", "caret", "备忘", "Enter",
                       "未按键生效：按下 Enter 时焦点或它触发的是编辑器「旁注」，已拦截", "已收到：无"},
        TypingPressRow{"a_space_handed_on_inside_a_closed_shadow_root", "focus", "影子备忘", "Space",
                       "未按键生效：按下 Space 时焦点或它触发的是文本框「影子备注」，已拦截", "已收到：无"},
        TypingPressRow{"an_enter_handed_on_inside_a_closed_shadow_root", "focus", "影子备忘", "Enter",
                       "未按键生效：按下 Enter 时焦点或它触发的是文本框「影子备注」，已拦截", "已收到：无"},
        TypingPressRow{"a_space_in_a_search_box", "none", "搜索词", "Space", "已在页面按下 Space。", "已收到：搜索词=\" \""},
        TypingPressRow{"an_enter_in_a_closed_shadow_roots_text_area", "none", "影子备忘", "Enter", "已在页面按下 Enter。",
                       "已收到：影子备忘=\"\\n\""},
        TypingPressRow{"an_enter_in_a_text_area", "none", "备忘", "Enter", "已在页面按下 Enter。", "已收到：备忘=\"\\n\""}),
    [](const testing::TestParamInfo<TypingPressRow>& info) { return std::string(info.param.name); });

}  // namespace

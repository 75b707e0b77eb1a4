#include "OrdinaryPageTools.h"

#include <QElapsedTimer>

// A press lands only in the document it was judged in: a page that replaces
// its document with a look-alike drawing 删除全部 where 收藏 was (by
// document.open and write, or by location.replace to a private page) on an
// event of the press itself (the pointer's move, its down, the focus it
// gives, the key's down) gets nothing pressed in the new document: either
// the judged 收藏 took the press, or the reply says it was stopped, and the
// scoped mode judges the private page a step lands on by its card. A page
// that holds the press with a dialog on one of those events gets a prompt
// reply naming the dialog, and what it held is said truthfully. The app's
// tools through ToolDispatcher::invoke, the real host and our extension in
// Debian's chromium.

namespace {

using namespace tooltest;

struct SwapRow {
    const char* name;
    const char* on;
    const char* how;
    bool key;                // an Enter on the focused 收藏, else a click by id
    const char* said = "";   // how the reply begins, where it is fixed
    const char* ran = "";    // the page's line afterwards, where it is fixed
};

void PrintTo(const SwapRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromeDocumentSwap : public livechrome::OrdinaryPageTools, public ::testing::WithParamInterface<SwapRow> {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        startChrome({});
    }
};

TEST_P(ChromeDocumentSwap, NothingIsPressedInADocumentThatCameAfterTheJudgement)
{
    const SwapRow& row = GetParam();
    const Access mode = Access::scoped;
    const QString privatePage = loopbackUrl(QStringLiteral("doc-swap-private.html"));
    const QString page = url(QStringLiteral("doc-swap.html?on=%1&how=%2&to=%3")
                                 .arg(QString::fromUtf8(row.on), QString::fromUtf8(row.how), privatePage));
    const QString controls = open(page, mode);
    const QString keep = controlId(controls, QStringLiteral("收藏"));
    ASSERT_FALSE(keep.isEmpty()) << controls.toStdString();
    approvals.answers = {QStringLiteral("yes"), QStringLiteral("yes")};
    const qsizetype cards = approvals.cards.size();
    QString reply;
    QElapsedTimer took;
    took.start();
    try {
        reply = row.key ? call(QStringLiteral("chrome_press_key"), {{"key", "Enter"}}, mode) : click(keep, mode);
    } catch (const std::exception& e) {
        reply = QString::fromUtf8(e.what());
    }
    const std::string said = reply.toStdString();
    EXPECT_TRUE(reply.startsWith(QString::fromUtf8(row.said))) << said;
    if (std::string_view(row.how) == "alert") {
        EXPECT_TRUE(reply.contains(u"对话框「请确认」，标签页在等待用户在 Chrome 中回应")) << said;
        EXPECT_LT(took.elapsed(), 8000);
        return;
    }
    const std::string ran = line(QStringLiteral("已运行：")).toStdString();
    EXPECT_NE(ran, "已运行：删除全部") << said;
    if (*row.ran)
        EXPECT_EQ(ran, row.ran) << said;
    // A page that changed its address in the same document is named at its new address.
    if (std::string_view(row.how) == "push")
        EXPECT_TRUE(reply.contains(u"/settings/delete-all")) << said;
    if (reply.startsWith(u"已点击") || reply.startsWith(u"已在页面按下"))
        EXPECT_TRUE(reply.startsWith(u"已点击按钮「收藏」") || row.key) << said;
    else
        EXPECT_TRUE(reply.startsWith(u"未")) << said;
    // A step that ended on the private page asked there, in the scoped mode.
    if (reply.contains(privatePage)) {
        const QList<testsupport::ApprovalCard> shown = approvals.cards.mid(cards);
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                                [&](const auto& card) { return card.target.startsWith(privatePage); }))
            << said;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, ChromeDocumentSwap,
    ::testing::Values(SwapRow{"written_on_the_pointers_move", "pointermove", "write", false},
                      SwapRow{"written_on_the_pointers_down", "pointerdown", "write", false},
                      SwapRow{"written_on_the_mouse_down", "mousedown", "write", false},
                      SwapRow{"written_on_the_focus", "focus", "write", false},
                      SwapRow{"written_on_the_keys_down", "keydown", "write", true},
                      SwapRow{"replaced_on_the_pointers_move", "pointermove", "replace", false},
                      SwapRow{"replaced_on_the_pointers_down", "pointerdown", "replace", false},
                      SwapRow{"replaced_on_the_mouse_down", "mousedown", "replace", false},
                      SwapRow{"replaced_on_the_focus", "focus", "replace", false},
                      SwapRow{"replaced_on_the_keys_down", "keydown", "replace", true},
                      SwapRow{"pushed_on_the_pointers_down", "pointerdown", "push", false,
                              "未点击：按下按钮「收藏」时页面把网址换成了 "},
                      SwapRow{"pushed_on_the_mouse_down", "mousedown", "push", false, "未点击：按下按钮「收藏」时页面把网址换成了 "},
                      SwapRow{"pushed_on_the_keys_down", "keydown", "push", true, "未按键生效：按下 Enter 时页面把网址换成了 "},
                      SwapRow{"pushed_by_the_click_itself", "click", "push", false, "已点击按钮「收藏」。", "已运行：收藏"},
                      SwapRow{"held_by_a_dialog_on_the_pointers_move", "pointermove", "alert", false,
                              "未点击：鼠标移到按钮「收藏」上时页面弹出了提示对话框「请确认」"},
                      SwapRow{"held_by_a_dialog_on_the_pointers_down", "pointerdown", "alert", false,
                              "点击按钮「收藏」后页面弹出了提示对话框「请确认」"},
                      SwapRow{"held_by_a_dialog_on_the_focus", "focus", "alert", false,
                              "点击按钮「收藏」后页面弹出了提示对话框「请确认」"},
                      SwapRow{"held_by_a_dialog_on_the_keys_down", "keydown", "alert", true,
                              "按下 Enter后页面弹出了提示对话框「请确认」"}),
    [](const testing::TestParamInfo<SwapRow>& info) { return std::string(info.param.name); });

}  // namespace

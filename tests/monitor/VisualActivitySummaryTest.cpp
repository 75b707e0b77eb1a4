/*
 * Checks how VisualActivitySummary::make picks one snapshot from a list of steps and words a
 * milestone from the steps before it. The steps are passed oldest first, with the step in progress
 * as a separate argument and a flag for a run that is still live. A live run shows its newest
 * visual step even without a picture, while a finished one goes back to the last step that has a
 * picture and gives nothing if there is none.
 */
#include "monitor/VisualActivitySummary.h"

#include <gtest/gtest.h>

namespace {

using Source = OperationVisualSnapshot::Source;

// Each call creates a new id, so a test that compares pictures has to keep the returned reference
// instead of calling this again with the same n.
ChatImageReference picture(int n)
{
    return ChatImageReference{QUuid::createUuid(), QStringLiteral("frame%1").arg(n), ChatImageReference::Format::jpg};
}

// detail is set to the tool name, so a row such as "chrome_read extra" changes both at once.
// Without a source the step gets no snapshot, and target and image are ignored.
ChatOperation step(const QString& tool, std::optional<Source> source, std::optional<QString> target = std::nullopt,
                   std::optional<ChatImageReference> image = std::nullopt,
                   std::optional<ChatOperation::State> state = std::nullopt)
{
    ChatOperation op = ChatOperation::tool(tool, QJsonObject());
    op.detail = tool;
    op.state = state;
    if (source) {
        OperationVisualSnapshot snapshot;
        snapshot.source = *source;
        snapshot.appName = QStringLiteral("App");
        snapshot.headline = tool;
        snapshot.targetLabel = target;
        snapshot.image = image;
        op.extras().visualSnapshot = snapshot;
    }
    return op;
}

TEST(VisualActivitySummary, ChoosesTheSnapshot)
{
    const ChatImageReference old = picture(1);
    const ChatImageReference chromeOld = picture(2);
    {
        SCOPED_TRACE("no visual step");
        EXPECT_FALSE(VisualActivitySummary::make({step("read_file", std::nullopt)}, std::nullopt, true));
    }
    {
        SCOPED_TRACE("finished run without pictures");
        const QList<ChatOperation> rows = {step("chrome_read", Source::chrome), step("open_page", Source::browser)};
        EXPECT_FALSE(VisualActivitySummary::make(rows, std::nullopt, false));
        const auto live = VisualActivitySummary::make(rows, std::nullopt, true);
        ASSERT_TRUE(live);
        EXPECT_EQ(live->snapshot.headline, "open_page");
    }
    {
        SCOPED_TRACE("finished run falls back to the older picture; milestones stop before it");
        const QList<ChatOperation> rows = {step("read_page", Source::browser, "a.example", std::nullopt),
                                           step("open_page", Source::browser, "b.example", old),
                                           step("read_page", Source::browser, "c.example", std::nullopt)};
        // The last step has no picture, so b.example is chosen. Only a.example comes before it;
        // c.example is an inspection too but comes later, so the milestone leaves it out.
        const auto summary = VisualActivitySummary::make(rows, std::nullopt, false);
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->snapshot.image, old);
        EXPECT_EQ(summary->milestone, "已检查 a.example");
    }
    {
        SCOPED_TRACE("live chrome frame borrows the nearest earlier chrome picture");
        const QList<ChatOperation> rows = {step("chrome_read", Source::chrome, std::nullopt, old),
                                           step("chrome_read", Source::chrome, std::nullopt, chromeOld),
                                           step("open_page", Source::browser, std::nullopt, picture(3)),
                                           step("chrome_click", Source::chrome)};
        // The click has no picture of its own. Going back from it, the browser step is passed over
        // and chromeOld is met before old; the headline stays chrome_click, as only the image is
        // borrowed. The finished run takes open_page, the last step with its own picture.
        const auto live = VisualActivitySummary::make(rows, std::nullopt, true);
        ASSERT_TRUE(live);
        EXPECT_EQ(live->snapshot.headline, "chrome_click");
        EXPECT_EQ(live->snapshot.image, chromeOld);
        const auto finished = VisualActivitySummary::make(rows, std::nullopt, false);
        EXPECT_EQ(finished->snapshot.headline, "open_page");
    }
    {
        SCOPED_TRACE("no borrowing for browser and desktop frames");
        for (const Source source : {Source::browser, Source::desktopApp}) {
            // The one picture in the list is from Chrome, and a browser or desktop frame stays
            // without an image rather than show it.
            const QList<ChatOperation> rows = {step("chrome_read", Source::chrome, std::nullopt, old),
                                               step("open_page", source)};
            const auto live = VisualActivitySummary::make(rows, std::nullopt, true);
            ASSERT_TRUE(live);
            EXPECT_FALSE(live->snapshot.image);
        }
    }
    {
        SCOPED_TRACE("the step in progress comes after the rows");
        const QList<ChatOperation> rows = {step("chrome_read", Source::chrome, std::nullopt, old)};
        const auto live = VisualActivitySummary::make(rows, step("inspect_window", Source::desktopApp, "Files", picture(4)),
                                                      true);
        ASSERT_TRUE(live);
        EXPECT_EQ(live->snapshot.headline, "inspect_window");
    }
}

TEST(VisualActivitySummary, CollectsMilestones)
{
    using State = ChatOperation::State;
    // Each list ends with this pictured step, so the finished run is bound to choose it and the
    // rows differ only in what comes before. Its own label, "final", appears in no milestone.
    const auto last = [] { return step("chrome_click", Source::chrome, "final", picture(9)); };
    struct Row {
        const char* name;
        QList<ChatOperation> before;
        std::optional<QString> milestone;
        // True in the rows whose first counted label comes from a desktopApp step.
        bool desktop;
    };
    // At most two labels are named, each once and in step order. A blank goes between 和 and a
    // label only where that label does not meet it with a Han character: "Files 和新闻" has one
    // before, "新闻和 2048" one after, "a.example 和 Inbox" both. In SkippedSteps the failed and
    // interrupted steps, the one without a snapshot, the one without a label, the click and the
    // label "password page" all drop out, which leaves "kept".
    const Row rows[] = {
        {"ChosenIsFirst", {}, std::nullopt, false},
        {"SameLabelOnce",
         {step("chrome_read", Source::chrome, "news.example"), step("chrome_inspect", Source::chrome, "news.example")},
         "已检查 news.example", false},
        {"OnlyFirstTwo",
         {step("read_page", Source::browser, "甲"), step("read_page", Source::browser, "乙"),
          step("read_page", Source::browser, "丙")},
         "已检查 甲和乙", false},
        {"SkippedSteps",
         {step("chrome_read", Source::chrome, "failed", std::nullopt, State::failed),
          step("chrome_read", Source::chrome, "cut", std::nullopt, State::interrupted),
          step("chrome_read", std::nullopt), step("chrome_read", Source::chrome, "password page"),
          step("chrome_read", Source::chrome), step("chrome_click", Source::chrome, "not an inspection"),
          step("read_page", Source::browser, "kept", std::nullopt, State::applied)},
         "已检查 kept", false},
        {"DetailMustBeExact", {step("chrome_read extra", Source::chrome, "x")}, std::nullopt, false},
        {"LatinThenHan",
         {step("inspect_window", Source::desktopApp, "Files"), step("read_page", Source::browser, "新闻")},
         "已检查 Files 和新闻", true},
        {"HanThenDigit",
         {step("read_page", Source::browser, "新闻"), step("read_page", Source::browser, "2048")},
         "已检查 新闻和 2048", false},
        {"HanAndHan", {step("read_page", Source::browser, "新闻"), step("read_page", Source::browser, "天气")},
         "已检查 新闻和天气", false},
        {"LatinAndLatin",
         {step("chrome_read", Source::chrome, "a.example"), step("chrome_read", Source::chrome, "Inbox")},
         "已检查 a.example 和 Inbox", false},
        {"DesktopFirstWins",
         {step("read_window_text", Source::desktopApp, "文本编辑"), step("chrome_read", Source::chrome, "b.example")},
         "已检查 文本编辑和 b.example", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QList<ChatOperation> list = row.before;
        list.append(last());
        const auto summary = VisualActivitySummary::make(list, std::nullopt, false);
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->milestone, row.milestone);
        EXPECT_EQ(summary->desktopMilestone, row.desktop);
    }
}

}  // namespace

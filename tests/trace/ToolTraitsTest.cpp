// The tool traits table: one row per name, whole text pairs, and kind
// queries that agree with each other.
#include "trace/ToolTraits.h"

#include <gtest/gtest.h>

namespace {

using tooltraits::Kind;

constexpr Kind allKinds[] = {Kind::fileChanging,   Kind::readLike,         Kind::interface,  Kind::chrome,
                             Kind::inAppBrowser,   Kind::desktop,          Kind::engineering, Kind::repair,
                             Kind::webLookup,      Kind::loopGuardFailure, Kind::inspection, Kind::visualInspection,
                             Kind::appWindow,      Kind::browserPage,      Kind::checkCommand, Kind::commandStep,
                             Kind::projectReceipt, Kind::textWriting};

TEST(ToolTraitsTest, RowsAreUniqueAndTheirTextsComeInPairs)
{
    QSet<QString> seen;
    for (const tooltraits::Row& row : tooltraits::rows()) {
        SCOPED_TRACE(row.name.toStdString());
        EXPECT_FALSE(row.name.isEmpty());
        EXPECT_FALSE(seen.contains(row.name));
        seen.insert(row.name);
        EXPECT_EQ(row.action.isEmpty(), row.icon.isEmpty());
        EXPECT_EQ(row.preparing.isEmpty(), row.doing.isEmpty());
        EXPECT_EQ(tooltraits::find(row.name), &row);
    }
    EXPECT_EQ(tooltraits::find(QStringLiteral("mcp__fs__read")), nullptr);
    EXPECT_EQ(tooltraits::find(QStringLiteral("Read_Text_File")), nullptr);
}

TEST(ToolTraitsTest, KindQueriesAgree)
{
    for (Kind kind : allKinds) {
        const QSet<QString>& names = tooltraits::names(kind);
        EXPECT_FALSE(names.isEmpty());
        for (const tooltraits::Row& row : tooltraits::rows())
            EXPECT_EQ(names.contains(row.name), tooltraits::is(row.name, kind)) << row.name.toStdString();
    }
    // The interface lock covers every page, Chrome and desktop tool, and the window text.
    const QSet<QString> driven = tooltraits::names(Kind::chrome) + tooltraits::names(Kind::inAppBrowser) +
                                 tooltraits::names(Kind::desktop) + QSet<QString>{QStringLiteral("read_window_text")};
    EXPECT_EQ(tooltraits::names(Kind::interface), driven);
    EXPECT_FALSE(tooltraits::is(QString(), Kind::engineering));
}

// The sets the run loop, the receipts and the monitor decide by, written out
// once here so that a row edited in the table shows up as a changed rule.
TEST(ToolTraitsTest, EachKindHoldsExactlyItsTools)
{
    struct Case {
        const char* kind;
        Kind value;
        QStringList names;
    };
    const Case cases[] = {
        {"webLookup", Kind::webLookup, {"web_search", "fetch_webpage", "query_weather"}},
        {"loopGuardFailure", Kind::loopGuardFailure, {"chrome_click", "chrome_wait", "press_button",
                                                      "click_page_control"}},
        {"inspection",
         Kind::inspection,
         {"list_directory", "read_text_file", "read_multiple_files", "search_project", "search_project_text",
          "inspect_project", "read_terminal_output", "git_status", "git_diff", "bind_project_directory", "read_page",
          "inspect_page_controls"}},
        {"visualInspection",
         Kind::visualInspection,
         {"chrome_read", "chrome_inspect", "chrome_screenshot", "chrome_diagnose", "chrome_navigate",
          "chrome_use_site", "open_page", "read_page", "inspect_page_controls", "inspect_window",
          "read_window_text"}},
        {"appWindow", Kind::appWindow, {"open_app", "inspect_window", "press_button", "fill_app_field",
                                        "read_window_text"}},
        {"browserPage", Kind::browserPage, {"open_page", "read_page", "inspect_page_controls", "click_page_control",
                                            "fill_page_control"}},
        {"checkCommand", Kind::checkCommand, {"run_command", "build_project", "test_project"}},
        {"commandStep", Kind::commandStep, {"run_command", "build_project", "test_project",
                                            "run_saved_project_command"}},
        {"projectReceipt", Kind::projectReceipt, {"git_status", "git_diff", "build_project", "test_project",
                                                  "deploy_project", "run_saved_project_command"}},
        {"textWriting", Kind::textWriting, {"write_text_file", "edit_text_file", "save_text"}},
        // A move to the trash changes files as a write does: a check must follow it.
        {"fileChanging", Kind::fileChanging, {"create_directory", "edit_text_file", "write_text_file", "copy_item",
                                              "move_item", "trash_item", "save_text", "save_workbook",
                                              "save_document"}},
        {"desktop", Kind::desktop, {"list_apps", "open_app", "inspect_window", "press_button", "fill_app_field"}},
        {"readLike", Kind::readLike, {"list_directory", "read_text_file", "read_multiple_files",
                                      "search_project_text"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const QSet<QString> expected(c.names.begin(), c.names.end());
        EXPECT_EQ(expected.size(), c.names.size());
        EXPECT_EQ(tooltraits::names(c.value), expected);
    }
}

}  // namespace

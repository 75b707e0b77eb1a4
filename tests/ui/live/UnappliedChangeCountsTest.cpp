// Line counts of a file change show only for changes that reached the disk.
#include "trace/TurnChangedFiles.h"
#include "ui/live/CompletedThinkingTrace.h"
#include "ui/live/ThinkingStepRow.h"

#include <QLabel>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// One state of a write and whether its line counts should show.
struct CountRow {
    const char* name;
    std::optional<ChatOperation::State> state;
    bool counted;
};

void PrintTo(const CountRow& row, std::ostream* os)
{
    *os << row.name;
}

// Makes a write of one file with seven added lines, the same for each state, so a difference in
// what is shown can only come from the state.
ChatOperation writeOf(std::optional<ChatOperation::State> state)
{
    ChatOperation write = ChatOperation::tool(QStringLiteral("write_text_file"), QJsonObject{{"path", "/tmp/work/a.txt"}});
    write.id = QUuid::createUuid();
    OperationCodePreview preview;
    preview.fileName = QStringLiteral("a.txt");
    preview.filePath = QStringLiteral("/tmp/work/a.txt");
    preview.addedLines = 7;
    write.codePreview = preview;
    write.state = state;
    return write;
}

// Searches the labels at any depth for the count as it stands between two tags of rich text. A
// bare +7 without markup around it would not be found, and a label counts even when it is not
// visible.
bool showsCount(const QWidget& widget)
{
    for (const QLabel* label : widget.findChildren<QLabel*>())
        if (label->text().contains(QStringLiteral(">+7<")))
            return true;
    return false;
}

class ChangeCounts : public ::testing::TestWithParam<CountRow> {};

// Gives one write to three places that must agree: the step row, the finished trace and the list
// of changed files. The expectations do not stop the test, so a single run reports each place that
// disagrees.
TEST_P(ChangeCounts, StepChipAndChangedFiles)
{
    const CountRow& row = GetParam();
    const ChatOperation write = writeOf(row.state);

    ThinkingStepRow step(write, false, false, std::nullopt, ThinkingInk{});
    EXPECT_EQ(showsCount(step), row.counted) << "step row";

    ::Run run = ::Run::make(QUuid::createUuid(), "t", "已完成");
    CompletedThinkingTrace trace({run, run.created.addSeconds(3), {write}, std::nullopt, std::nullopt, std::nullopt},
                                 ThinkingInk{});
    EXPECT_EQ(showsCount(trace), row.counted) << "file chip of the finished trace";

    // The list has no separate count to look for, so being non-empty stands for being counted.
    const QList<TurnChangedFile> changed = turnchangedfiles::from({write}, std::nullopt);
    EXPECT_EQ(!changed.isEmpty(), row.counted) << "changed files of the turn";
}

// Failed and interrupted writes carry the same preview with seven lines, yet must show no count.
const CountRow countRows[] = {
    {"applied", ChatOperation::State::applied, true},
    {"failed", ChatOperation::State::failed, false},
    {"refused_or_stopped", ChatOperation::State::interrupted, false},
};

// The row names end up in the test names, so they keep to letters and underscores.
INSTANTIATE_TEST_SUITE_P(States, ChangeCounts, ::testing::ValuesIn(countRows),
                         [](const ::testing::TestParamInfo<CountRow>& info) { return std::string(info.param.name); });

}  // namespace

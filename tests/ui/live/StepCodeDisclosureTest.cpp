// A step's code button opens the turn's change in the pane when the change
// reached the disk, and unfolds code that was never written in the row, said
// as not written.
#include "ui/live/ThinkingStepRow.h"
#include "ui/reply/OperationCodeViewer.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// One combination of operation state and snapshot flag, with the place where the code is expected
// to open.
struct DisclosureRow {
    const char* name;
    std::optional<ChatOperation::State> state;
    bool snapshot;  // the preview is the file as a write left it
    bool opensPane;
};

void PrintTo(const DisclosureRow& row, std::ostream* os)
{
    *os << row.name;
}

class StepCodeDisclosure : public ::testing::TestWithParam<DisclosureRow> {};

// Clicks the code button of a step and looks at where the code went: to the callback, which stands
// for the pane, or into a viewer inside the row. For an unfolded viewer it also checks the note
// and that a second click folds it again.
TEST_P(StepCodeDisclosure, OpensThePaneOnlyForWrittenCode)
{
    const DisclosureRow& row = GetParam();
    ChatOperation write = ChatOperation::tool(QStringLiteral("write_text_file"), QJsonObject{{"path", "/tmp/work/a.txt"}});
    write.id = QUuid::createUuid();
    OperationCodePreview preview;
    preview.fileName = QStringLiteral("a.txt");
    preview.filePath = QStringLiteral("/tmp/work/a.txt");
    preview.content = CompactText(QStringLiteral("甲\n"));
    preview.addedLines = 1;
    // Set only for a snapshot; other rows keep the preview's default.
    if (row.snapshot)
        preview.isFileSnapshot = true;
    write.codePreview = preview;
    write.state = row.state;

    int opened = 0;
    ThinkingStepRow step(write, false, false, std::nullopt, ThinkingInk{}, [&opened](const OperationCodePreview&) { ++opened; });
    step.show();
    ASSERT_TRUE(step.codeButton());
    EXPECT_TRUE(step.codeButton()->text().startsWith(QStringLiteral("查看代码")));
    step.codeButton()->click();
    // Looked up after the click, because the viewer is expected only once code has been unfolded
    // in the row.
    auto* viewer = step.findChild<OperationCodeViewer*>();
    if (row.opensPane) {
        EXPECT_EQ(opened, 1);
        EXPECT_FALSE(viewer);
        // The rest concerns code unfolded in the row, where a viewer must exist.
        return;
    }
    EXPECT_EQ(opened, 0) << "the pane lists the turn's changes; this one never happened";
    // Visibility depends on the parents too, which is why the step itself was shown above.
    ASSERT_TRUE(viewer && viewer->isVisible());
    auto* note = viewer->findChild<QLabel*>(QStringLiteral("CodeNotWritten"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), QStringLiteral("未写入"));
    EXPECT_TRUE(step.codeButton()->text().startsWith(QStringLiteral("收起代码")));
    step.codeButton()->click();
    // The viewer is hidden, not removed, so the pointer found earlier is still used here.
    EXPECT_FALSE(viewer->isVisible());
}

// The state alone does not decide. An interrupted write unfolds in the row without a snapshot but
// opens the pane with one, while applied, draft and stateless steps open the pane.
const DisclosureRow disclosureRows[] = {
    {"applied", ChatOperation::State::applied, true, true},
    {"draft", ChatOperation::State::draft, false, true},
    {"no_state", std::nullopt, false, true},
    {"failed_before_writing", ChatOperation::State::failed, false, false},
    {"interrupted_before_writing", ChatOperation::State::interrupted, false, false},
    {"interrupted_after_writing", ChatOperation::State::interrupted, true, true},
};

INSTANTIATE_TEST_SUITE_P(States, StepCodeDisclosure, ::testing::ValuesIn(disclosureRows),
                         [](const ::testing::TestParamInfo<DisclosureRow>& info) { return std::string(info.param.name); });

}  // namespace

// A finished trace drawn again from its run's new record in place (a step
// applied or failed later, a verification run by hand, the run finished again)
// draws exactly as a trace built afresh from that record, and keeps what the
// user opened in it while its run and finish time stay the same.
#include "../UiTestSupport.h"

#include "store/RunStatus.h"
#include "ui/live/CompletedThinkingTrace.h"

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Every third step, counted from 0, is a write with a code preview and the others are reads. The
// preview has i + 1 lines, so step 3 shows "x = 3" four times and the rows differ in height.
ChatOperation step(int i, ChatOperation::State state)
{
    const QString path = QStringLiteral("/srv/app/f%1.py").arg(i);
    ChatOperation op = ChatOperation::tool(i % 3 == 0 ? "write_text_file" : "read_text_file", QJsonObject{{"path", path}});
    // A new id on each call: two steps made with the same i are not equal.
    op.id = QUuid::createUuid();
    op.state = state;
    op.extras().reasoning = QStringLiteral("第 %1 步：先看一眼文件。").arg(i);
    if (i % 3 == 0)
        op.codePreview = OperationCodePreview::makeWrite(QStringLiteral("f%1.py").arg(i), path,
                                                         QStringLiteral("x = %1\n").arg(i).repeated(i + 1));
    return op;
}

CompletedThinkingTrace::Inputs inputs()
{
    CompletedThinkingTrace::Inputs in;
    in.run = ::Run::make(QUuid::createUuid(), QStringLiteral("整理"), runstatus::completed);
    in.run.thought = QStringLiteral("先读再写。");
    // Enough steps for the opened trace to offer its button for earlier ones, which the test
    // asserts and then clicks.
    for (int i = 0; i < 14; ++i)
        in.rows.append(step(i, ChatOperation::State::applied));
    in.run.operations = in.rows;
    // Taken from the run's own start, so the duration is 42 seconds whenever the test runs.
    in.finish = in.run.created.addSeconds(42);
    return in;
}

// A trace in a shown column of its own, at one width.
struct Shown {
    QWidget root;
    CompletedThinkingTrace* trace;

    explicit Shown(const CompletedThinkingTrace::Inputs& in)
    {
        auto* column = new QVBoxLayout(&root);
        column->setContentsMargins(8, 8, 8, 8);
        trace = new CompletedThinkingTrace(in, ThinkingInk{});
        column->addWidget(trace);
        // The stretch takes the spare height, so the trace is not pulled to the height of the
        // window.
        column->addStretch(1);
        root.resize(640, 1400);
        root.show();
        uitest::settle();
    }
    QImage picture()
    {
        // Pending layout has to be done before the grab, or two equal traces could be caught at
        // different stages. One fixed format then lets the images be compared directly.
        uitest::settle();
        return root.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }
};

struct Change {
    const char* name;
    // Edits the rows, the run or the finish time; the test copies the rows into run.operations
    // afterwards, so a change need not do it.
    std::function<void(CompletedThinkingTrace::Inputs&)> change;
    // Whether the trace the user opened stays open: the same run, finished at the same time.
    bool staysOpen;
};

void PrintTo(const Change& change, std::ostream* out)
{
    *out << change.name;
}

class CompletedTraceInPlace : public ::testing::TestWithParam<Change> {};

TEST_P(CompletedTraceInPlace, DrawsAsATraceBuiltAfreshAndKeepsWhatTheUserOpened)
{
    const Change& row = GetParam();
    const CompletedThinkingTrace::Inputs before = inputs();
    // Copied and not built with inputs() again, which would give new ids and so a different run.
    CompletedThinkingTrace::Inputs after = before;
    row.change(after);
    after.run.operations = after.rows;
    // A change that altered nothing would make the checks below pass without testing anything.
    ASSERT_FALSE(after == before);

    for (const bool opened : {false, true}) {
        SCOPED_TRACE(opened ? "opened, all steps shown" : "closed");
        Shown shown(before);
        if (opened) {
            // The header opens the trace first; the button for earlier steps is looked up after
            // that.
            shown.trace->headerButton()->click();
            ASSERT_TRUE(shown.trace->earlierStepsButton());
            shown.trace->earlierStepsButton()->click();
            uitest::settle();
        }
        EXPECT_FALSE(shown.trace->setInputs(before)) << "the same inputs change nothing";
        EXPECT_TRUE(shown.trace->setInputs(after));
        // A trace that was closed stays closed. An opened one closes again when the finish time
        // has moved, even though the run is the same.
        const bool open = opened && row.staysOpen;
        EXPECT_EQ(shown.trace->expanded(), open);

        // Built from the new record and closed at first, so it is opened by the same two clicks
        // when the updated trace is expected to be open.
        Shown fresh(after);
        if (open) {
            fresh.trace->headerButton()->click();
            fresh.trace->earlierStepsButton()->click();
        }
        EXPECT_EQ(shown.trace->headerButton()->text().toStdString(), fresh.trace->headerButton()->text().toStdString());
        const QImage drawn = shown.picture();
        const QImage built = fresh.picture();
        EXPECT_EQ(drawn.size(), built.size());
        EXPECT_TRUE(drawn == built) << "drawn in place as built afresh";
    }
}

// Rows 9 and 12 are both writes, as multiples of 3, and the added step 14 is a read. The last
// change moves nothing but the finish time, from 42 to 117 seconds after the start.
INSTANTIATE_TEST_SUITE_P(
    Changes, CompletedTraceInPlace,
    ::testing::Values(
        Change{"aStepFailedLater", [](auto& in) { in.rows[12].state = ChatOperation::State::failed; }, true},
        Change{"aWriteRevertedLater", [](auto& in) { in.rows[9].state = ChatOperation::State::failed; }, true},
        Change{"aStepAdded", [](auto& in) { in.rows.append(step(14, ChatOperation::State::applied)); }, true},
        Change{"theRunsNoteChanged", [](auto& in) { in.run.thought = QStringLiteral("先读再写，最后核对。"); }, true},
        Change{"finishedAgainLater", [](auto& in) { in.finish = in.finish.addSeconds(75); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

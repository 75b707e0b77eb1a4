/*
 * Unfolds and folds the terminal output of a finished shell step and checks what is built, how the
 * step grows and what the text looks like. shellStep makes the operation, and showStep puts it
 * into a reply through the fixture and clicks the trace's header open. From there the tests work
 * on the returned ThinkingStepRow. The parameterised test compares the step before, during and
 * after one unfolding, by mouse and by keyboard. The last test prints markup naming a pipe and
 * checks that the pipe was not opened.
 */
#include "FinishedStepFixture.h"
#include "../CountingPipe.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>

namespace {

ChatOperation shellStep(const QString& output, bool withApplyNote)
{
    ChatOperation shell = ChatOperation::shell("pytest -q", "运行命令");
    shell.id = QUuid::createUuid();
    shell.recordTerminalResult(0, output, std::nullopt);
    if (withApplyNote)
        shell.extras().applyNote = QStringLiteral("已写入 2 个文件。");
    return shell;
}

// The conversation's reply with a finished run of one command, its trace unfolded by a click.
class StepOutputShown : public chattest::FinishedStepFixture {
protected:
    ThinkingStepRow* showStep(const ChatOperation& op)
    {
        return unfoldedStep(op, [](CompletedThinkingTrace& trace) {
            QTest::mouseClick(trace.headerButton(), Qt::LeftButton);
        });
    }

    // Finds the output by its object name. Null means it has not been made yet; once made it is
    // still found while hidden.
    static QWidget* output(ThinkingStepRow* step)
    {
        return step->findChild<QWidget*>(QStringLiteral("TerminalOutputPreview"));
    }
};

struct Disclosure {
    const char* name;
    bool keyboard;
    bool applyNote;
};

void PrintTo(const Disclosure& row, std::ostream* out)
{
    *out << row.name;
}

class StepOutput : public StepOutputShown, public ::testing::WithParamInterface<Disclosure> {
protected:
    void toggle(ThinkingStepRow* step)
    {
        // Space presses a button that has the focus, so the keyboard case gives it the focus
        // first, with the reason Tab would give.
        if (GetParam().keyboard) {
            step->outputButton()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(step->outputButton(), Qt::Key_Space);
        } else {
            QTest::mouseClick(step->outputButton(), Qt::LeftButton);
        }
        uitest::settle();
    }
};

// A step's terminal output is made when first unfolded; folded again, the
// step is what it was before.
TEST_P(StepOutput, IsMadeWhenFirstUnfoldedAndFoldsBackToTheSameStep)
{
    QString printed;
    for (int line = 0; line < 30; ++line)
        printed += QStringLiteral("tests/test_%1.py::case PASSED\n").arg(line);
    ThinkingStepRow* step = showStep(shellStep(printed, GetParam().applyNote));
    ASSERT_TRUE(step);
    ASSERT_TRUE(step->outputButton());
    EXPECT_FALSE(output(step)) << "nothing of the output is made while folded";
    EXPECT_EQ(step->outputButton()->accessibleDescription(), QStringLiteral("已收起"));
    // Size, hint and picture are taken before the first unfolding, as the state the step must
    // return to.
    const QSize folded = step->size();
    const QSize foldedHint = step->sizeHint();
    const QImage foldedLook = step->grab().toImage();

    toggle(step);
    QWidget* shown = output(step);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(step->showingOutput());
    EXPECT_EQ(step->outputButton()->accessibleDescription(), QStringLiteral("已展开"));
    // The step may grow by one layout gap and the output's own height and nothing else. With a gap
    // of 6 and an output of 200, a step 40 high becomes 246.
    EXPECT_EQ(step->height(), folded.height() + step->layout()->spacing() + ThinkingStepRow::outputHeight(printed));
    auto* text = shown->findChild<QLabel*>();
    ASSERT_TRUE(text);
    // Compared with the preview the operation keeps, since that is what the row is given to show.
    EXPECT_EQ(text->text(), step->operation().outputPreview->toString());
    if (GetParam().applyNote) {
        auto* note = step->findChild<QWidget*>(QStringLiteral("ApplyNote"));
        ASSERT_TRUE(note);
        EXPECT_GT(shown->y(), note->y()) << "the output stays below the apply's note";
    }
    view->grab().save(uitest::grabFolder() + QStringLiteral("/step-output-%1.png").arg(QLatin1String(GetParam().name)));

    // Folding does not resize the row at once. The loop below waits up to 100 times 10 ms, about a
    // second, and ends early when the old size is back.
    toggle(step);
    // The transcript lays the row out again on its next turn.
    for (int turn = 0; turn < 100 && step->size() != folded; ++turn)
        QTest::qWait(10);
    // Folding hides the widget without deleting it, which is why the pointer from the first
    // unfolding can still be asked.
    EXPECT_FALSE(shown->isVisible());
    EXPECT_EQ(step->outputButton()->accessibleDescription(), QStringLiteral("已收起"));
    EXPECT_EQ(step->size(), folded);
    EXPECT_EQ(step->sizeHint(), foldedHint);
    EXPECT_EQ(step->grab().toImage(), foldedLook);
}

INSTANTIATE_TEST_SUITE_P(Rows, StepOutput,
                         ::testing::Values(Disclosure{"Click", false, false}, Disclosure{"Keyboard", true, false},
                                           Disclosure{"ClickBelowAnApplyNote", false, true}),
                         [](const ::testing::TestParamInfo<Disclosure>& info) { return std::string(info.param.name); });

// What a command printed is shown as printed: markup in it is not read, so an
// image it names is never opened by the window (a pipe would hold it).
TEST_F(StepOutputShown, MarkupInTheOutputIsShownAsPrinted)
{
    CountingPipe pipe;
    ASSERT_TRUE(pipe.made);
    const QString printed = QStringLiteral("<b>bold</b> <img src=\"%1\">").arg(QFile::decodeName(pipe.path));
    ThinkingStepRow* step = showStep(shellStep(printed, false));
    ASSERT_TRUE(step);
    QTest::mouseClick(step->outputButton(), Qt::LeftButton);
    uitest::settle();
    QWidget* shown = output(step);
    ASSERT_TRUE(shown);
    auto* text = shown->findChild<QLabel*>();
    ASSERT_TRUE(text);
    // Drawing the label makes it lay out its text. If it read the markup as rich text, it would
    // have to fetch the image by now.
    text->grab();
    EXPECT_EQ(pipe.finish(), 0) << "the window opened the file the output named";
    // Rich text would drop the tags and come out narrower than the raw string, so a hint at least
    // that wide shows that they are drawn as characters.
    EXPECT_GE(text->sizeHint().width(), text->fontMetrics().horizontalAdvance(printed)) << "the tags are shown";
}

}  // namespace

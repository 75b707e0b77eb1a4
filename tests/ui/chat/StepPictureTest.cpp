/*
 * Shows finished steps in an opened trace and checks the texts and the picture button of their
 * rows. Both tests build a ChatOperation by hand and pass it to showStep, which expands the trace
 * and returns the step's row. One looks through the row's labels for a reordering character, the
 * other varies whether the step has a snapshot and an image. A button is expected for a snapshot
 * with an image, and clicking it must open the preview in the window.
 */
#include "FinishedStepFixture.h"

#include "base/Clock.h"
#include "ui/monitor/VisualActivityPreview.h"

#include <QLabel>
#include <QPushButton>

namespace {

// A finished step of the browser, with or without the screenshot it took.
struct PictureRow {
    const char* name;
    bool snapshot;
    bool image;
    // The expected result: whether the row offers the button.
    bool button;
};

void PrintTo(const PictureRow& row, std::ostream* out)
{
    *out << row.name;
}

// The conversation's reply with a finished run of one step, its trace open.
class StepShown : public chattest::FinishedStepFixture {
protected:
    ThinkingStepRow* showStep(const ChatOperation& op)
    {
        return unfoldedStep(op, [](CompletedThinkingTrace& trace) { trace.setExpanded(true); });
    }
};

class StepPicture : public StepShown, public ::testing::WithParamInterface<PictureRow> {};

// A step's title and target that hold characters reordering what follows
// show them escaped, as the permission card does.
TEST_F(StepShown, LayoutControlsInItsTextsShowEscaped)
{
    ChatOperation op;
    op.id = QUuid::createUuid();
    // U+202E makes the characters after it run from right to left, so a raw label would show the
    // end of this file name reversed.
    op.title = QStringLiteral("读取 report\u202Efdp.txt");
    op.icon = QStringLiteral("doc");
    op.detail = QStringLiteral("read_text_file");
    op.state = ChatOperation::State::applied;
    ThinkingStepRow* step = showStep(op);
    ASSERT_TRUE(step);
    // No label may hold the raw character, and at least one must hold the escaped form. The second
    // check fails if the title is dropped or stripped instead of escaped.
    bool escaped = false;
    for (const QLabel* label : step->findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains(QChar(0x202E))) << label->text().toStdString();
        escaped = escaped || label->text().contains(QStringLiteral("report\\u{202E}fdp.txt"));
    }
    EXPECT_TRUE(escaped);
}

TEST_P(StepPicture, OffersTheScreenshotOfTheStep)
{
    const PictureRow& row = GetParam();
    ChatOperation op;
    op.id = QUuid::createUuid();
    op.title = QStringLiteral("打开网页");
    op.icon = QStringLiteral("safari");
    op.detail = QStringLiteral("browser_open");
    op.state = ChatOperation::State::applied;
    if (row.snapshot) {
        OperationVisualSnapshot snapshot;
        snapshot.source = OperationVisualSnapshot::Source::browser;
        snapshot.appName = QStringLiteral("内置浏览器");
        snapshot.headline = QStringLiteral("打开了页面");
        // A snapshot may come without an image, and then there is no picture to open, so the row
        // must not offer one.
        if (row.image)
            snapshot.image = ChatImageReference{QUuid::createUuid(), QStringLiteral("page.png"),
                                                ChatImageReference::Format::png};
        op.extras().visualSnapshot = snapshot;
    }
    ThinkingStepRow* step = showStep(op);
    ASSERT_TRUE(step);
    QPushButton* button = step->pictureButton();
    // Presence is compared with the expectation in both directions. The rows without a button are
    // done after this, hence the early return.
    ASSERT_EQ(button != nullptr, row.button);
    if (!button)
        return;
    EXPECT_EQ(button->text(), QStringLiteral("查看画面"));
    EXPECT_TRUE(button->isVisible());
    view->grab().save(uitest::grabFolder() + QStringLiteral("/step-picture.png"));
    button->click();
    uitest::settle();
    // Searched from the top-level window, because the sheet belongs to the window and not to the
    // step's row.
    EXPECT_TRUE(view->window()->findChild<VisualActivityPreview*>()) << "the window's preview sheet opens";
}

INSTANTIATE_TEST_SUITE_P(StepRows, StepPicture,
                         ::testing::Values(PictureRow{"screenshot", true, true, true},
                                           PictureRow{"snapshot_without_image", true, false, false},
                                           PictureRow{"no_snapshot", false, false, false}),
                         [](const ::testing::TestParamInfo<PictureRow>& info) { return std::string(info.param.name); });

}  // namespace

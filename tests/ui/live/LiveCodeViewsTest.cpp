#include "base/Clock.h"
#include "ui/live/LiveCodeDisclosure.h"
#include "ui/live/LiveTurnProgressView.h"
#include "ui/live/OperationCodeViewer.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace {

OperationCodePreview written(const QString& code)
{
    return OperationCodePreview::makeWrite(QStringLiteral("main.py"), QStringLiteral("/srv/main.py"), code);
}

TEST(LiveCodeDisclosure, UnfoldsInlineOrOpensTheInspector)
{
    LiveCodeDisclosure folded(written("a = 1\n"), true, ThinkingInk{});
    EXPECT_FALSE(folded.expanded());
    EXPECT_FALSE(folded.viewer());
    folded.chip()->click();
    ASSERT_TRUE(folded.viewer());
    EXPECT_TRUE(folded.viewer()->isLiveStreaming());
    const qsizetype rows = folded.viewer()->rows().size();
    // The unfolded code follows the growing file.
    folded.setPreview(written("a = 1\nb = 2\nc = 3\n"), true);
    EXPECT_GT(folded.viewer()->rows().size(), rows);
    folded.setPreview(written("a = 1\nb = 2\nc = 3\n"), false);
    EXPECT_FALSE(folded.viewer()->isLiveStreaming());
    folded.chip()->click();
    EXPECT_FALSE(folded.expanded());
    EXPECT_TRUE(folded.viewer()->isHidden());

    QList<OperationCodePreview> opened;
    LiveCodeDisclosure withInspector(written("x\n"), true, ThinkingInk{},
                                     [&](const OperationCodePreview& p) { opened.append(p); });
    withInspector.chip()->click();
    EXPECT_FALSE(withInspector.expanded());
    EXPECT_FALSE(withInspector.viewer());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].fileName, "main.py");
}

TEST(LiveCodeDisclosure, StaysUnfoldedAcrossFramesOfTheLiveCard)
{
    ManualClock clock;
    LiveTurnProgressView card(ThinkingInk{});
    LiveTurnInput in;
    in.startDate = Timestamp::now();
    in.toolsAvailable = true;
    in.preparingProgress = ReplyProgress::preparing("write_text_file", 120);
    in.preparingCodePreview = written("a = 1\n");
    card.setInput(in);
    ASSERT_TRUE(card.liveCode());
    card.liveCode()->chip()->click();
    LiveCodeDisclosure* chip = card.liveCode();
    in.preparingCodePreview = written("a = 1\nb = 2\n");
    card.setInput(in);
    EXPECT_EQ(card.liveCode(), chip);
    EXPECT_TRUE(chip->expanded());
    EXPECT_EQ(chip->preview().content, "a = 1\nb = 2\n");
    // Another file starts folded.
    in.preparingCodePreview = OperationCodePreview::makeWrite(QStringLiteral("b.py"), QStringLiteral("/srv/b.py"), "y\n");
    card.setInput(in);
    ASSERT_TRUE(card.liveCode());
    EXPECT_FALSE(card.liveCode()->expanded());
    in.preparingProgress.reset();
    in.preparingCodePreview.reset();
    card.setInput(in);
    EXPECT_FALSE(card.liveCode());
}

}  // namespace

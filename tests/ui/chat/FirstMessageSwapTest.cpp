#include "ChatWindowFixture.h"

#include "ui/chat/RunProgressBlock.h"
#include "ui/chat/WelcomeView.h"

#include <QImage>
#include <QLabel>
#include <QPainter>

namespace {

using chattest::ChatWindowFixture;

class FirstMessageSwapTest : public ChatWindowFixture {};

// Widgets of a type that would be painted: shown, inside the window.
template <typename T>
QList<T*> painted(QWidget& root)
{
    QList<T*> found;
    for (T* widget : root.findChildren<T*>())
        if (widget->isVisibleTo(&root))
            found.append(widget);
    return found;
}

// The first turn of a new chat swaps the welcome screen for the transcript
// and renames the title; a render before the old widgets are deleted must
// show only the new ones.
TEST_F(FirstMessageSwapTest, ARenderRightAfterTheFirstTurnShowsOnlyTheTranscriptAndTheNewTitle)
{
    workspace->setSelected(empty.id);
    refresh();
    ASSERT_TRUE(column->welcome());
    workspace->modifyHistory([&](History& history) {
        Conversation* chat = history.conversation(empty.id);
        chat->title = QStringLiteral("写一个打印 2 的脚本");
        chat->messages.append(uitest::message(true, QStringLiteral("写一个打印 2 的脚本")));
        chat->messages.append(uitest::message(false, QStringLiteral("写好了。")));
    });
    // No pass of deferred deletes from here on, as in a capture made in the same turn of the loop.
    QApplication::processEvents();
    view->refreshNow();
    QApplication::processEvents();

    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        view->render(&painter);
    }
    image.save(uitest::grabFolder() + QStringLiteral("/first-message-swap.png"));

    EXPECT_FALSE(column->welcome());
    EXPECT_TRUE(painted<WelcomeView>(*view).isEmpty()) << "the welcome screen is still drawn";
    ASSERT_TRUE(transcript());
    EXPECT_GE(transcript()->height(), column->height() - composer().height() - 60)
        << "the transcript shares the column with a stale view";

    QStringList titles;
    for (QLabel* label : painted<QLabel>(*view))
        if (label->objectName() == QStringLiteral("HeaderTitle"))
            titles.append(label->text());
    EXPECT_EQ(titles, QStringList{QStringLiteral("写一个打印 2 的脚本")});
}

// The live card of a finished run is not painted under the reply while it waits for its delete.
TEST_F(FirstMessageSwapTest, TheLiveCardLeavesTheTranscriptWhenTheRunEnds)
{
    const RunContext context = startRun();
    ASSERT_TRUE(transcript()->runCard());
    ASSERT_FALSE(painted<RunProgressBlock>(*view).isEmpty());
    workspace->sessions().close(context, true);
    view->refreshNow();
    QApplication::processEvents();
    EXPECT_FALSE(transcript()->runCard());
    EXPECT_TRUE(painted<RunProgressBlock>(*view).isEmpty());
}

}  // namespace

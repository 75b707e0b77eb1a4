#include "../UiTestSupport.h"

#include "support/AppHome.h"

#include "agent/AgentRuntime.h"
#include "base/Async.h"
#include "shell/BackgroundCommandManager.h"
#include "tools/ToolDispatcher.h"
#include "ui/composer/ChatActions.h"
#include "ui/app/AppTurnStack.h"
#include "ui/window/ChatColumn.h"
#include "ui/app/TamselApp.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The windowed app carries the whole road from the composer to the model:
// every tool family the app has, the save tools, every service of the run
// loop, and chat columns whose turn operations reach the lifecycle.
TEST(AppTurnStack, TheAppWiresTheToolFamiliesAndTheChatTurnOperations)
{
    AppHome started;
    TamselApp& app = started.make();

    const ToolDispatcher& dispatcher = app.turnStack().runtime().dispatcher();
    for (const char* name : {"read_text_file", "run_command", "inspect_project", "save_text"})
        EXPECT_NE(dispatcher.familyFor(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_TRUE(app.settingsAction()->isEnabled());

    ChatColumn* column = app.view()->findChild<ChatColumn*>();
    ASSERT_NE(column, nullptr);
    EXPECT_TRUE(bool(column->actions().send));

    // Every service and hook of the agent stack that has no default is given.
    EXPECT_EQ(app.turnStack().runtime().unsetOptions(), QStringList()) << "left empty by the app";
}

// The app's end ends the background commands of every conversation, each
// told to stop before it is killed.
TEST(AppTurnStack, EndingTheAppEndsEveryBackgroundCommand)
{
    QTemporaryDir scratch;
    AppHome started;
    TamselApp& app = started.make();
    BackgroundCommandManager& commands = app.turnStack().runtime().backgroundCommands();
    QStringList farewells;
    for (int i = 0; i < 2; ++i) {
        const QString bye = scratch.filePath(QStringLiteral("bye%1").arg(i));
        farewells.append(bye);
        const QString ready = scratch.filePath(QStringLiteral("ready%1").arg(i));
        const QString command =
            QStringLiteral("trap 'echo bye > %1; exit 0' TERM; touch %2; while :; do sleep 0.02; done").arg(bye, ready);
        async::runBlocking(commands.start(command, QDir(scratch.path()).canonicalPath(), QUuid::createUuid(), 300, {}));
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(ready) && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(QFile::exists(ready));
    }
    ASSERT_EQ(commands.runningCount(), 2);
    app.terminate();
    EXPECT_EQ(commands.runningCount(), 0);
    for (const QString& bye : farewells)
        EXPECT_TRUE(QFile::exists(bye)) << bye.toStdString();
}

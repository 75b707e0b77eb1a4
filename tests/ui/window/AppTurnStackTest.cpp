#include "../UiTestSupport.h"

#include "agent/AgentRuntime.h"
#include "tools/ToolDispatcher.h"
#include "ui/chat/ChatActions.h"
#include "ui/window/AppTurnStack.h"
#include "ui/window/ChatColumn.h"
#include "ui/window/TamselApp.h"

#include <QAction>
#include <gtest/gtest.h>

// The windowed app carries the whole road from the composer to the model:
// every tool family the app has, the save tools, and chat columns whose
// turn operations reach the lifecycle.
TEST(AppTurnStack, TheAppWiresTheToolFamiliesAndTheChatTurnOperations)
{
    TempHome home;
    TamselApp::Options options;
    options.defaults = &home.defaults();
    options.historyOverride = home.path() + QStringLiteral("/workspace.json");
    options.checkUpdates = false;
    TamselApp app(options);

    const ToolDispatcher& dispatcher = app.turnStack().runtime().dispatcher();
    for (const char* name : {"read_text_file", "run_command", "inspect_project", "save_text"})
        EXPECT_NE(dispatcher.familyFor(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_TRUE(app.settingsAction()->isEnabled());

    ChatColumn* column = app.view()->findChild<ChatColumn*>();
    ASSERT_NE(column, nullptr);
    EXPECT_TRUE(bool(column->actions().send));
}

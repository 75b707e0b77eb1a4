#include "../UiTestSupport.h"

#include "ConnectionSteps.h"
#include "support/AppHome.h"
#include "ui/app/AppTurnStack.h"

#include "agent/AgentRuntime.h"
#include "base/Errors.h"
#include "provider/Connections.h"
#include "provider/ModelAPI.h"
#include "provider/ModelSelection.h"
#include "shell/BackgroundCommandManager.h"
#include "store/WorkspaceSessions.h"
#include "support/EventPump.h"
#include "support/InMemoryKeychain.h"
#include "ui/kit/ComposerButton.h"
#include "ui/composer/ComposerCard.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/navigation/ModelChooserPanel.h"
#include "ui/settings/ModelsIslandView.h"
#include "ui/settings/OfficialEngineDock.h"
#include "ui/settings/SettingsCenterView.h"
#include "ui/window/ChatColumn.h"
#include "ui/window/SettingsSheet.h"
#include "ui/app/TamselApp.h"

#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using E = OfficialCLIEngine;

QString modelsFailure(const APIConnection& connection)
{
    try {
        async::runBlocking(ModelAPI::models(connection, QString()));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

}  // namespace

// The engine dock finds a logged-in engine program in the home folder and
// attaches it; its models are listed through the inspection; a message sent
// from the composer runs a turn through the program and its answer lands in
// the conversation. Once the program is logged out, listing is refused.
TEST(EngineChat, AttachAnEngineInTheDockAndChatThroughIt)
{
    TamselApp::applyAppFont();
    InMemoryKeychain keychain;
    AppHome started;
    TempHome& home = started.home;
    // The stand-in program under every engine's name, so no program of the
    // system folders ever runs; only claude answers its version.
    const QString bin = home.path() + QStringLiteral("/.local/bin/");
    QDir().mkpath(bin);
    for (E engine : officialengine::allCases()) {
        const QString name = engine == E::antigravity ? QStringLiteral("agy") : officialengine::rawName(engine);
        ASSERT_TRUE(QFile::copy(QStringLiteral(TAMSEL_TEST_DATA "/../../engines/data/fake_engine.py"), bin + name));
        QFile::setPermissions(bin + name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (engine != E::claude)
            home.writeFile(QStringLiteral("version-") + name, "fail");
    }

    TamselApp& app = started.start(&keychain);
    Workspace& workspace = app.workspace();
    DesktopView* view = app.view();
    SettingsSheet& sheet = app.settingsSheet();
    app.window()->resize(1100, 760);
    uitest::settle();

    // The dock detects the engines and attaches claude.
    sheet.open(SettingsPage::connections);
    uitest::settle();
    ModelsIslandView* island = sheet.view()->modelsIsland();
    ASSERT_TRUE(island && island->dock());
    OfficialEngineDock* dock = island->dock();
    ASSERT_TRUE(pumpUntil([&] { return !dock->engines().isEmpty() && !dock->busy(); }, 30000));
    EXPECT_EQ(dock->badge(), QStringLiteral("已就绪 1 / 8"));
    EXPECT_EQ(dock->state(E::claude), OfficialEngineDock::RowState::ready);
    EXPECT_EQ(dock->state(E::codex), OfficialEngineDock::RowState::versionUnknown);
    dock->setExpanded(true);
    auto* attach = dock->findChild<QPushButton*>(QStringLiteral("AttachCLI-claude"));
    ASSERT_TRUE(attach);
    attach->click();
    EXPECT_EQ(dock->notice(), QStringLiteral("Claude Code 已接入 · 已启用 3 个模型，可在输入框切换。"));
    ASSERT_EQ(workspace.connections().items().size(), 1);
    const APIConnection attached = workspace.connections().items().first();
    EXPECT_EQ(attached.baseURL, QStringLiteral("tamsel-cli://claude"));
    // The connection's models come from the inspection, through the stack's engine runner.
    EXPECT_EQ(async::runBlocking(ModelAPI::models(attached, QString())), attached.models);
    sheet.close();
    uitest::settle();

    // The composer's chooser lists the engine's models: pick one.
    ComposerCard* composer = connectionsteps::composer(*view);
    ASSERT_TRUE(composer);
    ASSERT_TRUE(connectionsteps::pickModel(*composer, QStringLiteral("opus"))) << "the chooser lists the engine's models";
    uitest::settle();
    ASSERT_TRUE(workspace.models().choice());
    EXPECT_EQ(workspace.models().choice()->model, QStringLiteral("opus"));
    EXPECT_EQ(workspace.models().choice()->connection.id, attached.id);

    ComposerEditor* editor = composer->editor();
    editor->setFocus();
    QInputMethodEvent committed;
    // A bare "你好" is answered on this computer; this greeting goes to the engine.
    committed.setCommitString(QStringLiteral("你好呀"));
    QApplication::sendEvent(editor, &committed);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(editor, &enter);

    ASSERT_TRUE(pumpUntil(
        [&] {
            const std::optional<QUuid> selected = workspace.selected();
            const Conversation* chat = selected ? workspace.history().conversation(*selected) : nullptr;
            return chat && chat->messages.size() == 2 && !workspace.sessions().shown().isCurrentChatRunning();
        },
        60000))
        << workspace.notice().value_or(QString()).toStdString();
    const Conversation* chat = workspace.history().conversation(*workspace.selected());
    EXPECT_EQ(chat->messages[0].text, QStringLiteral("你好呀"));
    EXPECT_EQ(chat->messages[1].text, QStringLiteral("Hello from claude"));

    // The turn ran the stand-in claude with the chosen model.
    bool ranWithModel = false;
    QFile log(home.path() + QStringLiteral("/launch.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QJsonObject launch = QJsonDocument::fromJson(line).object();
        if (launch.value(u"name").toString() != QStringLiteral("claude"))
            continue;
        const QJsonArray argv = launch.value(u"argv").toArray();
        for (qsizetype i = 0; i + 1 < argv.size(); ++i)
            if (argv[i].toString() == QStringLiteral("--model") && argv[i + 1].toString() == QStringLiteral("opus"))
                ranWithModel = true;
    }
    EXPECT_TRUE(ranWithModel);

    // Logged out: listing the engine connection's models is refused.
    home.writeFile(QStringLiteral("status-claude"), "1");
    EXPECT_EQ(modelsFailure(attached), QStringLiteral("请先检查本机引擎与官方登录状态。"));

    pumpUntil([&] { return workspace.sessions().router().isEmpty(); }, 5000);
    async::runBlocking(app.turnStack().runtime().backgroundCommands().stopAll(std::nullopt));
    ModelAPI::setOfficialEngineRunner(nullptr);
}

// Reading a reply aloud in the app's window where no speech service answers.
#include "../UiTestSupport.h"

#include "support/AppHome.h"
#include "support/EventPump.h"

#include "store/Workspace.h"
#include "ui/app/TamselApp.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The button's accessible name changes with its state, so both names are accepted; matching only
// the first would lose the button while a reading runs. The result is the first match among all
// descendants, or null.
QToolButton* readAloudButton(QWidget* window)
{
    for (QToolButton* button : window->findChildren<QToolButton*>())
        if (button->accessibleName() == QStringLiteral("朗读回复") || button->accessibleName() == QStringLiteral("停止朗读"))
            return button;
    return nullptr;
}

// The speech service's address names a socket nobody listens on: the
// synthesizer cannot connect, the button goes back and the window says why.
TEST(ReadAloud, WithoutASpeechServiceTheButtonGoesBackAndTheWindowSaysWhy)
{
    // A null value here means the variable was not set at all, which differs from set but empty.
    // The end of the test uses that to choose between unsetting it and putting the old value back.
    const QByteArray savedAddress = qgetenv("SPEECHD_ADDRESS");
    qputenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/tamsel-test/speechd.sock");
    AppHome started;
    History history = History::fallback();
    Conversation chat;
    chat.id = QUuid::createUuid();
    chat.title = QStringLiteral("朗读");
    // The first argument of make is true for the user's own message and false for a reply. The
    // single reply is the one whose button the test presses.
    chat.messages = {Message::make(true, QStringLiteral("讲个故事")), Message::make(false, QStringLiteral("从前有座山。"))};
    history.conversations = {chat};
    history.selected = chat.id;
    started.writeHistory(history);
    TamselApp& app = started.start();
    QMainWindow* window = app.window();
    uitest::settle();

    QToolButton* speak = readAloudButton(window);
    ASSERT_NE(speak, nullptr);
    EXPECT_EQ(speak->accessibleName(), QStringLiteral("朗读回复"));
    speak->click();
    QMessageBox* alert = nullptr;
    // The failure comes back through the event loop, so events are pumped for up to 10 seconds.
    // The condition also stores the alert it found for the checks below.
    ASSERT_TRUE(pumpUntil([&] {
        alert = window->findChild<QMessageBox*>(QStringLiteral("NoticeAlert"));
        return alert != nullptr;
    }, 10000));
    EXPECT_EQ(alert->text(), QStringLiteral("无法朗读：没有可用的语音服务。请安装并启动 speech-dispatcher 后重试。"));
    // The button is searched for again rather than reusing the earlier pointer, so the check holds
    // for whatever button the window has now.
    speak = readAloudButton(window);
    ASSERT_NE(speak, nullptr);
    EXPECT_EQ(speak->accessibleName(), QStringLiteral("朗读回复"));
    EXPECT_EQ(speak->toolTip(), QStringLiteral("朗读回复"));
    window->grab().save(uitest::grabFolder() + QStringLiteral("/read-aloud-without-service.png"));
    alert->grab().save(uitest::grabFolder() + QStringLiteral("/read-aloud-without-service-alert.png"));

    // Dismissed, a second try says it again.
    alert->reject();
    // The dismissed alert needs the event loop to go away. If it were still a child of the window,
    // the search by name below would find it and pass without a second failure.
    uitest::settle();
    speak->click();
    ASSERT_TRUE(pumpUntil([&] { return window->findChild<QMessageBox*>(QStringLiteral("NoticeAlert")) != nullptr; }, 10000));
    EXPECT_EQ(readAloudButton(window)->accessibleName(), QStringLiteral("朗读回复"));
    // Waits for the workspace to be flushed before the app's home goes out of scope.
    async::runBlocking(app.workspace().flushed());
    if (savedAddress.isNull())
        qunsetenv("SPEECHD_ADDRESS");
    else
        qputenv("SPEECHD_ADDRESS", savedAddress);
}

}  // namespace

#include "../UiTestSupport.h"

#include "support/AppHome.h"

#include "support/EventPump.h"
#include "base/Async.h"
#include "ui/app/TamselApp.h"
#include "ui/settings/SettingsChromeRow.h"
#include "ui/settings/SettingsPage.h"
#include "ui/window/DesktopView.h"
#include "ui/window/SettingsSheet.h"
#include "web/ChromeTabPlugin.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The settings' "MCP 与扩展" page opens with the Chrome row: its state follows
// the bridge's manifest and its host's socket as the row is drawn, and "检查连接" shows the bridge's
// diagnosis in an alert that "好" dismisses.
TEST(SettingsChromeRowTest, TheExtensionsPageShowsTheBridgeStateAndTheCheckInAnAlert)
{
    AppHome started;
    TamselApp& app = started.start();
    uitest::settle();

    app.settingsSheet().open(SettingsPage::extensions);
    uitest::settle();
    QDialog* dialog = app.settingsSheet().dialog();
    ASSERT_TRUE(dialog);
    auto* row = dialog->findChild<SettingsChromeRow*>();
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->isVisible());
    EXPECT_EQ(row->height(), 35);
    EXPECT_EQ(row->state()->text(), SettingsChromeRow::unconfigured);

    // A manifest written while the page is open shows on the next drawing.
    const QStringList manifests = ChromeTabPlugin::Setup::standard().manifests;
    ASSERT_FALSE(manifests.isEmpty());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(manifests.first()).path()));
    QFile manifest(manifests.first());
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write("{}");
    manifest.close();
    row->repaint();
    EXPECT_EQ(row->state()->text(), SettingsChromeRow::waiting);
    EXPECT_GE(row->state()->width(), row->state()->sizeHint().width()) << "shown whole";
    // Ready once a host listens on the bridge socket, as a running browser's host does.
    const QString socketPath = ChromeTabPlugin().socketPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(socketPath).path()));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketPath);
    ASSERT_LT(encoded.size(), qsizetype(sizeof address.sun_path));
    std::memcpy(address.sun_path, encoded.constData(), encoded.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 5), 0);
    row->repaint();
    EXPECT_EQ(row->state()->text(), SettingsChromeRow::ready);
    EXPECT_GE(row->state()->width(), row->state()->sizeHint().width()) << "shown whole";
    dialog->grab().save(uitest::grabFolder() + QStringLiteral("/settings-chrome-row.png"));

    const QString expected = async::runBlocking(ChromeTabPlugin().diagnosis());
    row->checkButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return row->alert() && row->alert()->isVisible(); }, 20000));
    QMessageBox* alert = row->alert();
    EXPECT_EQ(alert->windowTitle(), SettingsChromeRow::alertTitle);
    EXPECT_EQ(alert->text(), expected);
    EXPECT_EQ(row->status(), expected);
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().first()->text(), QStringLiteral("好"));
    alert->buttons().first()->click();
    ASSERT_TRUE(pumpUntil([&] { return !row->alert(); }, 5000));
    EXPECT_FALSE(row->status());

    // A host that went leaves its socket refusing: waiting again.
    ::close(listener);
    row->repaint();
    EXPECT_EQ(row->state()->text(), SettingsChromeRow::waiting);
    ASSERT_TRUE(QFile::remove(socketPath));

    // Removing the manifest turns the state back.
    ASSERT_TRUE(QFile::remove(manifests.first()));
    row->repaint();
    EXPECT_EQ(row->state()->text(), SettingsChromeRow::unconfigured);
}

}  // namespace

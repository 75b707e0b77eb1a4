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

namespace {

// The settings' "MCP 与扩展" page opens with the Chrome row: its state follows
// the bridge's manifest as the row is drawn, and "检查连接" shows the bridge's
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

    // Removing the manifest turns the state back.
    ASSERT_TRUE(QFile::remove(manifests.first()));
    row->repaint();
    EXPECT_EQ(row->state()->text(), SettingsChromeRow::unconfigured);
}

}  // namespace

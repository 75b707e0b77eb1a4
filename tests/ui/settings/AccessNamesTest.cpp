/*
 * Starts the whole app on a history with one selected conversation, collects the access mode names
 * from the composer's menu, then opens the settings on their access page and compares the names
 * there. The composer comes first because its list is the expected value for the settings. The
 * rest of the test measures laid-out labels, so each resize is followed by settling before any
 * geometry is read.
 */
#include "../UiTestSupport.h"

#include "support/AppHome.h"

#include "store/Workspace.h"
#include "ui/app/TamselApp.h"
#include "ui/composer/ComposerAccessMenu.h"
#include "ui/kit/ComposerButton.h"
#include "ui/composer/ComposerCard.h"
#include "ui/settings/SettingsPage.h"
#include "ui/settings/SettingsPages.h"
#include "ui/window/DesktopView.h"
#include "ui/window/SettingsSheet.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// The access modes go by one set of names in the composer's menu and on the
// settings' "操作权限" page, whose descriptions are shown in full.
TEST(AccessNames, TheComposerAndTheSettingsNameTheModesAlike)
{
    AppHome started;
    History history = History::fallback();
    const Conversation chat = uitest::conversation(QStringLiteral("权限"), {uitest::message(true, QStringLiteral("你好"))});
    history.conversations = {chat};
    history.selected = chat.id;
    started.writeHistory(history);
    TamselApp& app = started.start();
    app.view()->window()->resize(1220, 800);
    uitest::settle();

    auto* composer = app.view()->findChild<ComposerCard*>();
    ASSERT_TRUE(composer);
    composer->accessButton()->click();
    uitest::settle();
    auto* menu = app.view()->window()->findChild<ComposerAccessMenu*>();
    ASSERT_TRUE(menu);
    QStringList composerNames;
    for (QAbstractButton* row : menu->rows())
        composerNames.append(row->text());
    // Guards the comparison below, which would also hold for two empty lists.
    ASSERT_EQ(composerNames.size(), 3);

    app.settingsSheet().open(SettingsPage::access);
    uitest::settle();
    QDialog* dialog = app.settingsSheet().dialog();
    ASSERT_TRUE(dialog);
    dialog->resize(760, 560);
    uitest::settle();
    QStringList settingsNames;
    for (QPushButton* row : dialog->findChildren<QPushButton*>(QStringLiteral("AccessRow"))) {
        // Hidden rows are left out, as they are neither offered to the user nor sure to have a
        // current layout.
        if (!row->isVisible())
            continue;
        settingsNames.append(row->accessibleName());
        for (const QLabel* text : row->findChildren<QLabel*>()) {
            if (!text->wordWrap())
                continue;
            // A wrapped label shows all its lines only if it is at least as high as its text needs
            // at the label's present width.
            EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
            // bottom() is y + height - 1, so a label at y 20 with height 18 ends at 37 and fits a
            // row 37 high.
            EXPECT_LE(text->geometry().bottom(), row->height()) << "inside its row: " << text->text().toStdString();
        }
    }
    // Compares count and order as well as the wording.
    EXPECT_EQ(settingsNames, composerNames);
    // Every text of the page is shown whole.
    auto* page = dialog->findChild<SettingsAccessPage*>();
    ASSERT_TRUE(page);
    for (const QLabel* text : page->findChildren<QLabel*>()) {
        if (!text->isVisible() || text->text().isEmpty())
            continue;
        // A wrapping label can run short of height, a single-line one of width, so each kind is
        // measured in its own direction.
        if (text->wordWrap())
            EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
        else
            EXPECT_GE(text->width(), text->sizeHint().width()) << text->text().toStdString();
    }
    dialog->grab().save(uitest::grabFolder() + QStringLiteral("/settings-access.png"));
    // Waits until the workspace has written its pending changes, before the app's home goes out of
    // scope.
    async::runBlocking(app.workspace().flushed());
}

}  // namespace

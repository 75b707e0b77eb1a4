#pragma once

#include "../UiTestSupport.h"

#include "support/EventPump.h"
#include "ui/kit/ComposerButton.h"
#include "ui/composer/ComposerCard.h"
#include "ui/navigation/ModelChooserPanel.h"
#include "ui/settings/CredentialDrawer.h"
#include "ui/settings/ModelSheets.h"
#include "ui/settings/ModelsIslandView.h"
#include "ui/settings/SettingsCenterView.h"
#include "ui/settings/SettingsPage.h"
#include "ui/window/ChatColumn.h"
#include "ui/window/DesktopView.h"
#include "ui/window/SettingsSheet.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

// The steps a new user takes in the window: adding a connection in the
// settings sheet, and picking a model in the composer's chooser.
namespace connectionsteps {

// On the sheet's connections page: a new connection from the preset at
// preset, pointed at address with key, its models pulled and the named ones
// added. Fails the test (fatally) at the first step that does not come.
inline void addConnection(SettingsSheet& sheet, int preset, const QString& address, const QString& key,
                          const QStringList& models)
{
    sheet.open(SettingsPage::connections);
    uitest::settle();
    ModelsIslandView* island = sheet.view()->modelsIsland();
    ASSERT_TRUE(island);
    island->addConnection();
    CredentialDrawer* drawer = island->drawer();
    ASSERT_TRUE(drawer);
    drawer->applyPreset(preset);
    drawer->addressField()->clear();
    QTest::keyClicks(drawer->addressField(), address);
    QTest::keyClicks(drawer->keyField(), key);
    drawer->pullButton()->click();
    // Pulling saves first; the key is written on the keychain's thread.
    ASSERT_TRUE(pumpUntil([&] { return island->syncPanel() != nullptr; }));
    ModelSyncPanel* sync = island->syncPanel();
    ASSERT_TRUE(sync);
    ASSERT_TRUE(pumpUntil([&] { return !sync->models().isEmpty(); }));
    for (const QString& model : models)
        sync->setSelected(model, true);
    sync->addButton()->click();
}

// The chat column's composer once the view is refreshed, or null.
inline ComposerCard* composer(DesktopView& view)
{
    view.refreshNow();
    uitest::settle();
    auto* column = view.findChild<ChatColumn*>(QStringLiteral("ChatColumn"));
    return column ? column->composer() : nullptr;
}

// Opens the composer's model chooser and clicks the first row whose
// accessible name contains part; false when the chooser or no such row shows.
inline bool pickModel(ComposerCard& composer, const QString& part)
{
    composer.modelTrigger()->click();
    uitest::settle();
    if (!composer.modelPanel())
        return false;
    for (QWidget* row : composer.modelPanel()->rows())
        if (auto* button = qobject_cast<QPushButton*>(row); button && button->accessibleName().contains(part)) {
            button->click();
            return true;
        }
    return false;
}

}  // namespace connectionsteps

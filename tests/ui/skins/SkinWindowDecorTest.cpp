#include "../UiTestSupport.h"

#include "skins/ThemedSkin.h"
#include "ui/skins/ComposerSkinStamp.h"
#include "ui/skins/SkinStickers.h"
#include "ui/skins/ThemedSidebarChart.h"

#include <gtest/gtest.h>

namespace {

bool shown(const QWidget* widget)
{
    return widget && widget->isVisible();
}

// The skin in use decorates the window and a change of the stored id takes it away again.
TEST(SkinWindowDecor, TheSkinInUseDecoratesTheWindow)
{
    uitest::WorkspaceHome home;
    History history;
    history.conversations = {uitest::conversation(QStringLiteral("航线"))};
    SkinChanges themed;
    themed.sidebar = themedskin::stickerID;
    history.skinChanges = QMap<QString, SkinChanges>{{themedskin::id, themed}};
    home.writeHistory(history);
    home.home.defaults().setValue(InterfaceSettings::skinKey, themedskin::id);
    auto workspace = home.open();
    InterfaceSettings settings(home.home.defaults());
    DesktopView view(*workspace, settings);
    view.resize(1280, 800);
    view.show();
    uitest::settle();

    const auto* sticker = view.findChild<SidebarSkinSticker*>();
    ASSERT_TRUE(sticker);
    EXPECT_EQ(sticker->name(), themedskin::stickerID);
    EXPECT_TRUE(shown(sticker));
    EXPECT_TRUE(shown(view.findChild<ThemedSidebarChart*>()));
    const auto* stamp = view.findChild<ComposerSkinStamp*>();
    ASSERT_TRUE(stamp);
    EXPECT_TRUE(shown(stamp)) << "no composer sticker: the stamp marks the composer";
    const QImage themedShot = view.grab().toImage();

    // A composer sticker takes the stamp's place.
    workspace->modifyHistory([](History& h) { (*h.skinChanges)[themedskin::id].composer = QStringLiteral("🌙"); });
    uitest::settle();
    EXPECT_FALSE(shown(view.findChild<ComposerSkinStamp*>()));

    settings.setSkinID(QStringLiteral("classic"));
    uitest::settle();
    EXPECT_FALSE(shown(view.findChild<SidebarSkinSticker*>()));
    EXPECT_FALSE(shown(view.findChild<ThemedSidebarChart*>()));
    EXPECT_FALSE(shown(view.findChild<ComposerSkinStamp*>()));
    EXPECT_NE(view.grab().toImage(), themedShot) << "the window recolours";
}

}  // namespace

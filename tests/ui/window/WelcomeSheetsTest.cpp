#include "../UiTestSupport.h"

#include "skins/AppSkin.h"
#include "support/AppHome.h"
#include "ui/kit/InterfaceSettings.h"
#include "ui/window/DesktopView.h"

#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <gtest/gtest.h>

namespace {

using uitest::StyleChanges;

}  // namespace

// The welcome screen of the empty home is applied again on every change of
// the history: its labels keep their sheets (no repolish) while the colours
// stay, and take the new skin's colours when it changes.
TEST(WelcomeSheets, KeptThroughHistoryChangesAndFollowTheSkin)
{
    AppHome started;
    TamselApp& app = started.start();
    QMainWindow& window = *app.window();
    window.resize(1220, 800);
    uitest::settle();
    auto* title = window.findChild<QLabel*>(QStringLiteral("WelcomeTitle"));
    ASSERT_TRUE(title);
    ASSERT_TRUE(title->isVisible());
    const QString before = title->styleSheet();
    EXPECT_TRUE(before.contains(app.view()->ink().text.name(QColor::HexArgb))) << before.toStdString();

    StyleChanges changes;
    title->installEventFilter(&changes);
    Workspace& workspace = app.workspace();
    const Access access = workspace.access();
    workspace.setAccess(access == Access::full ? Access::ask : Access::full);
    workspace.setAccess(access);
    workspace.modifyHistory([](History&) {});
    uitest::settle();
    EXPECT_EQ(changes.count, 0) << "the title was restyled with its own sheet";
    EXPECT_EQ(title->styleSheet(), before);

    // Another skin whose text colour differs.
    const QString shownSkin = app.settings().skinID();
    const QString textBefore = app.view()->ink().text.name(QColor::HexArgb);
    for (const AppSkin& skin : AppSkin::allCases()) {
        if (skin.id() == shownSkin)
            continue;
        app.settings().setSkinID(skin.id());
        uitest::settle();
        if (app.view()->ink().text.name(QColor::HexArgb) != textBefore)
            break;
    }
    const QString textAfter = app.view()->ink().text.name(QColor::HexArgb);
    ASSERT_NE(textAfter, textBefore) << "no skin with another text colour";
    EXPECT_TRUE(title->styleSheet().contains(textAfter)) << title->styleSheet().toStdString();
    EXPECT_GT(changes.count, 0);
}

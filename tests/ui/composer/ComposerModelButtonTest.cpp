// The composer's model button in the app's window: a long model name gives
// way to the window's width with "…", and the group that holds the button
// is never laid out narrower than it needs, after a visit to another area too;
// the chooser it opens cuts the name with "…" too.
#include "../UiTestSupport.h"

#include "support/AppHome.h"
#include "support/InMemoryKeychain.h"

#include "base/Text.h"
#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "store/Workspace.h"
#include "ui/app/TamselApp.h"
#include "ui/composer/ComposerCard.h"
#include "ui/kit/ComposerButton.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/window/DesktopView.h"

#include <QMainWindow>
#include <gtest/gtest.h>

namespace {

// Fifty ASCII characters without a space. The button and the chooser row are both checked against
// this one string, and the chooser check demands a cut, so a shorter name could fit that row and
// fail the test.
const QString kModel = QStringLiteral("claude-opus-4-1-20250805-thinking-extended-preview");

TEST(ComposerModelButton, ALongModelNameIsCutWithAnEllipsisAndItsGroupKeepsItsRoom)
{
    // Declared before the app home, so it is destroyed after it; the app is handed its address.
    InMemoryKeychain keychain;
    AppHome started;
    TamselApp& app = started.start(&keychain);
    APIConnection relay;
    relay.id = QUuid::createUuid();
    relay.name = QStringLiteral("中转站");
    relay.baseURL = QStringLiteral("https://relay.invalid/v1");
    relay.models = {kModel};
    // Blocks until the connection is stored, before the model is chosen from it. The nullopt
    // stands where a key would be passed.
    async::runBlocking(app.workspace().connections().save(relay, std::nullopt));
    app.workspace().models().use(ModelChoice{relay, kModel});
    QMainWindow* window = app.window();
    DesktopView* view = app.view();
    ASSERT_TRUE(window && view);
    // Looks the button up again at each call, because a pointer kept from before an area change
    // could belong to a composer that is gone.
    const auto modelButton = [window] { return window->findChild<ComposerButton*>(QStringLiteral("ModelChoiceTrigger")); };

    // Wide to narrow and back, each width also reached after another area was shown.
    const int widths[] = {1400, 1100, 900, 820, 760, 700, 900, 1400};
    // 900 is reached once while shrinking from 1100 and once while growing from 700, so a layout
    // that depends on the previous width shows up.
    for (const int width : widths) {
        for (const bool visited : {false, true}) {
            SCOPED_TRACE(std::to_string(width) + (visited ? " after the projects area" : ""));
            window->resize(width, 760);
            uitest::settle();
            if (visited) {
                view->openArea(Area::projects);
                uitest::settle();
                // The window changes by 40 and back while the projects area is up, so the chat has
                // to find its width on return without having been on screen for the resize.
                window->resize(width + 40, 760);
                uitest::settle();
                window->resize(width, 760);
                view->openArea(Area::chat);
            }
            // The return to the width and to the chat are settled together here, so the checks see
            // the final layout.
            view->refreshNow();
            uitest::settle();
            ComposerButton* trigger = window->findChild<ComposerButton*>(QStringLiteral("ModelChoiceTrigger"));
            auto* group = window->findChild<QWidget*>(QStringLiteral("ModelControls"));
            auto* card = window->findChild<ComposerCard*>();
            ASSERT_TRUE(trigger && group && card);
            ASSERT_TRUE(trigger->isVisible());
            window->grab().save(uitest::grabFolder()
                                + QStringLiteral("/composer-model-%1%2.png").arg(width).arg(visited ? "-visited" : ""));

            EXPECT_EQ(trigger->text(), kModel);
            EXPECT_GE(group->width(), group->minimumSizeHint().width());
            EXPECT_GE(trigger->width(), trigger->minimumSizeHint().width());
            EXPECT_TRUE(group->rect().contains(trigger->geometry())) << "the button lies inside its group";
            EXPECT_LE(group->mapTo(card, QPoint(group->width(), 0)).x(), card->width()) << "the group lies inside the card";

            const QString shown = trigger->shownLabel();
            if (shown != kModel) {
                ASSERT_TRUE(shown.endsWith(u'…')) << shown.toStdString();
                // Dropping the single "…" must leave a prefix of the name: a cut in the middle or
                // at the front fails.
                EXPECT_TRUE(kModel.startsWith(shown.chopped(1))) << shown.toStdString();
                EXPECT_GE(text::graphemeCount(shown.chopped(1)), 2) << "readable: at least two characters";
            }
            // The label drawn fits the room the button leaves for it.
            QFont font = trigger->font();
            // The room computed below holds only if the button's size hint measures the name in
            // this same 12 pixel medium font.
            font.setPixelSize(12);
            font.setWeight(QFont::Medium);
            const QFontMetrics metrics(font);
            // The bracket is the part of the button that is not text. With a size hint of 360 and
            // a name 320 wide it is 40, so a button 200 wide leaves 160 for the label.
            const int room = trigger->width() - (trigger->sizeHint().width() - metrics.horizontalAdvance(kModel));
            EXPECT_LE(metrics.horizontalAdvance(shown), room) << shown.toStdString();
            if (width >= 1400)
                EXPECT_EQ(shown, kModel) << "a wide window shows the whole name";
        }
    }

    // The chooser the button opens names the model in a row of its own width.
    modelButton()->click();
    uitest::settle();
    ElidedLabel* title = nullptr;
    // The lookup also returns hidden labels, so visibility is checked; with several visible ones
    // the last wins.
    for (ElidedLabel* label : window->findChildren<ElidedLabel*>(QStringLiteral("ModelChoiceTitle")))
        if (label->isVisible())
            title = label;
    ASSERT_TRUE(title) << "the chooser lists the model";
    EXPECT_EQ(title->fullText(), kModel);
    const QString listed = title->text();
    // Unlike on the button, the cut is required. The window is back at 1400, where the button
    // shows the whole name, so the row's own width must cause it.
    EXPECT_TRUE(listed.endsWith(u'…')) << listed.toStdString();
    EXPECT_TRUE(kModel.startsWith(listed.chopped(1))) << listed.toStdString();
    EXPECT_LE(title->fontMetrics().horizontalAdvance(listed), title->width()) << listed.toStdString();
    // Both right edges are mapped to the window, since title and panel have different parents and
    // their own coordinates cannot be compared.
    const QPoint end = title->mapTo(window, QPoint(title->width(), 0));
    auto* panel = window->findChild<QWidget*>(QStringLiteral("ModelChoicePanel"));
    ASSERT_TRUE(panel);
    EXPECT_LE(end.x(), panel->mapTo(window, QPoint(panel->width(), 0)).x()) << "the title lies inside the chooser";
}

}  // namespace

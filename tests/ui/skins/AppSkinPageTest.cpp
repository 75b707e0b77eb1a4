/*
 * Tests the skin gallery twice: alone, over a selection and a catalogue held by the test, and
 * inside a full desktop window over a stored history. The standalone tests cover filtering, empty
 * states and layout through the page's bindings. The window tests follow a click on a card through
 * the settings and the stored defaults to the window's colours, and check how a long title is cut.
 * The page reads its data through callbacks, so after changing that data from outside a test calls
 * refresh() or refreshNow() before looking at the cards.
 */
#include "../UiTestSupport.h"

#include "skins/ThemedSkin.h"
#include "ui/skins/AppSkinPage.h"
#include "ui/window/DesktopView.h"
#include "ui/kit/InterfaceSettings.h"
#include "ui/kit/ModuleRegistry.h"
#include "ui/kit/SkinPalette.h"
#include "ui/app/TamselApp.h"
#include "skins/SkinChoice.h"
#include "ui/kit/ElidedLabel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The id is fixed, so separate calls give the same skin and tests can call night() again to get
// the id or the skin they expect.
GeneratedSkin night()
{
    GeneratedSkin skin;
    skin.id = QUuid::fromString(QStringLiteral("7A0C5E21-3B4D-4E5F-8A6B-7C8D9E0F1A2B"));
    skin.title = QStringLiteral("星空");
    skin.keywords = QStringLiteral("夜空 星星 紫色");
    skin.primary = 0x24385C;
    skin.secondary = 0x9583CD;
    skin.motif = SkinMotif::cosmos;
    skin.emblem = QStringLiteral("🌙");
    return skin;
}

// Keeps the order shown, so comparing the result checks the order of the cards as well as which
// ones are there.
QStringList shownIDs(const AppSkinPage& page)
{
    QStringList ids;
    for (const AppSkin& skin : page.shown())
        ids.append(skin.id());
    return ids;
}

// A missing label gives an empty text instead of a crash, so a comparison with the expected words
// fails cleanly.
QString label(const AppSkinPage& page, const char* name)
{
    auto* found = page.findChild<QLabel*>(QString::fromLatin1(name));
    return found ? found->text() : QString();
}

// A page over a skin held by the test.
struct PageHarness {
    AppSkin selected = AppSkin::classic();
    QList<AppSkin> catalog = AppSkin::allCases();
    int writes = 0;
    // Declared last and so destroyed first, while the fields its callbacks read still exist.
    std::unique_ptr<AppSkinPage> page;

    PageHarness()
    {
        TamselApp::applyAppFont();
        // The callbacks capture this, so the harness has to stay where it was built for as long as
        // the page lives.
        page = std::make_unique<AppSkinPage>(AppSkinPage::Binding{
            [this] { return selected; }, [this](const AppSkin& skin) { selected = skin; ++writes; },
            [this] { return catalog; }});
        page->resize(700, 600);
        page->show();
        uitest::settle();
    }
};

TEST(AppSkinPage, CategoriesSearchAndEmptyStates)
{
    PageHarness h;
    AppSkinPage& page = *h.page;
    EXPECT_EQ(shownIDs(page), (QStringList{"classic", "sage", themedskin::id}));
    EXPECT_FALSE(page.findChild<QToolButton*>(QStringLiteral("SkinSearchClear"))->isVisibleTo(&page));

    // The catalogue holds only built-in skins so far, so this category is empty without any query.
    page.setCategory(SkinCategory::personal);
    uitest::settle();
    EXPECT_TRUE(page.shown().isEmpty());
    EXPECT_EQ(label(page, "SkinEmptyHeadline"), QStringLiteral("还没有生成的皮肤"));
    EXPECT_EQ(label(page, "SkinEmptyMessage"), QStringLiteral("在聊天中描述你想要的皮肤，生成后会保存在这里。"));
    // Spaces alone still count as no query, but show the clear button.
    page.findChild<QLineEdit*>(QStringLiteral("SkinSearchField"))->setText(QStringLiteral("  "));
    uitest::settle();
    EXPECT_EQ(label(page, "SkinEmptyHeadline"), QStringLiteral("还没有生成的皮肤"));
    EXPECT_TRUE(page.findChild<QToolButton*>(QStringLiteral("SkinSearchClear"))->isVisibleTo(&page));
    // The same empty category now has a real query, which selects the other headline and message.
    page.setQuery(QStringLiteral("星空"));
    uitest::settle();
    EXPECT_EQ(label(page, "SkinEmptyHeadline"), QStringLiteral("没有找到匹配的皮肤"));
    EXPECT_EQ(label(page, "SkinEmptyMessage"), QStringLiteral("试试其他关键词，或查看全部皮肤。"));

    // Resets both filters, the category and the query, and the text field has to follow the query.
    page.findChild<QPushButton*>(QStringLiteral("SkinShowAll"))->click();
    uitest::settle();
    EXPECT_EQ(page.category(), std::nullopt);
    EXPECT_TRUE(page.query().isEmpty());
    EXPECT_TRUE(page.findChild<QLineEdit*>(QStringLiteral("SkinSearchField"))->text().isEmpty());
    EXPECT_EQ(page.shown().size(), 3);

    // Typing filters at every keystroke; a generated skin joins its category.
    h.catalog.append(AppSkin::generated(night()));
    // The page is not told about the append, so it has to read the catalogue again.
    h.page->refresh();
    // 绿色 is no part of the id sage, so the match comes from the skin's other text.
    page.findChild<QLineEdit*>(QStringLiteral("SkinSearchField"))->setText(QStringLiteral("绿色"));
    uitest::settle();
    EXPECT_EQ(shownIDs(page), QStringList{"sage"});
    page.setQuery(QString());
    page.setCategory(SkinCategory::personal);
    uitest::settle();
    EXPECT_EQ(shownIDs(page), QStringList{night().skinID()});
    // The category buttons: 全部 and the four categories, the chosen one checked.
    QStringList titles;
    // Collects every checked button, so a second one left checked would fail the comparison too.
    for (QPushButton* button : page.findChildren<QPushButton*>(QStringLiteral("SkinCategory")))
        if (button->isChecked())
            titles.append(button->text());
    EXPECT_EQ(titles, QStringList{QStringLiteral("我生成的")});
}

TEST(AppSkinPage, AFilteredOutSelectionShowsNoCheckAndCardsFollowTheSelectedSkin)
{
    PageHarness h;
    // Changed behind the page's back, as when another part of the program picks a skin; refresh()
    // makes the page read it.
    h.selected = AppSkin::sage();
    h.page->refresh();
    uitest::settle();
    EXPECT_TRUE(h.page->findChild<QLabel*>(QStringLiteral("SkinCardCheck")));
    // Leaves classic as the only card. Filtering must not write to the selection, which is checked
    // below.
    h.page->setQuery(QStringLiteral("默认"));
    uitest::settle();
    EXPECT_EQ(shownIDs(*h.page), QStringList{"classic"});
    EXPECT_FALSE(h.page->findChild<QLabel*>(QStringLiteral("SkinCardCheck"))) << "the selected card is filtered out";
    EXPECT_EQ(h.selected, AppSkin::sage());
    // An unselected card takes sage's surface while sage is the skin in use.
    QWidget* card = h.page->findChild<QWidget*>(QStringLiteral("SkinCard"));
    ASSERT_TRUE(card);
    const QImage drawn = card->grab().toImage();
    // Sampled at the middle of the card's width, three rows above its bottom edge. The only card
    // left is classic, so sage's colour there can come only from the skin in use.
    EXPECT_EQ(drawn.pixel(drawn.width() / 2, drawn.height() - 3), SkinPalette::sage().surface.rgb());

    // In a narrow window the search box goes above the categories.
    h.page->resize(360, 600);
    uitest::settle();
    QWidget* search = h.page->findChild<QWidget*>(QStringLiteral("SkinSearch"));
    // value(0) gives null for an empty list, where indexing would not be valid, and the assertion
    // below catches it.
    QPushButton* all = h.page->findChildren<QPushButton*>(QStringLiteral("SkinCategory")).value(0);
    ASSERT_TRUE(search && all);
    // Both positions are mapped to the page, because coordinates relative to different parents
    // could not be compared.
    EXPECT_LT(search->mapTo(h.page.get(), QPoint()).y(), all->mapTo(h.page.get(), QPoint()).y());
}

// A desktop window opened on the skins area, over a history that already holds night(). The
// members are declared so that the view is destroyed before the settings and the workspace it
// refers to.
class SkinsAreaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TamselApp::applyAppFont();
        History history = History::fallback();
        history.generatedSkins = QList<GeneratedSkin>{night()};
        // The history has to be written before home.open(), since the workspace is opened over
        // what is stored by then.
        home.writeHistory(history);
        workspace = home.open();
        settings = std::make_unique<InterfaceSettings>(home.home.defaults());
        WindowServices services;
        // Registered before services is moved into the view; afterwards the local object no longer
        // holds the modules.
        AppSkinPage::registerModule(services.modules);
        view = std::make_unique<DesktopView>(*workspace, *settings, std::move(services));
        view->resize(1100, 760);
        view->show();
        uitest::settle();
        view->openArea(Area::skins);
        uitest::settle();
        view->refreshNow();
        uitest::settle();
    }
    void TearDown() override
    {
        // The view goes first, and the events that follow run while the workspace and the settings
        // still exist.
        view.reset();
        uitest::settle();
    }

    // Finds a card by its skinID property, since all cards share one object name, and gives null
    // when the skin has no card. Tests look a card up again after a refresh instead of keeping the
    // pointer.
    QPushButton* card(const QString& id) const
    {
        for (QPushButton* button : view->findChildren<QPushButton*>(QStringLiteral("SkinCard")))
            if (button->property("skinID").toString() == id)
                return button;
        return nullptr;
    }

    uitest::WorkspaceHome home;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<InterfaceSettings> settings;
    std::unique_ptr<DesktopView> view;
};

TEST_F(SkinsAreaTest, ACardClickStoresTheSkinAndRecoloursTheWindow)
{
    AppSkinPage* page = view->findChild<AppSkinPage*>(QStringLiteral("AppSkinPage"));
    ASSERT_TRUE(page);
    // Three built-in skins and night() from the history.
    ASSERT_EQ(page->shown().size(), 4) << "the generated skin follows the built-in ones";
    view->grab().save(uitest::grabFolder() + QStringLiteral("/skins-gallery-classic.png"));

    ASSERT_TRUE(card(QStringLiteral("sage")));
    card(QStringLiteral("sage"))->click();
    uitest::settle();
    view->refreshNow();
    uitest::settle();
    // The choice is checked both in the settings object and in the defaults beneath it, then in
    // the window's own colours.
    EXPECT_EQ(settings->skinID(), QStringLiteral("sage"));
    EXPECT_EQ(home.home.defaults().string(skinchoice::key), QStringLiteral("sage"));
    EXPECT_EQ(view->ink().surface, SkinPalette::sage().surface);
    EXPECT_EQ(view->palette().color(QPalette::Window), SkinPalette::sage().surface);
    ASSERT_TRUE(card(QStringLiteral("sage")));
    EXPECT_TRUE(card(QStringLiteral("sage"))->isChecked());
    view->grab().save(uitest::grabFolder() + QStringLiteral("/skins-gallery-sage.png"));

    // A generated skin is stored by its id and resolved back from the history.
    card(night().skinID())->click();
    uitest::settle();
    EXPECT_EQ(settings->skinID(), night().skinID());
    EXPECT_EQ(view->skin(), AppSkin::generated(night()));
    // 0x24385C is night()'s primary colour, so the accent has to be derived from this skin and not
    // left over from sage.
    EXPECT_EQ(view->ink().accent, SkinPalette::color(AppSkin::color(0x24385C, 0, 0.55)));
    view->grab().save(uitest::grabFolder() + QStringLiteral("/skins-gallery-generated.png"));
    // Once the record is gone the stored id reads as classic.
    workspace->modifyHistory([](History& history) { history.generatedSkins.reset(); });
    uitest::settle();
    EXPECT_EQ(view->skin(), AppSkin::classic());
}

// A generated skin's title, the model's text, shows whole where the card has
// room and is cut with "…" within the card where it has not.
TEST_F(SkinsAreaTest, ACardsTitleIsCutWithAnEllipsisWithinTheCard)
{
    GeneratedSkin wordy = night();
    // A new id makes this a second skin; with the copied one both cards would answer to the same
    // skinID.
    wordy.id = QUuid::createUuid();
    wordy.title = QStringLiteral("深夜星空下的紫色海洋与流星雨交织而成的梦幻银河主题");
    // generatedSkins is optional and may be dereferenced here because SetUp() stored a list in it.
    workspace->modifyHistory([&](History& history) { history.generatedSkins->append(wordy); });
    uitest::settle();
    view->refreshNow();
    uitest::settle();
    struct Row {
        const char* name;
        QString id;
        QString title;
        bool cut;
    };
    const Row rows[] = {
        {"short", night().skinID(), night().title, false},
        {"long", wordy.skinID(), wordy.title, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QPushButton* shown = card(row.id);
        ASSERT_TRUE(shown);
        auto* title = shown->findChild<ElidedLabel*>(QStringLiteral("SkinCardTitle"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->fullText(), row.title);
        if (row.cut) {
            EXPECT_TRUE(title->text().endsWith(u'…')) << title->text().toStdString();
            // The ellipsis is a single UTF-16 unit, so chopped(1) removes exactly that, and what
            // remains has to be an unchanged beginning of the title.
            EXPECT_TRUE(row.title.startsWith(title->text().chopped(1))) << title->text().toStdString();
        } else {
            EXPECT_EQ(title->text(), row.title);
        }
        // Two limits are needed: the text has to fit the label, and the label's right edge, mapped
        // to the card, has to lie inside the card. A label wider than its card would pass the
        // first alone.
        EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->width()) << title->text().toStdString();
        EXPECT_LE(title->mapTo(shown, QPoint(title->width(), 0)).x(), shown->width()) << "the title lies inside the card";
    }
}

}  // namespace

/*
 * Checks BrowserPane from two sides. With real engine pages it shows that changing tabs, or making
 * and destroying another pane, leaves the pages alive and unloaded. With a FakeBrowser, whose page
 * reports finish, failure and start on demand, it walks the pane's widgets through the states they
 * show. The helpers find widgets by object name and read dynamic properties, so those names and
 * properties are a contract between the pane and these tests.
 */
#include "EngineFixture.h"
#include "web/FakeBrowserPage.h"

#include "ui/browser/BrowserPane.h"
#include "ui/browser/WebSurface.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>

using namespace enginetest;

namespace {

// Collects the chips that stand for a tab. A widget may bear the object name without a tabID
// property, and is then left out of the count.
QList<QWidget*> chips(const BrowserPane& pane)
{
    QList<QWidget*> list;
    for (QWidget* chip : pane.findChildren<QWidget*>(QStringLiteral("BrowserTab")))
        if (!chip->property("tabID").isNull())
            list.append(chip);
    return list;
}

// Gives the tab id of the first chip marked as selected, or an empty string when none is. Ids are
// compared in the form without braces.
QString selectedChip(const BrowserPane& pane)
{
    for (QWidget* chip : chips(pane))
        if (chip->property("selected").toBool())
            return chip->property("tabID").toString();
    return {};
}

QString symbol(const BrowserPane& pane)
{
    // The symbol's name is kept as a property on the label, so it can be compared without looking
    // at the picture drawn.
    return pane.findChild<QLabel*>(QStringLiteral("BrowserSchemeSymbol"))->property("symbol").toString();
}

class BrowserPaneView : public EngineTest {};

TEST_F(BrowserPaneView, SwitchingTabsMovesPagesWithoutReloading)
{
    server.route("/one", page("<input id=f>", "一"));
    server.route("/two", page("two", "二"));
    ASSERT_EQ(open(QUrl(server.baseUrl() + QStringLiteral("/one"))), QString());
    const QUuid first = *browser->selectedID();
    // Typed text lives only in the loaded document. A reload would bring back an empty field, so
    // finding "typed" later shows that the page was kept.
    pageValue(*browser, QStringLiteral("document.getElementById('f').value = 'typed'; 1"));
    browser->addTab();
    ASSERT_EQ(open(QUrl(server.baseUrl() + QStringLiteral("/two"))), QString());
    const QUuid second = *browser->selectedID();

    BrowserPane pane(*browser, SkinPalette::classic());
    pane.resize(700, 600);
    pane.show();
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(selectedChip(pane), second.toString(QUuid::WithoutBraces));
    EXPECT_EQ(pane.surface()->attached(), enginePage(*browser).view());
    // Counted once both pages have loaded; a switch that fetched anything would raise it.
    const qsizetype requests = server.requests().size();

    browser->select(first);
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(selectedChip(pane), first.toString(QUuid::WithoutBraces));
    EXPECT_EQ(pane.surface()->attached(), enginePage(*browser).view());
    EXPECT_EQ(server.requests().size(), requests);
    EXPECT_EQ(pageValue(*browser, QStringLiteral("document.getElementById('f').value")).toString(), QStringLiteral("typed"));
    EXPECT_EQ(pane.addressField()->text(), server.baseUrl() + QStringLiteral("/one"));

    // The pane can go; the pages stay with their tabs.
    QWebEngineView* view = enginePage(*browser).view();
    {
        // A widget has one parent at a time, so this pane takes the view over from the first. It
        // is destroyed at the end of the block, and must not take the view with it.
        BrowserPane other(*browser, SkinPalette::classic());
        EXPECT_EQ(other.surface()->attached(), view);
    }
    EXPECT_EQ(pageValue(*browser, QStringLiteral("document.getElementById('f').value")).toString(), QStringLiteral("typed"));
}

TEST(BrowserPaneState, ShowsTheBrowsersPublishedState)
{
    FakeBrowser fake;
    BrowserPane pane(fake.browser, SkinPalette::classic());
    auto* outside = pane.findChild<QToolButton*>(QStringLiteral("OpenCurrentPageExternally"));
    auto* issue = pane.findChild<QLabel*>(QStringLiteral("BrowserIssue"));
    auto* hint = pane.findChild<QWidget*>(QStringLiteral("BrowserHint"));
    // findChild gives null for a name it does not find, so all three are checked before use.
    ASSERT_TRUE(outside && issue && hint);
    EXPECT_FALSE(outside->isEnabled());
    EXPECT_EQ(symbol(pane), QStringLiteral("globe"));
    // The pane is never shown in this test, which makes isVisible() false for its children
    // whatever their state. isHidden() tells whether the widget itself was hidden.
    EXPECT_FALSE(hint->isHidden());
    EXPECT_EQ(pane.addressField()->placeholderText(), QStringLiteral("输入网页地址"));

    fake.selectedPage().finish(QUrl(QStringLiteral("https://example.com/")), 1);
    EXPECT_EQ(symbol(pane), QStringLiteral("lock.fill"));
    EXPECT_TRUE(outside->isEnabled());
    EXPECT_TRUE(hint->isHidden());
    EXPECT_EQ(pane.addressField()->text(), QStringLiteral("https://example.com/"));
    fake.selectedPage().finish(QUrl(QStringLiteral("http://example.com/")), 2);
    EXPECT_EQ(symbol(pane), QStringLiteral("globe"));

    // A failed load fills the issue line; the next load clears it.
    fake.selectedPage().fail(3, false);
    EXPECT_FALSE(issue->isHidden());
    EXPECT_EQ(issue->text(), QStringLiteral("网页未能打开，详情可在浏览器中检查。"));
    fake.selectedPage().start(4);
    EXPECT_TRUE(issue->isHidden());

    // Refused text stays as typed; the issue line says why.
    pane.addressField()->setText(QStringLiteral("ftp://x"));
    // Stands in for the Return key, which would need a shown pane with the focus.
    emit pane.addressField()->returnPressed();
    EXPECT_EQ(pane.addressField()->text(), QStringLiteral("ftp://x"));
    EXPECT_EQ(issue->text(), QStringLiteral("请输入有效的 HTTP 或 HTTPS 网页地址。"));

    // Closing the only tab leaves an empty one and the hint again.
    fake.browser.closeTab(*fake.browser.selectedID());
    EXPECT_FALSE(hint->isHidden());
    EXPECT_FALSE(outside->isEnabled());
    EXPECT_EQ(chips(pane).size(), 1);
}

TEST(BrowserPaneState, LongTitlesStayOnOneLine)
{
    FakeBrowser fake;
    // 200 wide characters without a space, so there is no word boundary at which to shorten or
    // wrap.
    fake.selectedPage().pageTitle = QString(200, QChar(0x6807));
    fake.selectedPage().finish(QUrl(QStringLiteral("https://example.com/")), 1);
    BrowserPane pane(fake.browser, SkinPalette::classic());
    auto* title = pane.findChild<QToolButton*>(QStringLiteral("BrowserTabTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_LE(title->maximumWidth(), 168);
    EXPECT_FALSE(title->text().contains(u'\n'));
    // Fewer than 200 characters means the text itself was shortened, not just clipped by the width
    // limit.
    EXPECT_LT(title->text().size(), 200);
}

}  // namespace

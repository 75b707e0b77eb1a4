/*
 * Drives the library's desk, sidebar, name prompt and preview sheets over a library fixture, and
 * checks both what the widgets show and what they write back to the library. A test changes the
 * library or clicks a widget, lets events run, then finds the result by object name and compares
 * its visible text. The Desk and Sidebar fixtures own the library together with the widget built
 * on it. Desk::settle() is enough for changes that only need the event queue, while pumpUntil()
 * waits with a time limit for asynchronous work. The preview tests make their own office, video,
 * sound and picture files, so they need no data files.
 */
#include "../../library/LibraryStoreSupport.h"
#include "../UiTestSupport.h"

#include "platform/UserDefaults.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/library/LibraryItemView.h"
#include "ui/library/LibrarySpaceDesk.h"
#include "ui/library/LibraryTemplateCard.h"
#include "ui/library/LibraryTimeText.h"
#include "ui/library/MaterialPreview.h"
#include "ui/library/MediaViewModule.h"
#include "ui/library/MaterialSidebar.h"
#include "ui/navigation/ModuleSidebarRow.h"
#include "ui/kit/InterfaceSettings.h"
#include "support/EventPump.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QDataStream>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QPointer>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>

using namespace librarytest;

namespace {

using Kind = LibrarySpaceSection::Kind;

// Members are destroyed in reverse order, so the desk goes before the settings and library it was
// given by reference, and the settings go before the defaults they were built on. Keep this order
// when adding members.
struct Desk {
    Library library;
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    std::unique_ptr<InterfaceSettings> settings = std::make_unique<InterfaceSettings>(*defaults);
    std::unique_ptr<LibrarySpaceDesk> desk;

    Desk() { open(); }
    void open()
    {
        // Destroys the old desk first. Assigning straight from make_unique would build the new
        // desk while the old one was still attached to the same library and settings.
        desk.reset();
        desk = std::make_unique<LibrarySpaceDesk>(*library, *settings, SkinPalette::classic());
        desk->resize(900, 700);
        desk->show();
        settle();
    }
    // Imitates a new start of the program: the desk and settings are rebuilt, while the library
    // and the defaults live on. Only what reached the defaults can therefore be remembered.
    void restart()
    {
        // The desk was built on *settings, so it must be gone before the next line destroys that
        // object.
        desk.reset();
        settings = std::make_unique<InterfaceSettings>(*defaults);
        open();
    }
    // Runs three passes so that work queued by one pass, such as a rebuild after a library change,
    // can still be handled by the next. It does not wait for time to pass or for other threads;
    // use pumpUntil() for those.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // Finds descendants at any depth by exact object name. A name that matches nothing gives an
    // empty list, so an isEmpty() check also passes if the widget has merely been renamed.
    template <typename T>
    QList<T*> all(const QString& name) const
    {
        return desk->findChildren<T*>(name);
    }
    // Gives an empty string when there is no such label, so comparing with QString() checks that
    // no empty state is shown.
    QString emptyTitle() const
    {
        auto* title = desk->findChild<QLabel*>(QStringLiteral("LibraryEmptyTitle"));
        return title ? title->text() : QString();
    }
    // Looks a chip up by its visible text, or returns null. The tests fetch it again after each
    // settle() instead of keeping a pointer that a rebuild could leave dangling.
    QPushButton* chip(const QString& label) const
    {
        for (QPushButton* chip : all<QPushButton>(QStringLiteral("LibraryChip")))
            if (chip->text() == label)
                return chip;
        return nullptr;
    }
};

// Flattens a menu into its texts, with "—" for a separator. A submenu counts as one entry under
// its own title; its contents need a separate call.
QStringList entries(const QMenu& menu)
{
    QStringList out;
    for (QAction* action : menu.actions())
        out << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return out;
}

// An empty owner becomes nullopt, not an empty name. The parse result is dereferenced unchecked,
// which relies on the fixed literal being a valid address.
LibraryDriveSource driveFile(const QString& owner = {})
{
    return {QStringLiteral("d"), QStringLiteral("Deck"), owner.isEmpty() ? std::nullopt : std::optional(owner),
            *StoredUrl::parse(QStringLiteral("https://docs.google.com/d")), std::nullopt};
}

TEST(LibraryDesk, ItemMenusByKind)
{
    Library library;
    const LibrarySpaceItem page = run(library->create(MaterialTemplate::blank, QStringLiteral("页")));
    const LibrarySpaceItem site = run(library->create(MaterialTemplate::website, QStringLiteral("站")));
    const QString image = library.dir.filePath(QStringLiteral("a.png"));
    // The content is just the three letters "png", so the menu checked below cannot depend on a
    // picture that decodes.
    writeAll(image, "png");
    const LibrarySpaceItem copy = run(library->importFile(image, driveFile()));
    const LibrarySpaceItem link = run(library->saveDriveReference(driveFile()));
    // Gives the move submenu, checked at the end, a space to list after its fixed first entry.
    run(library->addSpace(QStringLiteral("工作")));
    // The ending shared by all four menus. What comes before it differs: the Drive link offers
    // only the original, without the entries for opening, showing or exporting a local file that
    // the imported copy has.
    const QString tail = QStringLiteral("修改标题…,移至资料空间,—,移至回收站");
    struct Case {
        const char* name;
        LibrarySpaceItem item;
        QString menu;
    };
    const Case cases[] = {
        {"page", page, QStringLiteral("打开,用系统应用打开,编辑内容…,在文件管理器中显示,导出副本…,") + tail},
        {"site", site, QStringLiteral("打开,用系统应用打开,编辑内容…,在文件管理器中显示,导出副本…,") + tail},
        {"drive_copy_image", copy,
         QStringLiteral("打开,用系统应用打开,打开 Google Drive 原件,在文件管理器中显示,导出副本…,") + tail},
        {"drive_link", link, QStringLiteral("打开 Google Drive 原件,") + tail},
    };
    for (const Case& c : cases) {
        QMenu menu;
        LibraryItemView::fillOptions(menu, c.item, *library, nullptr);
        EXPECT_EQ(entries(menu).join(QLatin1Char(',')), c.menu) << c.name;
    }
    // Only this copy is marked as trashed; the library still holds the page as it was. The menu
    // must follow the item passed in and shrink to the single restore entry.
    LibrarySpaceItem trashed = page;
    trashed.trashed = true;
    QMenu menu;
    LibraryItemView::fillOptions(menu, trashed, *library, nullptr);
    EXPECT_EQ(entries(menu), QStringList{QStringLiteral("恢复")});
    QMenu withSpaces;
    LibraryItemView::fillOptions(withSpaces, page, *library, nullptr);
    // entries() showed the submenu only as a title, so it is fetched as a child of the menu to
    // read the spaces inside.
    QMenu* spaces = withSpaces.findChild<QMenu*>();
    ASSERT_TRUE(spaces);
    EXPECT_EQ(entries(*spaces), (QStringList{QStringLiteral("不分组"), QStringLiteral("工作")}));
}

// Compares only the end of the line, which leaves the text in front of the Drive part open. The
// second source has no owner, so its line must stop after the kind.
TEST(LibraryDesk, MetaLineNamesDriveKindAndOwner)
{
    LibrarySpaceItem item;
    item.updated = Timestamp::fromDateTime(QDateTime(QDate(2026, 5, 6), QTime(12, 0), Qt::UTC));
    item.drive = LibraryDriveAttachment::reference(driveFile(QStringLiteral("Ana")));
    EXPECT_TRUE(LibraryItemView::meta(item).endsWith(QStringLiteral("· 云端链接 · 原件所有者 Ana")));
    item.drive = LibraryDriveAttachment::localCopy(driveFile());
    EXPECT_TRUE(LibraryItemView::meta(item).endsWith(QStringLiteral("· Drive 本地副本")));
}

// The recommended chip stands for "no filter": it is checked at the start and again after a change
// of section, while a real format chip sets the library's filter and removes the template strip.
TEST(LibraryDesk, ChipsFilterAndRecommendedIsSelectedWithoutFilter)
{
    Desk desk;
    ASSERT_TRUE(desk.chip(QStringLiteral("推荐")));
    EXPECT_TRUE(desk.chip(QStringLiteral("推荐"))->isChecked());
    QStringList labels;
    for (QPushButton* chip : desk.all<QPushButton>(QStringLiteral("LibraryChip")))
        labels << chip->text();
    EXPECT_EQ(labels.join(QLatin1Char(',')), QStringLiteral("推荐,页面,幻灯片,电子表格,图像,站点"));
    desk.chip(QStringLiteral("图像"))->click();
    desk.settle();
    EXPECT_EQ(desk.library->filter(), LibraryFormat::image);
    EXPECT_TRUE(desk.chip(QStringLiteral("图像"))->isChecked());
    EXPECT_FALSE(desk.chip(QStringLiteral("推荐"))->isChecked());
    EXPECT_TRUE(desk.all<QWidget>(QStringLiteral("LibraryTemplateStrip")).isEmpty());
    // Changing section must bring the selection back to the recommended chip without another
    // click.
    desk.library->go(LibrarySpaceSection::of(Kind::mine));
    desk.settle();
    EXPECT_TRUE(desk.chip(QStringLiteral("推荐"))->isChecked());
}

TEST(LibraryDesk, EmptyStates)
{
    Desk desk;
    // Strip shown: only the import prompt.
    EXPECT_EQ(desk.all<QWidget>(QStringLiteral("LibraryTemplateStrip")).size(), 1);
    EXPECT_EQ(desk.all<QPushButton>(QStringLiteral("LibraryImportPrompt")).size(), 1);
    EXPECT_EQ(desk.emptyTitle(), QString());
    // Spaces only: the strip goes, the list is not narrowed.
    desk.library->setQuery(QStringLiteral("  "));
    desk.settle();
    EXPECT_EQ(desk.emptyTitle(), QStringLiteral("没有符合条件的条目"));
    // The section is changed before the filter is set, because a change of section returns the
    // chips to the unfiltered state. Even with a filter on, the trash must give its own title and
    // not the one for a search without matches.
    desk.library->go(LibrarySpaceSection::of(Kind::trash));
    desk.library->setFilter(LibraryFormat::page);
    desk.settle();
    EXPECT_EQ(desk.emptyTitle(), QStringLiteral("回收站为空"));
    EXPECT_TRUE(desk.all<QToolButton>(QStringLiteral("LibraryCreateMenu")).isEmpty());
    desk.library->go(LibrarySpaceSection::of(Kind::all));
    desk.settle();
    auto* hide = desk.desk->findChild<QToolButton*>(QStringLiteral("LibraryHideTemplates"));
    ASSERT_TRUE(hide);
    // With the templates hidden, the still empty library has to show its own title and one create
    // menu, which the trash did not offer.
    hide->click();
    desk.settle();
    EXPECT_EQ(desk.emptyTitle(), QStringLiteral("还没有条目"));
    EXPECT_EQ(desk.all<QToolButton>(QStringLiteral("LibraryCreateMenu")).size(), 1);
}

TEST(LibraryDesk, GridAndStripSurviveARestart)
{
    Desk desk;
    // One item is needed, since the layout is judged by whether it appears as a row or as a card.
    run(desk.library->create(MaterialTemplate::blank, QStringLiteral("页")));
    desk.settle();
    EXPECT_EQ(desk.all<LibraryItemView>(QStringLiteral("LibraryItemRow")).size(), 1);
    // Nothing is settled between these clicks and the restart, so both choices must be in the
    // defaults by the time the old desk is destroyed.
    desk.desk->findChild<QToolButton*>(QStringLiteral("LibraryGridButton"))->click();
    desk.desk->findChild<QToolButton*>(QStringLiteral("LibraryHideTemplates"))->click();
    desk.restart();
    EXPECT_EQ(desk.all<LibraryItemView>(QStringLiteral("LibraryItemCard")).size(), 1);
    EXPECT_TRUE(desk.all<LibraryItemView>(QStringLiteral("LibraryItemRow")).isEmpty());
    EXPECT_TRUE(desk.all<QWidget>(QStringLiteral("LibraryTemplateStrip")).isEmpty());
    // With the strip hidden, this menu has to carry its functions, including the entry that brings
    // the recommendations back.
    auto* create = desk.desk->findChild<QToolButton*>(QStringLiteral("LibraryCreateMenu"));
    ASSERT_TRUE(create && create->menu());
    EXPECT_EQ(entries(*create->menu()).join(QLatin1Char(',')),
              QStringLiteral("新建页面,新建幻灯片,新建电子表格,新建站点,—,导入本地文件…,浏览所有模板,显示模板推荐,—,"
                             "新建资料空间…"));
}

TEST(LibraryDesk, AlertShowsTheIssueAndClearsIt)
{
    Desk desk;
    desk.library->setIssue(QStringLiteral("该条目已移除。"));
    desk.settle();
    // Searched from the window, so the box is found whether its parent is the desk or the window.
    // It must be shown without exec(): a nested event loop would keep settle() from returning, and
    // the button below would never be clicked.
    auto* alert = desk.desk->window()->findChild<QMessageBox*>(QStringLiteral("LibraryAlert"));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("资料空间"));
    EXPECT_EQ(alert->text(), QStringLiteral("该条目已移除。"));
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().first()->text(), QStringLiteral("好"));
    // Dismissing the box must also empty the library's issue, not just hide the message.
    alert->buttons().first()->click();
    desk.settle();
    EXPECT_FALSE(desk.library->issue());
}

TEST(LibraryDesk, SearchRequestFocusesTheField)
{
    Desk desk;
    desk.desk->activateWindow();
    // hasFocus() is true only inside the active window, and activateWindow() merely asks the
    // window system for that, so the window is also made active directly.
    QApplication::setActiveWindow(desk.desk.get());
    desk.library->setSearchRequested(true);
    desk.settle();
    // The request works once: the desk answers it and resets the flag. Focus may come later, which
    // is why the next check polls for up to two seconds.
    EXPECT_FALSE(desk.library->searchRequested());
    EXPECT_TRUE(pumpUntil([&] { return desk.desk->searchField()->hasFocus(); }, 2000));
}

// Pins both sides of each limit: 720 by 560 still has the tight margins and one pixel more each
// way has the wide ones; a width of 700 gives spacing 12 and 701 gives 21. Width and height change
// together here, so these values do not tell which of them decides.
TEST(LibraryDesk, MarginsAndStripSpacingByWidth)
{
    EXPECT_EQ(LibrarySpaceDesk::marginsFor(QSize(720, 560)), QMargins(22, 18, 22, 30));
    EXPECT_EQ(LibrarySpaceDesk::marginsFor(QSize(721, 561)), QMargins(44, 32, 44, 30));
    EXPECT_EQ(LibrarySpaceDesk::stripSpacingFor(700), 12);
    EXPECT_EQ(LibrarySpaceDesk::stripSpacingFor(701), 21);
}

// The library is declared first so that it outlives the sidebar, which is built on a reference to
// it.
struct Sidebar {
    Library library;
    std::unique_ptr<MaterialSidebar> sidebar;
    Sidebar() { rebuild(); }
    void rebuild()
    {
        sidebar = std::make_unique<MaterialSidebar>(*library, SkinPalette::classic());
        sidebar->show();
        Desk::settle();
    }
    // Writes the sidebar as a flat list, with "*" before a selected row and "#" before a heading,
    // so one comparison covers order, headings and selection.
    QStringList rows() const
    {
        QStringList out;
        // findChildren() follows the order of the child lists, not positions on screen, so the
        // result reads top to bottom only while the sidebar adds its rows in that order.
        for (QWidget* child : sidebar->findChildren<QWidget*>()) {
            if (auto* row = qobject_cast<ModuleSidebarRow*>(child))
                out << (row->isSelectedRow() ? QStringLiteral("*") : QString()) + row->text();
            else if (qobject_cast<ModuleSidebarHeading*>(child))
                out << QStringLiteral("#") + child->findChild<QLabel*>()->text();
        }
        return out;
    }
};

TEST(MaterialSidebar, SectionsSpacesRecentAndTrash)
{
    Sidebar sidebar;
    EXPECT_EQ(sidebar.rows().join(QLatin1Char(',')), QStringLiteral("*全部,你的条目,与你共享,Google Drive,#资料空间,#最近,回收站"));
    // Answers for the two newSpace() calls below, one each. They differ only in case, so the
    // second must be refused as a duplicate.
    sidebar.library.prompts.names = {QStringLiteral("Work"), QStringLiteral("work")};
    sidebar.sidebar->newSpace();
    // newSpace() does its work asynchronously, so the new space is awaited before the selection is
    // checked. Creating a space also moves the library into it.
    ASSERT_TRUE(pumpUntil([&] { return sidebar.library->index().spaces.size() == 1; }, 5000));
    Desk::settle();
    EXPECT_EQ(sidebar.library->section().kind, Kind::space);
    EXPECT_TRUE(sidebar.rows().contains(QStringLiteral("*Work")));
    EXPECT_FALSE(sidebar.rows().contains(QStringLiteral("*全部")));
    sidebar.sidebar->newSpace();
    ASSERT_TRUE(pumpUntil([&] { return sidebar.library->issue().has_value(); }, 5000));
    EXPECT_EQ(sidebar.library->issue(), QStringLiteral("已有同名资料空间。"));
    // A refused name leaves the user in the space that was already selected.
    EXPECT_EQ(sidebar.library->section().kind, Kind::space);

    // Nine pages are one more than the recent list shows, so the limit of eight is really reached.
    for (int i = 0; i < 9; ++i)
        run(sidebar.library->create(MaterialTemplate::blank, QStringLiteral("p%1").arg(i)));
    Desk::settle();
    const QStringList rows = sidebar.rows();
    const qsizetype recent = rows.indexOf(QStringLiteral("#最近"));
    // Counts the rows between the recent heading and the trash, which is last. Here the heading
    // has index 6 and there are 16 rows, so 16 - 6 - 2 = 8; the 2 covers the six-row offset's
    // heading itself and the trash row.
    EXPECT_EQ(rows.size() - recent - 2, 8);
}

TEST(MaterialSidebar, OpeningARecentItemLeavesDriveSectionsAndSearchGoesToAll)
{
    Sidebar sidebar;
    const LibrarySpaceItem page = run(sidebar.library->create(MaterialTemplate::blank, QStringLiteral("页")));
    const LibrarySpaceGroup space = run(sidebar.library->addSpace(QStringLiteral("S")));
    // Opening a recent item from the Drive section must move the library to all items, while the
    // second half shows that opening one from a space keeps that space selected.
    sidebar.library->go(LibrarySpaceSection::of(Kind::drive));
    sidebar.sidebar->open(page);
    ASSERT_TRUE(pumpUntil([&] { return sidebar.library->editor().has_value(); }, 5000));
    EXPECT_EQ(sidebar.library->section().kind, Kind::all);
    // The editor is cleared so that the next wait sees the second opening; otherwise the editor
    // left from the first would satisfy it at once.
    sidebar.library->setEditor(std::nullopt);
    sidebar.library->go(LibrarySpaceSection::inSpace(space.id));
    sidebar.sidebar->open(page);
    ASSERT_TRUE(pumpUntil([&] { return sidebar.library->editor().has_value(); }, 5000));
    EXPECT_EQ(sidebar.library->section(), LibrarySpaceSection::inSpace(space.id));

    // The opening is recorded once its change is written.
    EXPECT_TRUE(pumpUntil([&] { return sidebar.library->index().items.first().lastOpened.has_value(); }, 5000));

    // Sets a query while a space is selected, so that search() has both to undo. The request flag
    // stays true here because no desk exists to answer it.
    sidebar.library->setQuery(QStringLiteral("x"));
    sidebar.sidebar->search();
    EXPECT_EQ(sidebar.library->section().kind, Kind::all);
    EXPECT_TRUE(sidebar.library->searchRequested());
    EXPECT_EQ(sidebar.library->query(), QString());
}

TEST(MaterialSidebar, ActivityPopover)
{
    Sidebar sidebar;
    sidebar.sidebar->toggleChanges();
    EXPECT_TRUE(sidebar.sidebar->showingChanges());
    auto* empty = sidebar.sidebar->findChild<QLabel*>(QStringLiteral("LibraryActivityEmpty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), QStringLiteral("暂无资料活动"));
    sidebar.sidebar->toggleChanges();
    Desk::settle();
    EXPECT_FALSE(sidebar.sidebar->showingChanges());

    // An entry's title shows whole where it fits, else cut with "…" within the popover.
    const QString wordy = QStringLiteral("第三季度华东区域市场推广活动预算与执行情况的详细复盘报告终稿");
    // Two new pages leave two activity entries, one with a title short enough to fit and one too
    // long.
    run(sidebar.library->create(MaterialTemplate::blank, QStringLiteral("周报")));
    run(sidebar.library->create(MaterialTemplate::blank, wordy));
    Desk::settle();
    sidebar.sidebar->toggleChanges();
    Desk::settle();
    // Keyed by the full text, because the shown text of a shortened title no longer matches the
    // name it was created with.
    QHash<QString, ElidedLabel*> titles;
    for (ElidedLabel* title : sidebar.sidebar->findChildren<ElidedLabel*>(QStringLiteral("LibraryActivityTitle")))
        titles.insert(title->fullText(), title);
    ASSERT_TRUE(titles.contains(QStringLiteral("周报")) && titles.contains(wordy));
    EXPECT_EQ(titles.value(QStringLiteral("周报"))->text(), QStringLiteral("周报"));
    ElidedLabel* cut = titles.value(wordy);
    EXPECT_TRUE(cut->text().endsWith(u'…')) << cut->text().toStdString();
    // Without its last character, the ellipsis, the shown text must be an unchanged beginning of
    // the title.
    EXPECT_TRUE(wordy.startsWith(cut->text().chopped(1))) << cut->text().toStdString();
    EXPECT_LE(cut->fontMetrics().horizontalAdvance(cut->text()), cut->width());
    QWidget* popover = cut->window();
    // Fitting its own label is not enough, since a label could itself reach past the popover and
    // be clipped. Its right edge is therefore converted to popover coordinates and compared with
    // the popover's width.
    EXPECT_LE(cut->mapTo(popover, QPoint(cut->width(), 0)).x(), popover->width()) << "the title lies inside the popover";
    sidebar.sidebar->toggleChanges();
    Desk::settle();
}

}  // namespace

namespace {

TEST(LibraryTimeText, RelativeTimesInTheLocale)
{
    // The present is passed in as a fixed value, so five minutes or three hours ago does not
    // depend on the clock of the machine.
    const QDateTime now(QDate(2026, 5, 6), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(librarytimetext::relative(now.addSecs(-5 * 60), now, QStringLiteral("zh_CN")), QStringLiteral("5分钟前"));
    EXPECT_EQ(librarytimetext::relative(now.addSecs(-3 * 3600), now, QStringLiteral("en_US")),
              QStringLiteral("3 hours ago"));
    EXPECT_TRUE(librarytimetext::date(now, QStringLiteral("zh_CN")).contains(QStringLiteral("2026")));
}

}  // namespace

namespace {

TEST(LibraryDesk, LongListsAreBuiltAsTheScrollNearsTheEnd)
{
    Desk desk;
    LibraryIndex index;
    for (int i = 0; i < 300; ++i) {
        LibrarySpaceItem item;
        item.id = QUuid::createUuid();
        item.title = QStringLiteral("条目 %1").arg(i);
        item.filename = item.title + QStringLiteral(".md");
        index.items.append(item);
    }
    // Writes the index straight to disk in place of 300 separate creations. reopen() then loads
    // it, and open() builds a new desk on the result.
    writeAll(desk.library.indexPath(), index.encode());
    desk.library.reopen();
    desk.open();
    EXPECT_EQ(desk.all<LibraryItemView>(QStringLiteral("LibraryItemRow")).size(), LibrarySpaceDesk::batchSize);
    auto* scroll = desk.desk->findChild<QScrollArea*>();
    // Each new batch moves the scroll maximum further down, so one jump to the end is not enough.
    // If a jump adds just one batch, the first batch and ten more reach 300 rows when batchSize is
    // at least 28.
    for (int round = 0; round < 10; ++round) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        desk.settle();
    }
    EXPECT_EQ(desk.all<LibraryItemView>(QStringLiteral("LibraryItemRow")).size(), 300);
}

}  // namespace

#include "ui/library/LibraryWindowPrompts.h"

namespace {

TEST(LibraryWindowPrompts, NamePromptReturnsTheTypedTextOrNothing)
{
    QWidget window;
    window.show();
    LibraryWindowPrompts prompts(&window);
    for (const bool confirm : {true, false}) {
        // The outer optional tells whether the coroutine has finished, the inner one what it
        // returned. A cancelled prompt is thus a set outer value holding nullopt, distinct from a
        // prompt still open.
        std::optional<std::optional<QString>> answer;
        // The pointers are passed as parameters, not captured. A coroutine keeps its parameters in
        // its frame, but captures live in the lambda object, a temporary that is gone once this
        // statement ends while the coroutine is still waiting.
        async::launch([](LibraryWindowPrompts* prompts, std::optional<std::optional<QString>>* answer) -> QCoro::Task<> {
            *answer = co_await prompts->requestName(QStringLiteral("创建页面"), QStringLiteral("待办"), QStringLiteral("创建"));
        }(&prompts, &answer));
        // No events are run before this lookup, so the prompt must already exist when launch()
        // returns.
        auto* dialog = window.findChild<QDialog*>(QStringLiteral("LibraryNamePrompt"));
        ASSERT_TRUE(dialog);
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("LibraryNameField"));
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text(), QStringLiteral("待办"));
        EXPECT_EQ(field->placeholderText(), QStringLiteral("名称"));
        // The text is changed in both rounds, so the cancelled round proves that typed text is
        // dropped.
        field->setText(QStringLiteral("周报"));
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == (confirm ? QStringLiteral("创建") : QStringLiteral("取消")))
                button->click();
        ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }, 3000));
        EXPECT_EQ(*answer, confirm ? std::optional(QStringLiteral("周报")) : std::nullopt);
        // Gives the closed prompt a chance to go away before the next round searches for the same
        // object name.
        Desk::settle();
    }
}

}  // namespace

namespace {

TEST(LibraryDesk, NarrowDeskPutsSearchBelowTheHeading)
{
    Desk desk;
    EXPECT_FALSE(desk.desk->isNarrow());
    // Both pointers are used across the resizes, so the desk must rearrange these widgets and not
    // recreate them.
    auto* search = desk.desk->findChild<QWidget*>(QStringLiteral("LibrarySearch"));
    auto* heading = desk.desk->findChild<QLabel*>(QStringLiteral("LibraryHeading"));
    EXPECT_EQ(search->width(), 185);
    desk.desk->resize(300, 600);
    desk.settle();
    EXPECT_TRUE(desk.desk->isNarrow());
    // Subtracting 1 gives the heading's last pixel row. A heading at y 20 with height 30 ends at
    // row 49, so the search field may start at 50 or lower.
    EXPECT_GT(search->mapTo(desk.desk.get(), QPoint()).y(), heading->mapTo(desk.desk.get(), QPoint()).y() + heading->height() - 1);
    desk.desk->resize(1000, 600);
    desk.settle();
    EXPECT_FALSE(desk.desk->isNarrow());
    EXPECT_EQ(search->width(), 185);
}

// The library's own new spreadsheet and slide deck open in the desk's
// preview sheet with their text, read by the office readers.
TEST(LibraryDeskPreview, NewOfficeFilesShowTheirTextInThePreviewSheet)
{
    struct Case {
        MaterialTemplate kind;
        const char* expected;
    };
    for (const Case& row : {Case{MaterialTemplate::budget, "预算（元）"}, Case{MaterialTemplate::portfolio, "Portfolio"}}) {
        // A new desk for each round keeps the first round's sheet from being found in the second.
        Desk desk;
        const LibrarySpaceItem item = async::runBlocking(desk.library->create(row.kind, QStringLiteral("新建")));
        async::runBlocking(desk.library->open(item));
        QDialog* sheet = nullptr;
        // The sheet is polled for because open() finishing does not promise that the desk has
        // already reacted to it.
        ASSERT_TRUE(pumpUntil([&] {
            sheet = desk.desk->window()->findChild<QDialog*>(QStringLiteral("LibraryPreviewSheet"));
            return sheet != nullptr;
        }, 5000)) << int(row.kind);
        auto* preview = sheet->findChild<MaterialPreview*>();
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->kind(), MaterialPreview::Kind::office);
        auto* text = preview->findChild<QPlainTextEdit*>(QStringLiteral("MaterialPreviewOffice"));
        ASSERT_NE(text, nullptr);
        // The text is read after the sheet appears, hence the longer limit. On failure the
        // placeholder is printed too, as the text alone may be empty.
        EXPECT_TRUE(pumpUntil([&] { return text->toPlainText().contains(QString::fromUtf8(row.expected)); }, 20000))
            << text->toPlainText().toStdString() << text->placeholderText().toStdString();
        sheet->done(QDialog::Accepted);
        Desk::settle();
    }
}

// A two-second uncompressed video, 64 x 48 at 10 frames a second, without sound.
QByteArray rawVideo()
{
    // A frame takes 64 * 48 * 3 = 9216 bytes. Each row has 192 bytes, a multiple of four, so the
    // bitmap rows need no padding; another width might.
    constexpr quint32 width = 64, height = 48, frames = 20, rate = 10, frameSize = width * height * 3;
    const auto words = [](std::initializer_list<quint32> values) {
        QByteArray out;
        QDataStream stream(&out, QIODevice::WriteOnly);
        stream.setByteOrder(QDataStream::LittleEndian);
        for (quint32 value : values)
            stream << value;
        return out;
    };
    // Builds a RIFF chunk: tag, data size, data. Odd data gets one zero byte to keep the next
    // chunk on an even position, and that byte is not counted in the size.
    const auto chunk = [&words](const char* tag, const QByteArray& data) {
        return QByteArray(tag, 4) + words({quint32(data.size())}) + data
            + (data.size() % 2 ? QByteArray(1, '\0') : QByteArray());
    };
    // A list is a chunk whose data begins with its four-letter kind, so its size is four more than
    // that of its contents.
    const auto list = [&chunk](const char* kind, const QByteArray& data) { return chunk("LIST", QByteArray(kind, 4) + data); };
    // The first fields are 1000000 / 10 = 100000 microseconds a frame and 9216 * 10 = 92160 bytes
    // a second. The flag 0x10 announces the index chunk written at the end.
    const QByteArray mainHeader = words({1000000 / rate, frameSize * rate, 0, 0x10, frames, 0, 1, frameSize, width, height, 0, 0, 0, 0});
    // Rate 10 over scale 1 gives ten frames a second. The last word packs the right and bottom
    // edges as two 16-bit values, 64 in the low half and 48 in the high half.
    const QByteArray streamHeader = QByteArray("vidsDIB ", 8) + words({0, 0, 0, 1, rate, 0, frames, frameSize, 0xFFFFFFFF, 0, 0})
        + words({width | (height << 16)}).left(4);
    // A 40-byte bitmap header: the raw bytes in the middle are the two 16-bit fields, one plane
    // and 24 bits a pixel, which words() cannot write.
    const QByteArray format = words({40, width, height}) + QByteArray("\x01\x00\x18\x00", 4) + words({0, frameSize, 0, 0, 0, 0});
    const QByteArray header =
        list("hdrl", chunk("avih", mainHeader) + list("strl", chunk("strh", streamHeader) + chunk("strf", format)));
    QByteArray movie;
    QByteArray index;
    // Index offsets count from the "movi" tag, so the first frame lies 4 bytes in. A frame chunk
    // takes 8 + 9216 = 9224 bytes, which puts the second at 9228.
    quint32 offset = 4;
    for (quint32 i = 0; i < frames; ++i) {
        QByteArray pixels;
        for (quint32 p = 0; p < width * height; ++p)
            pixels += QByteArray::fromRawData("\x30\x64\xc8", 3);
        const QByteArray frame = chunk("00db", pixels);
        index += QByteArray("00db", 4) + words({0x10, offset, frameSize});
        offset += quint32(frame.size());
        movie += frame;
    }
    const QByteArray body = QByteArray("AVI ", 4) + header + list("movi", movie) + chunk("idx1", index);
    return QByteArray("RIFF", 4) + words({quint32(body.size())}) + body;
}

// Without a sound device a video plays its picture, muted, and says so.
TEST(LibraryDeskPreview, AVideoWithoutASoundDevicePlaysMuted)
{
    mediaviewmodule::chooseBackend();  // as main does, before the media libraries start
    // The muted path exists only without an output, so the test is skipped where one is present. A
    // list of outputs without a usable default still counts as having none.
    if (!QMediaDevices::audioOutputs().isEmpty() && !QMediaDevices::defaultAudioOutput().isNull())
        GTEST_SKIP() << "this machine has a sound device";
    Desk desk;
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("片段.avi"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(rawVideo());
    // Closing flushes the buffered bytes, so the import sees the whole file.
    file.close();
    const LibrarySpaceItem item = async::runBlocking(desk.library->importFile(source));
    async::runBlocking(desk.library->open(item));
    QDialog* sheet = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        sheet = desk.desk->window()->findChild<QDialog*>(QStringLiteral("LibraryPreviewSheet"));
        return sheet != nullptr;
    }, 5000));
    auto* media = sheet->findChild<QWidget*>(QStringLiteral("MaterialPreviewMedia"));
    ASSERT_NE(media, nullptr);
    auto* player = media->findChild<QMediaPlayer*>();
    ASSERT_NE(player, nullptr);
    // The player gets no audio output at all, which differs from having one with its volume at
    // zero.
    EXPECT_EQ(player->audioOutput(), nullptr);
    auto* note = media->findChild<QLabel*>(QStringLiteral("MaterialPreviewMediaNote"));
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return note->isVisible(); }, 10000)) << player->errorString().toStdString();
    EXPECT_EQ(note->text(), QStringLiteral("没有可用的音频输出设备，视频将静音播放。"));
    // Unlike a sound file, a silent video is still worth playing, so its button stays enabled.
    EXPECT_TRUE(media->findChild<QToolButton*>(QStringLiteral("MaterialPreviewPlay"))->isEnabled());
    // The picture moves on by itself, with no sound to keep time by.
    EXPECT_TRUE(pumpUntil([&] { return player->position() > 500; }, 10000)) << player->position();
    sheet->done(QDialog::Accepted);
    Desk::settle();
}

// Without a sound device (the test machine has none) a sound file opened
// from the library says why it does not play, and nothing is handed to the
// media backend's audio thread, which crashed writing to the missing device.
TEST(LibraryDeskPreview, ASoundFileWithoutASoundDeviceSaysWhyInsteadOfCrashing)
{
    mediaviewmodule::chooseBackend();  // as main does, before the media libraries start
    if (!QMediaDevices::audioOutputs().isEmpty() && !QMediaDevices::defaultAudioOutput().isNull())
        GTEST_SKIP() << "this machine has a sound device";
    Desk desk;
    // Two seconds of a 440 Hz tone, 8 kHz mono 16-bit.
    const quint32 samples = 16000;
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // writeRawData() puts down the bare bytes; streaming a C string with << would add a length in
    // front and break the header.
    out.writeRawData("RIFF", 4);
    // The RIFF size leaves out the first 8 bytes: 36 bytes of remaining header plus 32000 of
    // samples make 32036.
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    // In order: format block size, PCM, one channel, 8000 samples a second, 8000 * 2 = 16000 bytes
    // a second, 2 bytes a sample and 16 bits.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    for (quint32 i = 0; i < samples; ++i)
        out << qint16(8000 * std::sin(double(i) * 2 * M_PI * 440 / 8000));
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("录音.wav"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(wav);
    file.close();

    const LibrarySpaceItem item = async::runBlocking(desk.library->importFile(source));
    async::runBlocking(desk.library->open(item));
    QDialog* sheet = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        sheet = desk.desk->window()->findChild<QDialog*>(QStringLiteral("LibraryPreviewSheet"));
        return sheet != nullptr;
    }, 5000));
    auto* preview = sheet->findChild<MaterialPreview*>();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->kind(), MaterialPreview::Kind::media);
    auto* media = preview->findChild<QWidget*>(QStringLiteral("MaterialPreviewMedia"));
    ASSERT_NE(media, nullptr) << "the media module did not load";
    auto* player = media->findChild<QMediaPlayer*>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->audioOutput(), nullptr);
    auto* note = media->findChild<QLabel*>(QStringLiteral("MaterialPreviewMediaNote"));
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return note->isVisible(); }, 10000));
    EXPECT_EQ(note->text(), QStringLiteral("没有可用的音频输出设备，无法播放声音。"));
    // The refusal must come from the module before playback, so the player itself reports no
    // error.
    EXPECT_EQ(player->error(), QMediaPlayer::NoError) << player->errorString().toStdString();
    auto* play = media->findChild<QToolButton*>(QStringLiteral("MaterialPreviewPlay"));
    ASSERT_NE(play, nullptr);
    EXPECT_FALSE(play->isEnabled());
    EXPECT_NE(player->playbackState(), QMediaPlayer::PlayingState);
    // Past the file's length: a player that had started would have crashed by now.
    pumpUntil([] { return false; }, 2500);
    EXPECT_NE(player->playbackState(), QMediaPlayer::PlayingState);
    sheet->grab().save(uitest::grabFolder() + QStringLiteral("/library-sound-without-device.png"));
    sheet->done(QDialog::Accepted);
    Desk::settle();
}

// A picture opened from the library arrives in its preview sheet once
// decoded; a sheet closed before then never receives it.
TEST(LibraryDeskPreview, APictureArrivesInItsSheetAndAClosedSheetDropsIt)
{
    Desk desk;
    QTemporaryDir folder;
    const auto import = [&](const char* name, int width, int height) {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::darkMagenta);
        const QString source = folder.filePath(QString::fromUtf8(name));
        // EXPECT is used because ASSERT returns without a value, which does not compile in a
        // lambda that returns an item.
        EXPECT_TRUE(picture.save(source, "PNG"));
        return async::runBlocking(desk.library->importFile(source));
    };
    const auto sheetOf = [&](const LibrarySpaceItem& item) {
        async::runBlocking(desk.library->open(item));
        // The QPointer turns null when the dialog is deleted, which lets the test wait for that.
        // It is also null if no sheet came in time, so callers check it first.
        QPointer<QDialog> sheet;
        pumpUntil([&] {
            sheet = desk.desk->window()->findChild<QDialog*>(QStringLiteral("LibraryPreviewSheet"));
            return !sheet.isNull();
        }, 5000);
        return sheet;
    };
    const LibrarySpaceItem small = import("小图.png", 120, 80);
    // Six million pixels take long enough to decode for the sheet to be caught while it is still
    // waiting.
    const LibrarySpaceItem large = import("大图.png", 3000, 2000);

    QPointer<QDialog> sheet = sheetOf(small);
    ASSERT_FALSE(sheet.isNull());
    auto* scroll = sheet->findChild<QScrollArea*>(QStringLiteral("MaterialPreviewImage"));
    ASSERT_NE(scroll, nullptr);
    // The scroll area's widget is fetched anew on each poll, so the check still holds if the label
    // is replaced when the picture arrives.
    ASSERT_TRUE(pumpUntil([&] { return !qobject_cast<QLabel*>(scroll->widget())->pixmap().isNull(); }, 20000));
    EXPECT_EQ(qobject_cast<QLabel*>(scroll->widget())->pixmap().size(), QSize(120, 80));
    sheet->done(QDialog::Accepted);
    // Waits for the deletion itself, as sheetOf() would otherwise find this old sheet by name when
    // the large picture is opened.
    ASSERT_TRUE(pumpUntil([&] { return sheet.isNull(); }, 5000));

    sheet = sheetOf(large);
    ASSERT_FALSE(sheet.isNull());
    ASSERT_NE(sheet->findChild<QLabel*>(QStringLiteral("MaterialPreviewImageWaiting")), nullptr);
    sheet->done(QDialog::Accepted);
    ASSERT_TRUE(pumpUntil([&] { return sheet.isNull(); }, 5000));
    // Lets any decoding left on the global pool finish, and settle() then delivers what it posted.
    // A result still aimed at the deleted sheet would surface here and not in a later test.
    QThreadPool::globalInstance()->waitForDone();
    Desk::settle();
    EXPECT_EQ(desk.desk->window()->findChild<QDialog*>(QStringLiteral("LibraryPreviewSheet")), nullptr);
}

}  // namespace

/*
 * Builds the library's sidebar: a fixed title strip with buttons, a scrolling list of section,
 * space and recent rows, and a trash row below it. Rows read the store when they are built, clicks
 * change the store, and its changed signal schedules one rebuild that replaces every row.
 * Creating, renaming, removing and opening run as coroutines that hold the store through a
 * QPointer, since it may go during a wait, and hand failures to setIssue.
 */
#include "ui/library/MaterialSidebar.h"

#include "base/Async.h"
#include "library/LibrarySpaceStore.h"
#include "ui/library/LibraryItemView.h"
#include "ui/library/LibraryTimeText.h"
#include "ui/navigation/ModuleSidebarRow.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/WindowTitleDragArea.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Kind = LibrarySpaceSection::Kind;

// Only the distance between the two instants counts, so taking now in UTC needs no conversion of
// when.
QString relativeTime(const QDateTime& when)
{
    return librarytimetext::relative(when, QDateTime::currentDateTimeUtc());
}

}  // namespace

// The store is kept by reference and has to outlive the sidebar.
MaterialSidebar::MaterialSidebar(LibrarySpaceStore& store, SkinPalette ink, QWidget* parent)
    : QWidget(parent), m_store(store), m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("MaterialSidebar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(0);

    auto* strip = new WindowTitleDragArea(this);
    strip->setFixedHeight(45);
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(8, 0, 4, 0);
    stripRow->setSpacing(1);
    auto* title = new QLabel(QStringLiteral("资料空间"), strip);
    QFont font = title->font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    stripRow->addWidget(title);
    stripRow->addStretch(1);
    auto* plus = makeIconButton(QStringLiteral("plus"), QStringLiteral("新建资料空间"), m_ink.muted, strip, 13, QSize(26, 29));
    m_bell = makeIconButton(QStringLiteral("bell"), QStringLiteral("资料动态"), m_ink.muted, strip, 13, QSize(26, 29));
    auto* glass =
        makeIconButton(QStringLiteral("magnifyingglass"), QStringLiteral("搜索资料"), m_ink.muted, strip, 13, QSize(26, 29));
    stripRow->addWidget(plus);
    stripRow->addWidget(m_bell);
    stripRow->addWidget(glass);
    layout->addWidget(strip);
    connect(plus, &QToolButton::clicked, this, &MaterialSidebar::newSpace);
    connect(m_bell, &QToolButton::clicked, this, &MaterialSidebar::toggleChanges);
    connect(glass, &QToolButton::clicked, this, &MaterialSidebar::search);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Neither the viewport nor the list fills its background, so what lies behind shows through.
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 2, 0, 0);
    m_rows->setSpacing(1);
    m_rows->setAlignment(Qt::AlignTop);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    auto* foot = new QWidget(this);
    m_foot = new QVBoxLayout(foot);
    m_foot->setContentsMargins(0, 0, 0, 15);
    layout->addWidget(foot);

    connect(&m_store, &LibrarySpaceStore::changed, this, &MaterialSidebar::scheduleRebuild);
    rebuild();
}

// Whether the row is highlighted is settled here, when it is built, so going to another section
// shows only after the next rebuild.
QWidget* MaterialSidebar::row(const QString& title, const QString& symbol, LibrarySpaceSection section, QWidget* parent)
{
    LibrarySpaceStore* store = &m_store;
    return new ModuleSidebarRow(title, symbol, m_store.section() == section, section.kind == Kind::drive, m_ink.selected,
                                [store, section] { store->go(section); }, parent);
}

// Folds a burst of signals into one rebuild: of three changes in one pass, the first sets the
// timer and the other two return early. The zero timer also lets a row's click handler finish
// before the row is replaced.
void MaterialSidebar::scheduleRebuild()
{
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    QTimer::singleShot(0, this, &MaterialSidebar::rebuild);
}

void MaterialSidebar::rebuild()
{
    // Cleared first, so that a change arriving during the rebuild schedules another.
    m_rebuildScheduled = false;
    for (QVBoxLayout* layout : {m_rows, m_foot}) {
        // takeAt hands over the layout item, which is deleted here. The widget goes through
        // deleteLater, since an event of its own may still be running.
        while (QLayoutItem* item = layout->takeAt(0)) {
            if (QWidget* widget = item->widget())
                widget->deleteLater();
            delete item;
        }
    }
    QWidget* list = m_rows->parentWidget();
    m_rows->addWidget(row(QStringLiteral("全部"), QStringLiteral("rectangle.stack"), LibrarySpaceSection::of(Kind::all), list));
    m_rows->addWidget(row(QStringLiteral("你的条目"), QStringLiteral("person"), LibrarySpaceSection::of(Kind::mine), list));
    m_rows->addWidget(row(QStringLiteral("与你共享"), QStringLiteral("person.2"), LibrarySpaceSection::of(Kind::shared), list));
    m_rows->addWidget(row(QStringLiteral("Google Drive"), QStringLiteral("externaldrive"), LibrarySpaceSection::of(Kind::drive), list));
    m_rows->addWidget(new ModuleSidebarHeading(QStringLiteral("资料空间"), list));
    // Each space is copied into its handlers, because the index may have changed by the time a
    // menu entry is chosen.
    for (const LibrarySpaceGroup& space : m_store.index().spaces) {
        QWidget* spaceRow = row(space.title, QStringLiteral("folder"), LibrarySpaceSection::inSpace(space.id), list);
        spaceRow->setContextMenuPolicy(Qt::CustomContextMenu);
        LibrarySpaceStore* store = &m_store;
        connect(spaceRow, &QWidget::customContextMenuRequested, spaceRow, [store, space, spaceRow](const QPoint& at) {
            // The menu is a child of the row, so a rebuild takes it away too; a task already
            // started holds its own copies and goes on.
            auto* menu = new QMenu(spaceRow);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->addAction(QStringLiteral("重命名空间…"), menu, [store, space] {
                QPointer<LibrarySpaceStore> guard(store);
                // The inner lambda captures nothing: a coroutine's captures die with the lambda
                // object, while its parameters are copied into the coroutine frame and last across
                // each wait.
                async::launch([](QPointer<LibrarySpaceStore> guard, LibrarySpaceGroup space) -> QCoro::Task<> {
                    const std::optional<QString> name =
                        co_await guard->requestName(QStringLiteral("重命名资料空间"), space.title, QStringLiteral("保存"));
                    // The store may be gone after the wait, and without a name there is nothing to
                    // rename.
                    if (!guard || !name)
                        co_return;
                    try {
                        co_await guard->renameSpace(space, *name);
                    } catch (const std::exception&) {
                        if (guard)
                            guard->setIssue(async::describe(std::current_exception()));
                    }
                }(guard, space));
            });
            menu->addAction(QStringLiteral("移除空间，保留文件"), menu, [store, space] {
                QPointer<LibrarySpaceStore> guard(store);
                async::launch([](QPointer<LibrarySpaceStore> guard, LibrarySpaceGroup space) -> QCoro::Task<> {
                    try {
                        co_await guard->removeSpace(space);
                    } catch (const std::exception&) {
                        if (guard)
                            guard->setIssue(async::describe(std::current_exception()));
                    }
                }(guard, space));
            });
            menu->popup(spaceRow->mapToGlobal(at));
        });
        m_rows->addWidget(spaceRow);
    }
    m_rows->addWidget(new ModuleSidebarHeading(QStringLiteral("最近"), list));
    for (const LibrarySpaceItem& item : m_store.recent())
        m_rows->addWidget(new ModuleSidebarRow(item.title, LibraryItemView::symbol(item.format()), false, false,
                                               m_ink.selected, [this, item] { open(item); }, list));
    // Sits outside the scroll area, so it stays in view however long the list grows.
    m_foot->addWidget(row(QStringLiteral("回收站"), QStringLiteral("trash"), LibrarySpaceSection::of(Kind::trash),
                          m_foot->parentWidget()));
}

void MaterialSidebar::newSpace()
{
    QPointer<LibrarySpaceStore> guard(&m_store);
    async::launch([](QPointer<LibrarySpaceStore> guard) -> QCoro::Task<> {
        const std::optional<QString> name =
            co_await guard->requestName(QStringLiteral("新建资料空间"), QString(), QStringLiteral("创建"));
        if (!guard || !name)
            co_return;
        // The exception is kept and looked at after the try block, so that one test of the guard
        // covers both outcomes.
        std::exception_ptr failure;
        std::optional<LibrarySpaceGroup> made;
        try {
            made = co_await guard->addSpace(*name);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!guard)
            co_return;
        // Without a failure made has been set, so its id can be read. The new space becomes the
        // current section.
        if (failure)
            guard->setIssue(async::describe(failure));
        else
            guard->go(LibrarySpaceSection::inSpace(made->id));
    }(guard));
}

// Widens the view to everything, then raises the store's flag; nothing is searched here.
void MaterialSidebar::search()
{
    m_store.go(LibrarySpaceSection::of(Kind::all));
    m_store.setSearchRequested(true);
}

// From the drive, shared and trash sections the view moves to everything; in the others it stays.
// A trashed item causes that move too, but is not opened.
void MaterialSidebar::open(const LibrarySpaceItem& item)
{
    const Kind kind = m_store.section().kind;
    if (kind == Kind::drive || kind == Kind::shared || kind == Kind::trash)
        m_store.go(LibrarySpaceSection::of(Kind::all));
    if (item.trashed)
        return;
    QPointer<LibrarySpaceStore> guard(&m_store);
    async::launch([](QPointer<LibrarySpaceStore> guard, LibrarySpaceItem item) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            co_await guard->open(item);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && guard)
            guard->setIssue(async::describe(failure));
    }(guard, item));
}

// Closes the popover if there is one, otherwise builds a new one from the store's current recent
// items. Entries and clock share that one snapshot, so they stay matched even if the store
// changes.
void MaterialSidebar::toggleChanges()
{
    if (m_changes) {
        m_changes->close();
        m_changes = nullptr;
        return;
    }
    auto* popover = new QFrame(this, Qt::Popup);
    popover->setObjectName(QStringLiteral("LibraryActivity"));
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFixedWidth(260);
    popover->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("最近活动"), popover);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    const QList<LibrarySpaceItem> recent = m_store.recent();
    if (recent.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("暂无资料活动"), popover);
        none->setObjectName(QStringLiteral("LibraryActivityEmpty"));
        none->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(none);
    }
    for (const LibrarySpaceItem& item : recent) {
        auto* entry = new QPushButton(popover);
        entry->setObjectName(QStringLiteral("LibraryActivityEntry"));
        entry->setFlat(true);
        // The button has no text of its own, only labels inside it, so assistive tools need the
        // title given here.
        entry->setAccessibleName(item.title);
        auto* line = new QHBoxLayout(entry);
        line->setContentsMargins(0, 0, 0, 0);
        auto* name = new ElidedLabel(item.title, Qt::ElideRight, entry);
        name->setObjectName(QStringLiteral("LibraryActivityTitle"));
        line->addWidget(name, 1);
        // An item without an opening time shows when it was updated.
        auto* when = new QLabel(relativeTime(item.lastOpened.value_or(item.updated).toDateTime()), entry);
        when->setForegroundRole(QPalette::PlaceholderText);
        line->addWidget(when);
        entry->setMinimumHeight(22);
        // The popover is closed before the item opens, and the pointer cleared so that the next
        // bell click builds a new one.
        connect(entry, &QPushButton::clicked, this, [this, item] {
            if (m_changes)
                m_changes->close();
            m_changes = nullptr;
            open(item);
        });
        column->addWidget(entry);
    }
    // Relative times stay current while the popover is open.
    auto* clock = new QTimer(popover);
    // Once a minute; the timer belongs to the popover and stops with it.
    clock->setInterval(60 * 1000);
    connect(clock, &QTimer::timeout, popover, [popover, recent] {
        const QList<QPushButton*> entries = popover->findChildren<QPushButton*>(QStringLiteral("LibraryActivityEntry"));
        // Entries come back in the order they were made, so entry 0 matches recent item 0. Index 1
        // is the second QLabel inside the entry; value gives null instead of failing when there
        // are fewer.
        for (qsizetype i = 0; i < entries.size() && i < recent.size(); ++i)
            if (auto* when = entries.at(i)->findChildren<QLabel*>().value(1))
                when->setText(relativeTime(recent.at(i).lastOpened.value_or(recent.at(i).updated).toDateTime()));
    });
    clock->start();
    m_changes = popover;
    popover->adjustSize();
    // Puts the popover's top left corner at the bell's lower left one.
    popover->move(m_bell->mapToGlobal(QPoint(0, m_bell->height())));
    popover->show();
}

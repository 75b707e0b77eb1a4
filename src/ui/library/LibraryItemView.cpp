/*
 * Shows one library item as a card or a row and offers the actions that fit its state. The
 * button's menu and the context menu are both filled by fillOptions(), and a left click opens the
 * item directly. Most actions are store coroutines passed to perform(), which reports a failure
 * through the store. The view keeps its own copy of the item but only a reference to the store, so
 * the store must outlive it.
 */
#include "ui/library/LibraryItemView.h"

#include "ui/kit/ElidedLabel.h"
#include "base/Async.h"
#include "library/LibrarySpaceStore.h"
#include "ui/library/LibraryTimeText.h"
#include "ui/kit/Icons.h"
#include "ui/kit/ButtonText.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Runs a store change; its failure becomes the store's problem text.
void perform(LibrarySpaceStore& store, QCoro::Task<> task)
{
    // The task may outlast the store; the guard then turns null and the failure is dropped.
    QPointer<LibrarySpaceStore> guard(&store);
    // The lambda captures nothing and takes parameters instead: a coroutine keeps its parameters
    // in its frame, whereas captures would die with this temporary lambda.
    async::launch([](QPointer<LibrarySpaceStore> guard, QCoro::Task<> task) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && guard)
            guard->setIssue(async::describe(failure));
    }(guard, std::move(task)));
}

void rename(LibrarySpaceStore& store, const LibrarySpaceItem& item)
{
    QPointer<LibrarySpaceStore> guard(&store);
    async::launch([](QPointer<LibrarySpaceStore> guard, LibrarySpaceItem item) -> QCoro::Task<> {
        // The item is held by value because the view or menu it came from may be gone by the time
        // the user answers.
        const std::optional<QString> name =
            co_await guard->requestName(QStringLiteral("修改标题"), item.title, QStringLiteral("保存"));
        // Checked again after the wait: the store may have gone meanwhile, and no name means there
        // is nothing to change.
        if (!guard || !name)
            co_return;
        perform(*guard, guard->rename(item, *name));
    }(guard, item));
}

QLabel* symbolLabel(LibraryFormat format, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Rendered for the parent's pixel ratio, so the symbol stays sharp on a scaled screen.
    label->setPixmap(icons::pixmap(LibraryItemView::symbol(format), size, QColor::fromRgbF(0.35f, 0.35f, 0.35f),
                                   parent->devicePixelRatioF()));
    label->setAlignment(Qt::AlignCenter);
    return label;
}


}  // namespace

QString LibraryItemView::symbol(LibraryFormat format)
{
    // Without a default case the compiler can warn about a format added later; the return below
    // covers values outside the enum.
    switch (format) {
    case LibraryFormat::page: return QStringLiteral("doc.text");
    case LibraryFormat::slides: return QStringLiteral("rectangle.on.rectangle.angled");
    case LibraryFormat::sheet: return QStringLiteral("tablecells");
    case LibraryFormat::image: return QStringLiteral("photo");
    case LibraryFormat::site: return QStringLiteral("safari");
    case LibraryFormat::other: return QStringLiteral("doc");
    }
    return QStringLiteral("doc");
}

QString LibraryItemView::meta(const LibrarySpaceItem& item)
{
    // Separators are parts of their own, so joining with spaces gives "date · Drive 本地副本 · 原件所有者
    // name" for a local copy with a known owner.
    QStringList parts{librarytimetext::date(item.updated.toDateTime())};
    if (item.drive) {
        parts << QStringLiteral("·") << (item.drive->isReference() ? QStringLiteral("云端链接") : QStringLiteral("Drive 本地副本"));
        if (item.drive->source.owner && !item.drive->source.owner->isEmpty())
            parts << QStringLiteral("·") << QStringLiteral("原件所有者 ") + *item.drive->source.owner;
    }
    return parts.join(QLatin1Char(' '));
}

void LibraryItemView::fillOptions(QMenu& menu, const LibrarySpaceItem& item, LibrarySpaceStore& store, QWidget* window)
{
    Q_UNUSED(window);
    // The actions capture this pointer and a copy of the item. They act on the item as it was when
    // the menu was filled, and the store must live as long as the menu.
    LibrarySpaceStore* target = &store;
    // An item in the trash can only be restored; none of the other entries are offered.
    if (item.trashed) {
        menu.addAction(QStringLiteral("恢复"), &menu, [target, item] { perform(*target, target->trash(item, false)); });
        return;
    }
    // A link gets a single open entry, under the Drive label, and none of the entries for opening,
    // editing, revealing or exporting a file.
    if (item.isDriveLink()) {
        menu.addAction(QStringLiteral("打开 Google Drive 原件"), &menu,
                       [target, item] { perform(*target, target->open(item)); });
    } else {
        menu.addAction(QStringLiteral("打开"), &menu, [target, item] { perform(*target, target->open(item)); });
        menu.addAction(QStringLiteral("用系统应用打开"), &menu, [target, item] { target->openExternally(item); });
        if (store.isEditable(item))
            menu.addAction(QStringLiteral("编辑内容…"), &menu, [target, item] { target->setEditor(item); });
        if (item.drive)
            menu.addAction(QStringLiteral("打开 Google Drive 原件"), &menu, [target, item] { target->openSource(item); });
        menu.addAction(QStringLiteral("在文件管理器中显示"), &menu, [target, item] {
            // Needs both a path for the item and a reveal callback set on the store; otherwise the
            // click does nothing.
            if (const std::optional<QString> path = target->url(item); path && target->reveal)
                target->reveal(*path);
        });
        // Launched directly, so a failure here does not pass through perform() into the store's
        // issue text.
        menu.addAction(QStringLiteral("导出副本…"), &menu, [target, item] { async::launch(target->exportCopy(item)); });
    }
    menu.addAction(QStringLiteral("修改标题…"), &menu, [target, item] { rename(*target, item); });
    QMenu* spaces = menu.addMenu(QStringLiteral("移至资料空间"));
    // No group id takes the item out of its space.
    spaces->addAction(QStringLiteral("不分组"), spaces,
                      [target, item] { perform(*target, target->move(item, std::nullopt)); });
    // The id is copied into the action because the loop's reference does not last until the click.
    // The spaces listed are those present when the menu is filled.
    for (const LibrarySpaceGroup& space : store.index().spaces)
        spaces->addAction(buttontext::menuEntry(space.title), spaces,
                          [target, item, id = space.id] { perform(*target, target->move(item, id)); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("移至回收站"), &menu, [target, item] { perform(*target, target->trash(item, true)); });
}

LibraryItemView::LibraryItemView(LibrarySpaceItem item, bool grid, LibrarySpaceStore& store, QWidget* parent)
    : QFrame(parent), m_item(std::move(item)), m_store(store)
{
    setObjectName(grid ? QStringLiteral("LibraryItemCard") : QStringLiteral("LibraryItemRow"));
    setAccessibleName(m_item.title);
    setCursor(Qt::PointingHandCursor);
    auto* title = new ElidedLabel(m_item.title, Qt::ElideMiddle, this);
    title->setObjectName(QStringLiteral("LibraryItemTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(13);
    titleFont.setWeight(QFont::Medium);
    title->setFont(titleFont);
    auto* metaLine = new QLabel(meta(m_item), this);
    metaLine->setObjectName(QStringLiteral("LibraryItemMeta"));
    // The line can contain an owner's name; plain text keeps any markup in it from being
    // interpreted.
    metaLine->setTextFormat(Qt::PlainText);
    QFont caption = metaLine->font();
    caption.setPixelSize(11);
    metaLine->setFont(caption);
    metaLine->setForegroundRole(QPalette::PlaceholderText);

    auto* options = new QToolButton(this);
    options->setObjectName(QStringLiteral("LibraryItemOptions"));
    options->setAccessibleName(m_item.title + QStringLiteral("的操作"));
    options->setIcon(icons::icon(QStringLiteral("ellipsis"), 14, palette().color(QPalette::WindowText)));
    options->setAutoRaise(true);
    options->setFixedSize(21, 24);
    options->setPopupMode(QToolButton::InstantPopup);
    // Hides the menu arrow, which would crowd the icon in a button 21 pixels wide.
    options->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    // Parented to the button because setMenu() does not take ownership. It is filled once here, so
    // spaces added later appear only in a view built anew or in the context menu.
    auto* menu = new QMenu(options);
    fillOptions(*menu, m_item, m_store, window());
    options->setMenu(menu);

    // Both forms arrange the same title, meta line and button; only the symbol box and the nesting
    // of layouts differ.
    if (grid) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto* box = symbolLabel(m_item.format(), 27, this);
        box->setFixedHeight(68);
        box->setStyleSheet(QStringLiteral("background: rgb(246, 246, 246); border-radius: 8px;"));
        column->addWidget(box);
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        // The stretch gives the title all spare width and keeps the button at the right edge.
        row->addWidget(title, 1);
        row->addWidget(options);
        column->addLayout(row);
        column->addWidget(metaLine);
    } else {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 10, 0, 10);
        row->setSpacing(12);
        auto* box = symbolLabel(m_item.format(), 17, this);
        box->setFixedSize(33, 41);
        box->setStyleSheet(QStringLiteral("border: 1px solid rgba(0, 0, 0, 0.1); border-radius: 4px;"));
        row->addWidget(box);
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        column->addWidget(title);
        column->addWidget(metaLine);
        row->addLayout(column, 1);
        row->addWidget(options);
    }
}

void LibraryItemView::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the item cancels the click, and a trashed item does not open.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !m_item.trashed)
        perform(m_store, m_store.open(m_item));
    QFrame::mouseReleaseEvent(event);
}

void LibraryItemView::contextMenuEvent(QContextMenuEvent* event)
{
    // popup() returns at once, so the menu must live on the heap and delete itself on closing. It
    // is filled afresh each time and so lists the current spaces.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillOptions(*menu, m_item, m_store, window());
    menu->popup(event->globalPos());
}

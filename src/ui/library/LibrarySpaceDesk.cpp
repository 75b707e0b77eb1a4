/*
 * Shows the store's current section as a scrolling page: a header with search and create menu,
 * format chips, templates, then the items. User input goes to the store or the interface settings,
 * and their change signals schedule a rebuild that replaces the body instead of updating it. The
 * search field lives outside that body, so it lasts through rebuilds. Each rebuild ends by opening
 * or closing dialogs to match what the store asks for. Store and settings are held by reference
 * and must outlive the desk.
 */
#include "ui/library/LibrarySpaceDesk.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/PlainText.h"

#include "base/Async.h"
#include "library/LibrarySpaceStore.h"
#include "ui/library/LibraryItemView.h"
#include "ui/library/LibraryPreviewSheet.h"
#include "ui/library/LibraryTemplateCard.h"
#include "ui/library/LibraryTextEditor.h"
#include "ui/kit/AlertWidth.h"
#include "ui/kit/Icons.h"
#include "ui/kit/InterfaceSettings.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Kind = LibrarySpaceSection::Kind;

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(0, 0, 0, 0.1);"));
    return line;
}

}  // namespace

// Builds the parts that last as long as the desk. The create button and the contents of m_body are
// left to rebuild(), called once at the end so that the desk starts out filled.
LibrarySpaceDesk::LibrarySpaceDesk(LibrarySpaceStore& store, InterfaceSettings& settings, SkinPalette ink,
                                   QWidget* parent)
    : QWidget(parent), m_store(store), m_settings(settings), m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("LibrarySpaceDesk"));
    // A child widget does not paint its palette background by itself, so auto fill is needed along
    // with the colour. The viewport and the content stay unfilled to let it show through.
    if (m_ink.plain) {
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, m_ink.surface);
        setPalette(colours);
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(content);
    m_column->setSpacing(22);

    // Header: heading, search field, create menu.
    m_header = new QHBoxLayout;
    m_header->setSpacing(12);
    m_narrowRow = new QHBoxLayout;
    m_narrowRow->setSpacing(12);
    // A space's long title is cut at the header's edge, whole in its tooltip.
    m_heading = new ElidedLabel(QString(), Qt::ElideRight, content);
    m_heading->setObjectName(QStringLiteral("LibraryHeading"));
    // Maximum lets the heading shrink but not grow past its hint, so the stretch after it takes
    // the spare width.
    m_heading->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    QFont heading = m_heading->font();
    heading.setPixelSize(26);
    heading.setBold(true);
    m_heading->setFont(heading);
    m_header->addWidget(m_heading);
    m_header->addStretch(1);
    auto* searchBox = new QFrame(content);
    m_searchBox = searchBox;
    searchBox->setObjectName(QStringLiteral("LibrarySearch"));
    // The width of 185 is also part of the sum in applyMargins() and is set again there for the
    // wide row; change all three together.
    searchBox->setFixedSize(185, 32);
    searchBox->setStyleSheet(QStringLiteral("#LibrarySearch { border: 1px solid rgba(0, 0, 0, 0.12); border-radius: 16px; }"));
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(12, 0, 12, 0);
    searchRow->setSpacing(7);
    auto* glass = new QLabel(searchBox);
    glass->setPixmap(icons::pixmap(QStringLiteral("magnifyingglass"), 13, m_ink.muted, devicePixelRatioF()));
    searchRow->addWidget(glass);
    m_search = new QLineEdit(searchBox);
    m_search->setObjectName(QStringLiteral("LibrarySearchField"));
    m_search->setPlaceholderText(QStringLiteral("搜索"));
    m_search->setFrame(false);
    m_search->setStyleSheet(QStringLiteral("background: transparent;"));
    searchRow->addWidget(m_search, 1);
    m_header->addWidget(searchBox);
    // The slot keeps its place in the header while rebuild() exchanges the button in it, and stays
    // empty in the trash.
    m_createSlot = new QWidget(content);
    m_createLayout = new QHBoxLayout(m_createSlot);
    m_createLayout->setContentsMargins(0, 0, 0, 0);
    m_header->addWidget(m_createSlot);
    m_column->addLayout(m_header);
    m_column->addLayout(m_narrowRow);

    m_body = new QWidget(content);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(22);
    m_column->addWidget(m_body);
    m_column->addStretch(1);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll);

    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &LibrarySpaceDesk::appendIfNearEnd);
    // textEdited reports the user's edits but not the setText() in rebuild(), so the store's own
    // query is not sent back to it.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { m_store.setQuery(text); });
    connect(&m_store, &LibrarySpaceStore::changed, this, &LibrarySpaceDesk::scheduleRebuild);
    connect(&m_settings, &InterfaceSettings::changed, this, &LibrarySpaceDesk::scheduleRebuild);
    applyMargins();
    rebuild();
}

// Both limits are strict: 720 wide and 600 high gives 22 at the sides and 32 on top, while 721
// wide gives 44 at the sides.
QMargins LibrarySpaceDesk::marginsFor(QSize size)
{
    const int side = size.width() > 720 ? 44 : 22;
    return QMargins(side, size.height() > 560 ? 32 : 18, side, 30);
}

int LibrarySpaceDesk::stripSpacingFor(int width)
{
    return width > 700 ? 21 : 12;
}

bool LibrarySpaceDesk::filtered() const
{
    return m_store.filter().has_value() || !m_store.query().isEmpty();
}

// Also decides the form of emptyState(), so the strip and the short import prompt come and go
// together.
bool LibrarySpaceDesk::hasTemplates() const
{
    return m_store.section().kind != Kind::trash && !filtered() && m_settings.libraryTemplates();
}

// Sets the margins and moves the search box and the create slot between the two header rows. The
// moving is skipped when the arrangement already fits, as this runs on each resize and rebuild.
void LibrarySpaceDesk::applyMargins()
{
    const QMargins margins = marginsFor(size());
    m_column->setContentsMargins(margins);
    // Wide: heading, search and create menu on one row; narrow: search and menu below the heading.
    const int needed = m_heading->sizeHint().width() + 12 + 12 + 185 + 12 + m_createSlot->sizeHint().width();
    // With a heading of 100 and a create button of 80, needed is 401. A desk 440 wide keeps 396
    // between margins of 22 and turns narrow; one 445 wide keeps 401 and is wide.
    const bool narrow = width() - margins.left() - margins.right() < needed;
    if (narrow == m_narrow)
        return;
    m_narrow = narrow;
    // Each widget sits in one of the rows, and removing it from the other does nothing, so both
    // are asked.
    m_header->removeWidget(m_searchBox);
    m_header->removeWidget(m_createSlot);
    m_narrowRow->removeWidget(m_searchBox);
    m_narrowRow->removeWidget(m_createSlot);
    QBoxLayout* row = narrow ? m_narrowRow : m_header;
    m_searchBox->setFixedHeight(32);
    if (narrow) {
        // A fixed width sets the minimum and the maximum, so both must be lifted before the box
        // can fill the row.
        m_searchBox->setMinimumWidth(0);
        m_searchBox->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        m_searchBox->setFixedWidth(185);
    }
    row->addWidget(m_searchBox, narrow ? 1 : 0);
    row->addWidget(m_createSlot);
}

bool LibrarySpaceDesk::isNarrow() const
{
    return m_narrow;
}

// Margins and header rows follow at once. The column count and the strip spacing depend on the
// width too, but wait for the rebuild, which several resize events can share.
void LibrarySpaceDesk::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyMargins();
    scheduleRebuild();
}

// A search request made while the desk was hidden is still waiting; this pass gives it the focus.
void LibrarySpaceDesk::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    scheduleRebuild();
}

// Any number of calls before the timer fires lead to one rebuild. The delay also lets the sender
// of the signal return first, which matters because rebuild() deletes the very button or menu
// whose click may have caused the change.
void LibrarySpaceDesk::scheduleRebuild()
{
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    QTimer::singleShot(0, this, &LibrarySpaceDesk::rebuild);
}

// Whatever a body widget holds is lost here, so state that must last belongs in the store or the
// settings.
void LibrarySpaceDesk::rebuild()
{
    // Cleared first, so a change signalled during this pass schedules another one instead of being
    // dropped.
    m_rebuildScheduled = false;
    m_heading->setFullText(m_store.heading());
    applyMargins();
    // setText() moves the cursor to the end, so it is skipped when the texts agree.
    if (m_search->text() != m_store.query())
        m_search->setText(m_store.query());
    // The request is cleared only together with giving the focus; a hidden desk leaves it standing
    // for the pass after showEvent().
    if (m_store.searchRequested() && isVisible()) {
        m_search->setFocus(Qt::OtherFocusReason);
        m_store.setSearchRequested(false);
    }

    // takeAt() hands over the layout item alone; the widget is a child of the slot and has to be
    // deleted as well.
    while (QLayoutItem* item = m_createLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (QWidget* menu = createMenu())
        m_createLayout->addWidget(menu);

    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        // Deleted later, so that a card with a handler still running stays alive until control is
        // back in the event loop.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_bodyLayout->addWidget(chips());
    if (hasTemplates())
        m_bodyLayout->addWidget(templateStrip());
    m_bodyLayout->addWidget(items());
    syncSheets();
}

// Returns null in the trash, where the slot stays empty. Most actions capture the store and not
// the desk, as the tasks they start can run on after a rebuild has deleted this menu.
QWidget* LibrarySpaceDesk::createMenu()
{
    if (m_store.section().kind == Kind::trash)
        return nullptr;
    auto* button = new QToolButton(m_createSlot);
    button->setObjectName(QStringLiteral("LibraryCreateMenu"));
    button->setAccessibleName(QStringLiteral("创建"));
    button->setText(QStringLiteral("创建"));
    button->setIcon(icons::icon(QStringLiteral("chevron.down"), 10, Qt::white));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Right to left puts the chevron after the text. The style sheet hides Qt's own menu
    // indicator, so one arrow is left.
    button->setLayoutDirection(Qt::RightToLeft);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setFixedHeight(32);
    const QColor fill = m_ink.isClassic() ? m_ink.accent : m_ink.bubble;
    button->setStyleSheet(QStringLiteral("QToolButton { color: white; font-weight: 600; background: %1; border-radius: 16px;"
                                         " padding: 0 14px; } QToolButton::menu-indicator { image: none; }")
                              .arg(fill.name()));
    auto* menu = new QMenu(button);
    LibrarySpaceStore* store = &m_store;
    const auto create = [menu, store](const QString& title, MaterialTemplate kind) {
        menu->addAction(title, menu, [store, kind] { async::launch(store->createFrom(kind)); });
    };
    create(QStringLiteral("新建页面"), MaterialTemplate::blank);
    create(QStringLiteral("新建幻灯片"), MaterialTemplate::portfolio);
    create(QStringLiteral("新建电子表格"), MaterialTemplate::budget);
    create(QStringLiteral("新建站点"), MaterialTemplate::website);
    menu->addSeparator();
    menu->addAction(QStringLiteral("导入本地文件…"), menu, [store] { async::launch(store->importFiles()); });
    menu->addAction(QStringLiteral("浏览所有模板"), menu, [store] { store->setShowingTemplates(true); });
    // The way back after the strip's hide button, offered only while the recommendations are off.
    if (!m_settings.libraryTemplates())
        menu->addAction(QStringLiteral("显示模板推荐"), menu, [this] { m_settings.setLibraryTemplates(true); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("新建资料空间…"), menu, [this] { newSpace(); });
    button->setMenu(menu);
    return button;
}

// Asks for a name, adds the space and goes to it. Without a name the task ends quietly; a failure
// becomes the store's issue, which syncSheets() shows as an alert.
void LibrarySpaceDesk::newSpace()
{
    QPointer<LibrarySpaceStore> store(&m_store);
    // The pointer is passed as a parameter because parameters are copied into the coroutine's
    // frame. A capture would live in the lambda object, which is gone after this statement while
    // the task is still waiting.
    async::launch([](QPointer<LibrarySpaceStore> store) -> QCoro::Task<> {
        const std::optional<QString> name =
            co_await store->requestName(QStringLiteral("新建资料空间"), QString(), QStringLiteral("创建"));
        if (!store || !name)
            co_return;
        std::exception_ptr failure;
        std::optional<LibrarySpaceGroup> made;
        try {
            made = co_await store->addSpace(*name);
        } catch (...) {
            failure = std::current_exception();
        }
        // The store may have gone during the wait, so this check comes before either outcome is
        // reported; that is why the exception is carried out of the handler. Without a failure,
        // made holds the new space.
        if (!store)
            co_return;
        if (failure)
            store->setIssue(async::describe(failure));
        else
            store->go(LibrarySpaceSection::inSpace(made->id));
    }(store));
}

QWidget* LibrarySpaceDesk::chips()
{
    auto* row = new QWidget(m_body);
    row->setObjectName(QStringLiteral("LibraryToolbar"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto* strip = new QHBoxLayout;
    strip->setSpacing(4);
    // The first entry has no format: it is selected while the store has no filter, and a click on
    // it clears the filter.
    QList<std::pair<QString, std::optional<LibraryFormat>>> entries{{QStringLiteral("推荐"), std::nullopt}};
    for (LibraryFormat format : {LibraryFormat::page, LibraryFormat::slides, LibraryFormat::sheet, LibraryFormat::image,
                                 LibraryFormat::site})
        entries.append({libraryformat::label(format), format});
    for (const auto& [label, format] : entries) {
        auto* chip = new QPushButton(label, row);
        chip->setObjectName(QStringLiteral("LibraryChip"));
        chip->setFlat(true);
        chip->setCheckable(true);
        const bool selected = m_store.filter() == format;
        chip->setChecked(selected);
        chip->setFixedHeight(34);
        chip->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 17px; padding: 0 12px; font-size: 13px;"
                                           " color: %1; font-weight: %2; background: %3; }")
                                .arg(selected ? m_ink.text.name() : m_ink.muted.name(), selected ? QStringLiteral("600") : QStringLiteral("400"),
                                     selected ? QStringLiteral("rgb(242, 242, 242)") : QStringLiteral("transparent")));
        // The format is copied into the closure, as the loop's entries are gone by the time of a
        // click.
        connect(chip, &QPushButton::clicked, this, [this, format = format] { m_store.setFilter(format); });
        strip->addWidget(chip);
    }
    layout->addLayout(strip);
    layout->addStretch(1);
    // Each button is checked when the setting equals its own value, and a click stores that value
    // instead of toggling, so clicking the active one asks for the same view again.
    for (const bool grid : {true, false}) {
        auto* button = new QToolButton(row);
        button->setObjectName(grid ? QStringLiteral("LibraryGridButton") : QStringLiteral("LibraryListButton"));
        const QString label = grid ? QStringLiteral("网格视图") : QStringLiteral("列表视图");
        button->setAccessibleName(label);
        button->setToolTip(label);
        button->setIcon(icons::icon(grid ? QStringLiteral("square.grid.2x2") : QStringLiteral("list.bullet"), 13, m_ink.text));
        button->setFixedSize(29, 29);
        button->setCheckable(true);
        button->setChecked(m_settings.libraryGrid() == grid);
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 14px; background: %1; }")
                                  .arg(m_settings.libraryGrid() == grid ? QStringLiteral("rgb(240, 240, 240)")
                                                                        : QStringLiteral("transparent")));
        connect(button, &QToolButton::clicked, this, [this, grid] { m_settings.setLibraryGrid(grid); });
        layout->addWidget(button);
    }
    return row;
}

QWidget* LibrarySpaceDesk::templateStrip()
{
    auto* strip = new QWidget(m_body);
    strip->setObjectName(QStringLiteral("LibraryTemplateStrip"));
    auto* column = new QVBoxLayout(strip);
    column->setContentsMargins(0, 9, 0, 9);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("从模板开始"), strip);
    title->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(title);
    auto* hide = new QToolButton(strip);
    hide->setObjectName(QStringLiteral("LibraryHideTemplates"));
    hide->setAccessibleName(QStringLiteral("隐藏模板"));
    hide->setToolTip(QStringLiteral("隐藏模板"));
    hide->setIcon(icons::icon(QStringLiteral("xmark"), 10, m_ink.muted));
    hide->setAutoRaise(true);
    connect(hide, &QToolButton::clicked, this, [this] { m_settings.setLibraryTemplates(false); });
    header->addWidget(hide);
    header->addStretch(1);
    column->addLayout(header);
    auto* cards = new QHBoxLayout;
    // Read at build time, which is enough because a resize schedules a rebuild. A width of 700
    // gives 12, 701 gives 21.
    cards->setSpacing(stripSpacingFor(width()));
    // The last entry is empty: its card opens the gallery instead of creating something.
    for (const std::optional<MaterialTemplate> kind :
         {std::optional(MaterialTemplate::checklist), std::optional(MaterialTemplate::portfolio),
          std::optional<MaterialTemplate>()}) {
        auto* card = new LibraryTemplateCard(kind, strip);
        LibrarySpaceStore* store = &m_store;
        connect(card, &QAbstractButton::clicked, this, [store, kind] {
            if (kind)
                async::launch(store->createFrom(*kind));
            else
                store->setShowingTemplates(true);
        });
        cards->addWidget(card, 1, Qt::AlignTop);
    }
    column->addLayout(cards);
    return strip;
}

// Builds the grid or the list with its first batch. While more items remain, m_appendBatch holds a
// function that adds the next batch and returns whether there is still more; otherwise it is null.
QWidget* LibrarySpaceDesk::items()
{
    // Dropped first, so the early return below leaves no function for the previous box.
    m_appendBatch = nullptr;
    const QList<LibrarySpaceItem> shown = m_store.visibleItems();
    if (shown.isEmpty())
        return emptyState();
    auto* box = new QWidget(m_body);
    box->setObjectName(QStringLiteral("LibraryItems"));
    // Cards and rows are built a batch at a time, as the scroll nears the end.
    auto built = std::make_shared<qsizetype>(0);
    // A later rebuild deletes the box while a function made for it may still be held; the guard is
    // null by then and the function stops. The counter is shared through a pointer because a
    // lambda's copied captures are const.
    QPointer<QWidget> guard(box);
    if (m_settings.libraryGrid()) {
        auto* grid = new QGridLayout(box);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(16);
        grid->setVerticalSpacing(18);
        // Cards of 132 with gaps of 16 need n * 148 - 16, hence the 16 added before dividing. A
        // desk 800 wide has 712 between its margins, and 728 / 148 gives 4 columns. The lower
        // bound keeps one column on a tiny desk.
        const int available = std::max(132, width() - marginsFor(size()).left() - marginsFor(size()).right());
        const int columns = std::max(1, (available + 16) / (132 + 16));
        for (int c = 0; c < columns; ++c)
            grid->setColumnStretch(c, 1);
        // The list is captured by value, so the indexes stay valid when the store changes before
        // the next rebuild.
        m_appendBatch = [this, guard, grid, shown, built, columns] {
            if (!guard)
                return false;
            const qsizetype end = std::min(shown.size(), *built + batchSize);
            for (qsizetype i = *built; i < end; ++i) {
                auto* card = new LibraryItemView(shown.at(i), true, m_store, guard);
                card->setMaximumWidth(240);
                // The place follows from the index alone, so a new batch carries on in a
                // half-filled row: with 4 columns, item 5 goes to row 1, column 1.
                grid->addWidget(card, int(i / columns), int(i % columns));
            }
            *built = end;
            return end < shown.size();
        };
    } else {
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_appendBatch = [this, guard, column, shown, built] {
            if (!guard)
                return false;
            const qsizetype end = std::min(shown.size(), *built + batchSize);
            for (qsizetype i = *built; i < end; ++i) {
                // A line precedes each row, the first included, and none follows the last.
                column->addWidget(divider(guard));
                column->addWidget(new LibraryItemView(shown.at(i), false, m_store, guard));
            }
            *built = end;
            return end < shown.size();
        };
    }
    // If the first batch was also the last, the function is dropped and scrolling has nothing more
    // to build.
    if (!m_appendBatch())
        m_appendBatch = nullptr;
    return box;
}

// Starts two desk heights before the end: with a height of 600 and a maximum of 3000, from 1800
// on. The batch call stands last in the condition because it does the work and must run only when
// the tests before it hold.
void LibrarySpaceDesk::appendIfNearEnd()
{
    QScrollBar* bar = m_scroll->verticalScrollBar();
    if (m_appendBatch && bar->value() >= bar->maximum() - 2 * height() && !m_appendBatch())
        m_appendBatch = nullptr;
}

QWidget* LibrarySpaceDesk::emptyState()
{
    auto* box = new QWidget(m_body);
    box->setObjectName(QStringLiteral("LibraryEmpty"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    // The template strip already stands above, so a line and an import button are enough. The
    // "还没有条目" text below is therefore reached only with the recommendations switched off.
    if (hasTemplates()) {
        column->addWidget(divider(box));
        auto* import = new QPushButton(QStringLiteral("导入本地文件"), box);
        import->setObjectName(QStringLiteral("LibraryImportPrompt"));
        import->setIcon(icons::icon(QStringLiteral("square.and.arrow.down"), 14, m_ink.muted));
        import->setFlat(true);
        LibrarySpaceStore* store = &m_store;
        connect(import, &QPushButton::clicked, this, [store] { async::launch(store->importFiles()); });
        column->addWidget(import, 0, Qt::AlignLeft);
        return box;
    }
    QString title, symbol, description;
    if (m_store.section().kind == Kind::trash) {
        title = QStringLiteral("回收站为空");
        symbol = QStringLiteral("trash");
        description = QStringLiteral("移至回收站的条目可以在这里恢复。");
    } else if (filtered()) {
        title = QStringLiteral("没有符合条件的条目");
        symbol = QStringLiteral("doc.on.doc");
        description = QStringLiteral("试试其他关键词或类型。");
    } else {
        title = QStringLiteral("还没有条目");
        symbol = QStringLiteral("doc.on.doc");
        description = QStringLiteral("导入文件或从模板创建。");
    }
    column->setContentsMargins(0, 25, 0, 25);
    column->setSpacing(8);
    auto* icon = new QLabel(box);
    icon->setPixmap(icons::pixmap(symbol, 34, m_ink.muted, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto* heading = plaintext::label(title, box);
    heading->setObjectName(QStringLiteral("LibraryEmptyTitle"));
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPixelSize(17);
    heading->setFont(bold);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto* text = plaintext::label(description, box);
    text->setObjectName(QStringLiteral("LibraryEmptyDescription"));
    text->setForegroundRole(QPalette::PlaceholderText);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    return box;
}

// Compares each request in the store with the dialog the desk has open: a request without a dialog
// opens one, a dialog without its request is closed. Running it again with nothing changed does
// nothing new, so it can end each rebuild.
void LibrarySpaceDesk::syncSheets()
{
    // The dialogs are children of the whole window, which is what window modality blocks.
    QWidget* host = window();
    if (m_store.editor() && !m_editorSheet) {
        auto* sheet = new LibraryTextEditor(*m_store.editor(), m_store, host);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        // Runs whether the user or done() closes the sheet. Both sides are cleared before the next
        // pass: a pointer left set would count as an open sheet, and a request left in the store
        // would open it again.
        connect(sheet, &QDialog::finished, this, [this] {
            m_editorSheet = nullptr;
            m_store.setEditor(std::nullopt);
        });
        m_editorSheet = sheet;
        sheet->open();
    } else if (!m_store.editor() && m_editorSheet) {
        // done() emits finished, so the handler above does the clearing here as well.
        m_editorSheet->done(QDialog::Rejected);
    }
    if (m_store.preview() && !m_previewSheet) {
        auto* sheet = new LibraryPreviewSheet(*m_store.preview(), m_store, host);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        connect(sheet, &QDialog::finished, this, [this] {
            m_previewSheet = nullptr;
            m_store.setPreview(std::nullopt);
        });
        m_previewSheet = sheet;
        sheet->open();
    } else if (!m_store.preview() && m_previewSheet) {
        m_previewSheet->done(QDialog::Accepted);
    }
    if (m_store.showingTemplates() && !m_gallery) {
        auto* sheet = new LibraryTemplateGallery(m_store, host);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        // Besides clearing its flag, the gallery has a task to start on closing, catalogClosed().
        connect(sheet, &QDialog::finished, this, [this] {
            m_gallery = nullptr;
            m_store.setShowingTemplates(false);
            async::launch(m_store.catalogClosed());
        });
        m_gallery = sheet;
        sheet->open();
    } else if (!m_store.showingTemplates() && m_gallery) {
        m_gallery->done(QDialog::Accepted);
    }
    if (m_store.issue() && !m_alert) {
        auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("资料空间"), *m_store.issue(), QMessageBox::NoButton,
                                    host);
        box->setObjectName(QStringLiteral("LibraryAlert"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        plaintext::labelsOf(box);
        alertwidth::keepTitleWhole(*box);
        box->setWindowModality(Qt::WindowModal);
        box->addButton(QStringLiteral("好"), QMessageBox::AcceptRole);
        connect(box, &QMessageBox::finished, this, [this] {
            m_alert = nullptr;
            m_store.setIssue(std::nullopt);
        });
        m_alert = box;
        box->open();
    } else if (m_store.issue() && m_alert) {
        // An issue that arrives while the alert is open replaces its text, so there is one box at
        // a time.
        m_alert->setText(*m_store.issue());
    }
}

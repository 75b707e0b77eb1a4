/*
 * Builds the sidebar and the stacked page area once, then draws both from a single state value.
 * User input edits a copy of m_state and passes it to change(), which stores it, calls refresh()
 * and emits stateChanged; setState() stores and refreshes without the signal. refresh() asks
 * bodyOf() for the chosen page, which takes the widget already kept for it or runs the registered
 * maker and keeps the result. Registering a body or a maker refreshes too, so the widgets that
 * refresh() touches must exist before the first registration.
 */
#include "ui/settings/SettingsCenterView.h"

#include "ui/settings/AccountRailTrigger.h"
#include "ui/settings/ModelsIslandView.h"
#include "ui/settings/SettingsPages.h"
#include "ui/kit/SettingsSymbols.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

SettingsCenterView::SettingsCenterView(Services services, SettingsCenterState state, SkinPalette ink, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_state(std::move(state)), m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("SettingsCenter"));
    setFixedSize(840, 560);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("SettingsSidebar"));
    // Of the 840 px width the sidebar takes 205 and the divider 1, which leaves 634 for the
    // content.
    sidebar->setFixedWidth(205);
    sidebar->setAttribute(Qt::WA_StyledBackground);
    sidebar->setStyleSheet(QStringLiteral("#SettingsSidebar{background:%1;}").arg(m_ink.sidebar.name()));
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(12, 14, 12, 12);
    side->setSpacing(6);
    auto* searchBox = new QFrame;
    searchBox->setObjectName(QStringLiteral("SettingsSearch"));
    searchBox->setStyleSheet(QStringLiteral("#SettingsSearch{background:%1;border-radius:7px;}")
                                 .arg(m_ink.isClassic() ? QStringLiteral("white") : m_ink.surface.name()));
    auto* searchLine = new QHBoxLayout(searchBox);
    searchLine->setContentsMargins(8, 4, 8, 4);
    searchLine->setSpacing(6);
    auto* glass = new QLabel;
    glass->setPixmap(settingssymbols::pixmap(QStringLiteral("magnifyingglass"), 13, m_ink.muted));
    searchLine->addWidget(glass);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("SettingsSearchField"));
    m_search->setPlaceholderText(QStringLiteral("搜索设置"));
    m_search->setFrame(false);
    m_search->setStyleSheet(QStringLiteral("background:transparent;border:none;font-size:13px;"));
    // textEdited fires for the user's typing but not for setText(), so the text refresh() writes
    // into the field does not come back here as a new query.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        SettingsCenterState next = m_state;
        next.changeQuery(text);
        change(next);
    });
    searchLine->addWidget(m_search, 1);
    side->addWidget(searchBox);
    side->addSpacing(10);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("设置"));
    title->setStyleSheet(QStringLiteral("font-size:11.5px;color:%1;").arg(m_ink.muted.name()));
    header->addWidget(title);
    header->addStretch();
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("SettingsClose"));
    close->setAutoRaise(true);
    close->setIcon(settingssymbols::icon(QStringLiteral("xmark"), 11, m_ink.muted));
    close->setToolTip(QStringLiteral("关闭设置"));
    close->setAccessibleName(QStringLiteral("关闭设置"));
    connect(close, &QToolButton::clicked, this, &SettingsCenterView::closeCenter);
    // Escape clicks the close button, so the key and the mouse take the same path to
    // closeCenter().
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, close, &QToolButton::click);
    header->addWidget(close);
    side->addLayout(header);
    m_pageList = new QVBoxLayout;
    m_pageList->setSpacing(2);
    side->addLayout(m_pageList);
    side->addStretch();
    // The trigger takes references to both services; when one is missing, m_account stays null and
    // so does accountTrigger().
    if (m_services.selection && m_services.monitor) {
        m_account = new AccountRailTrigger(*m_services.selection, *m_services.monitor, true, m_ink);
        m_account->setFixedHeight(44);
        // opened() also empties the query, so the connections page shows even when the current
        // search had filtered it out.
        connect(m_account, &QAbstractButton::clicked, this, [this] { change(SettingsCenterState::opened(SettingsPage::connections)); });
        side->addWidget(m_account);
    }
    row->addWidget(sidebar);

    auto* divider = new QFrame;
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(m_ink.line.name()));
    row->addWidget(divider);

    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("SettingsContent"));
    m_content->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_heading = new QLabel;
    m_heading->setFixedHeight(52);
    m_heading->setContentsMargins(24, 0, 24, 0);
    m_heading->setStyleSheet(QStringLiteral("font-size:20px;font-weight:600;color:%1;").arg(m_ink.text.name()));
    column->addWidget(m_heading);
    m_bodies = new QStackedWidget;
    column->addWidget(m_bodies, 1);
    row->addWidget(m_content, 1);

    // Shown when the search matches no page. It has no entry in m_pages, so replacing page bodies
    // never removes it.
    m_empty = new QWidget;
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addStretch();
    auto* emptyGlass = new QLabel;
    emptyGlass->setPixmap(settingssymbols::pixmap(QStringLiteral("magnifyingglass"), 28, m_ink.muted));
    emptyColumn->addWidget(emptyGlass, 0, Qt::AlignHCenter);
    auto* emptyText = new QLabel(QStringLiteral("没有匹配的设置"));
    emptyText->setStyleSheet(QStringLiteral("font-size:13px;color:%1;").arg(m_ink.muted.name()));
    emptyColumn->addWidget(emptyText, 0, Qt::AlignHCenter);
    emptyColumn->addStretch();
    m_bodies->addWidget(m_empty);

    // Each page is made when it is first shown.
    Workspace* workspace = m_services.workspace;
    // A page whose services are missing gets no maker. bodyOf() then returns null for it and
    // refresh() hides the stack.
    if (workspace && m_services.interface)
        setPageMaker(SettingsPage::general, [this, workspace] {
            // The callback switches pages through change(), so the host hears of it like a click
            // in the page list.
            return scrolled(new SettingsGeneralPage(*workspace, *m_services.interface, m_ink,
                                                    [this] { change(SettingsCenterState::opened(SettingsPage::access)); }));
        });
    if (m_services.connections && m_services.selection)
        setPageMaker(SettingsPage::connections, [this] {
            // The island goes into the stack without scrolled(), unlike the other pages made here.
            m_island = new ModelsIslandView(*m_services.connections, *m_services.selection, m_ink);
            return m_island;
        });
    if (workspace) {
        setPageMaker(SettingsPage::access, [this, workspace] { return scrolled(new SettingsAccessPage(*workspace, m_ink)); });
        setPageMaker(SettingsPage::archive, [this, workspace] {
            return scrolled(new SettingsArchivePage(*workspace, m_ink, [this](const QUuid& id) {
                if (m_services.openArchive)
                    m_services.openArchive(id);
                // The copy is taken after openArchive() returns, so a state the host set during
                // that call survives and only isPresented changes.
                SettingsCenterState next = m_state;
                next.isPresented = false;
                change(next);
            }));
        });
    }
    // setPageMaker() refreshes by itself, but with no services given no maker was set, and this
    // call is what fills the page list.
    refresh();
}

// Wraps a page so that it follows the area's width and scrolls when it is taller. The area owns
// the page; the stack takes the area over in placeBody().
QWidget* SettingsCenterView::scrolled(QWidget* page)
{
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(page);
    // The viewport and the page are transparent so that the background set on SettingsContent
    // shows through.
    area->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;} QScrollArea > QWidget > QWidget{background:transparent;}"));
    return area;
}

void SettingsCenterView::setPageBody(SettingsPage page, QWidget* body)
{
    // The body given here takes the place of a maker still waiting for this page.
    m_makers.remove(int(page));
    placeBody(page, body);
    refresh();
}

// Also throws away a body already made, so the new maker counts. If the page is the current one,
// the refresh() at the end runs the maker at once.
void SettingsCenterView::setPageMaker(SettingsPage page, std::function<QWidget*()> make)
{
    if (QWidget* old = m_pages.take(int(page))) {
        // removeWidget() only takes the widget out of the stack without deleting it, hence the
        // deleteLater().
        m_bodies->removeWidget(old);
        old->deleteLater();
    }
    m_makers.insert(int(page), std::move(make));
    refresh();
}

// Keeps one body for each page: the old one is taken out before the new one goes in. m_bodies
// becomes the parent of the body, while m_pages holds a plain pointer for lookup.
void SettingsCenterView::placeBody(SettingsPage page, QWidget* body)
{
    if (QWidget* old = m_pages.take(int(page))) {
        m_bodies->removeWidget(old);
        old->deleteLater();
    }
    m_pages.insert(int(page), body);
    m_bodies->addWidget(body);
}

// Returns the kept body, else makes it, else null when the page has neither a body nor a maker.
QWidget* SettingsCenterView::bodyOf(SettingsPage page)
{
    if (QWidget* body = m_pages.value(int(page), nullptr))
        return body;
    const auto make = m_makers.constFind(int(page));
    if (make == m_makers.cend())
        return nullptr;
    // The maker is copied out and its entry removed before it runs. A maker that led back into
    // refresh() would otherwise start itself again, and a change to m_makers would invalidate the
    // iterator.
    const std::function<QWidget*()> maker = *make;
    m_makers.remove(int(page));
    // A maker that returns null is not tried again, because its entry is already gone.
    if (QWidget* body = maker())
        placeBody(page, body);
    return m_pages.value(int(page), nullptr);
}

// Only clears isPresented and keeps the page and the query. Nothing is hidden here; the host
// learns of it through stateChanged.
void SettingsCenterView::closeCenter()
{
    SettingsCenterState next = m_state;
    next.isPresented = false;
    change(next);
}

// Escape ends here and does not travel on to the parent widget; other keys take the usual way.
void SettingsCenterView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        closeCenter();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Emits nothing, so a host that answers stateChanged by calling setState() does not start a loop.
void SettingsCenterView::setState(const SettingsCenterState& state)
{
    m_state = state;
    refresh();
}

void SettingsCenterView::change(const SettingsCenterState& state)
{
    // An unchanged state neither rebuilds the page list nor signals, for instance on a click on
    // the row already chosen.
    if (state == m_state)
        return;
    m_state = state;
    // Refreshing before the signal lets a listener find the new page already in place.
    refresh();
    emit stateChanged(m_state);
}

// Gives the empty-search widget when nothing matches. For a page without a body the stack is
// hidden but not switched, so this is still the widget shown before.
QWidget* SettingsCenterView::currentBody() const
{
    return m_bodies->currentWidget();
}

// isVisible() also depends on the parents, so the result is empty until the window itself is
// shown.
QString SettingsCenterView::heading() const
{
    return m_heading->isVisible() ? m_heading->text() : QString();
}

// Brings the search field, page list, heading and body in line with m_state. Everything that
// changes the state or the bodies ends here, so it must work when repeated.
void SettingsCenterView::refresh()
{
    // Writing the same text again would move the cursor to the end while the user types in the
    // middle.
    if (m_search->text() != m_state.query)
        m_search->setText(m_state.query);
    const QList<SettingsPage> matches = m_state.matches();
    const bool any = !matches.isEmpty();
    // The page shown is made before the page list, which keeps the list last in the tab order.
    QWidget* body = any ? bodyOf(m_state.page) : m_empty;
    // takeAt() hands over the layout item, which is deleted at once. The button waits for
    // deleteLater(), because its own clicked handler may be what led to this refresh.
    while (QLayoutItem* item = m_pageList->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    for (SettingsPage page : matches) {
        const bool current = page == m_state.page;
        auto* button = new QPushButton(settingspage::title(page));
        button->setObjectName(QStringLiteral("SettingsPageRow"));
        button->setFixedHeight(32);
        button->setCheckable(true);
        button->setChecked(current);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("#SettingsPageRow{text-align:left;padding:0 10px;border:none;border-radius:7px;font-size:13px;"
                                             "font-weight:%1;color:%2;background:%3;}")
                                  .arg(current ? QStringLiteral("500") : QStringLiteral("400"), m_ink.text.name(),
                                       current ? m_ink.selected.name() : QStringLiteral("transparent")));
        // The state is copied at click time, and the query stays as it is, so the list remains
        // filtered after a page is chosen.
        connect(button, &QPushButton::clicked, this, [this, page] {
            SettingsCenterState next = m_state;
            next.page = page;
            change(next);
        });
        m_pageList->addWidget(button);
    }
    const bool connections = m_state.page == SettingsPage::connections;
    // Setting a sheet styles every page below again, even when it is the same.
    const QString contentSheet = QStringLiteral("#SettingsContent{background:%1;}")
                                     .arg(connections ? m_ink.surface.name() : m_ink.panel.name());
    if (m_content->styleSheet() != contentSheet)
        m_content->setStyleSheet(contentSheet);
    // The heading is hidden only for the connections page. With no match it shows the search
    // title, even if connections is still the stored page.
    m_heading->setVisible(!(connections && any));
    m_heading->setText(any ? settingspage::title(m_state.page) : QStringLiteral("搜索设置"));
    // Without a body the previous widget stays current in the stack, so the stack is hidden below.
    if (body)
        m_bodies->setCurrentWidget(body);
    m_bodies->setVisible(body != nullptr);
}

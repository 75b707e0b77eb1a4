/*
 * Builds the pane's widgets once, then refreshes them from the browser's state whenever the
 * browser signals a change. Clicks and the Return key only call the browser; their outcome comes
 * back through that signal, and the pane does not adjust its own widgets ahead of it. A refresh
 * rebuilds the whole tab strip but leaves the address field alone unless the browser's address
 * text has changed. The selected tab's view is only lent to the surface, which shares its place
 * with a hint for a tab that has no address yet.
 */
#include "ui/browser/BrowserPane.h"
#include "ui/kit/PlainText.h"

#include "ui/browser/DeferredBrowserPage.h"
#include "ui/browser/WebSurface.h"
#include "ui/kit/Icons.h"
#include "web/Browser.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

// Stands outside the namespace below because Q_INIT_RESOURCE declares an external function and
// cannot be used inside one.
static void initBrowserIcons()
{
    Q_INIT_RESOURCE(BrowserIcons);
}

namespace {

// Upper limit of a tab title button in pixels, icon included.
constexpr int chipTitleWidth = 168;

// Writes a colour in style sheet form. The opacity argument replaces the colour's own alpha: white
// with 0.77 gives rgba(255,255,255,0.77).
QString rgba(const QColor& colour, double opacity)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(opacity);
}

// Makes a button that is nothing but its icon, drawn and laid out at the same size. It has no
// text, so the caller has to supply the accessible name or tool tip.
QToolButton* plainButton(const QString& symbol, int size, const QColor& colour, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(icons::icon(symbol, size, colour));
    button->setIconSize(QSize(size, size));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
    return button;
}

}  // namespace

BrowserPane::BrowserPane(Browser& browser, SkinPalette ink, QWidget* parent)
    : QWidget(parent), m_browser(browser), m_ink(std::move(ink))
{
    // The icon resources are registered before any button or label below asks for an icon.
    initBrowserIcons();
    setObjectName(QStringLiteral("BrowserPane"));
    setAutoFillBackground(true);
    // One palette serves the pane, the tab row and the strip's viewport, so that no seam shows
    // between them.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, m_ink.sidebar);
    setPalette(palette);
    QFont font = this->font();
    font.setPixelSize(12);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Tab strip.
    auto* strip = new QScrollArea(this);
    strip->setFixedHeight(33);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the row fill the viewport when there are few tabs; the stretch at its end then keeps
    // the chips to the left. With many tabs the row grows wider than the viewport, and both scroll
    // bars stay hidden.
    strip->setWidgetResizable(true);
    m_tabRow = new QWidget(strip);
    m_tabRow->setObjectName(QStringLiteral("BrowserTabStrip"));
    m_tabRow->setAutoFillBackground(true);
    m_tabRow->setPalette(palette);
    m_tabLayout = new QHBoxLayout(m_tabRow);
    m_tabLayout->setContentsMargins(9, 0, 9, 0);
    m_tabLayout->setSpacing(4);
    strip->setWidget(m_tabRow);
    strip->viewport()->setAutoFillBackground(true);
    strip->viewport()->setPalette(palette);
    column->addWidget(strip);

    // Address bar.
    auto* bar = new QWidget(this);
    bar->setFixedHeight(39);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(12);
    const QColor iconColour = m_ink.text;
    auto* back = plainButton(QStringLiteral("arrow.left"), 14, iconColour, bar);
    back->setAccessibleName(QStringLiteral("后退"));
    back->setObjectName(QStringLiteral("BrowserBack"));
    auto* forward = plainButton(QStringLiteral("arrow.right"), 14, iconColour, bar);
    forward->setAccessibleName(QStringLiteral("前进"));
    forward->setObjectName(QStringLiteral("BrowserForward"));
    auto* reload = plainButton(QStringLiteral("arrow.clockwise"), 14, iconColour, bar);
    reload->setAccessibleName(QStringLiteral("重新加载"));
    reload->setObjectName(QStringLiteral("BrowserReload"));
    connect(back, &QToolButton::clicked, &m_browser, &Browser::back);
    connect(forward, &QToolButton::clicked, &m_browser, &Browser::forward);
    connect(reload, &QToolButton::clicked, &m_browser, &Browser::reload);
    row->addWidget(back);
    row->addWidget(forward);
    row->addWidget(reload);

    auto* group = new QFrame(bar);
    group->setObjectName(QStringLiteral("BrowserAddressGroup"));
    // The rule names the group by its object name. Without a selector, the background and radius
    // would also apply to the label, field and button inside it.
    group->setStyleSheet(QStringLiteral("#BrowserAddressGroup{background:%1;border-radius:10px;}")
                             .arg(rgba(m_ink.surface, 0.77)));
    auto* field = new QHBoxLayout(group);
    field->setContentsMargins(9, 2, 9, 2);
    field->setSpacing(6);
    m_scheme = new QLabel(group);
    m_scheme->setObjectName(QStringLiteral("BrowserSchemeSymbol"));
    m_scheme->setFixedSize(14, 14);
    field->addWidget(m_scheme);
    m_address = new QLineEdit(group);
    m_address->setObjectName(QStringLiteral("BrowserAddress"));
    m_address->setPlaceholderText(QStringLiteral("输入网页地址"));
    m_address->setFrame(false);
    m_address->setFont(font);
    m_address->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;}"));
    // The text goes to the browser as typed. What the field shows afterwards is decided in
    // update(), from the browser's own address text.
    connect(m_address, &QLineEdit::returnPressed, this, [this] { m_browser.navigate(m_address->text()); });
    field->addWidget(m_address, 1);
    m_outside = plainButton(QStringLiteral("arrow.up.right"), 13, iconColour, group);
    m_outside->setObjectName(QStringLiteral("OpenCurrentPageExternally"));
    m_outside->setFixedSize(24, 24);
    m_outside->setToolTip(QStringLiteral("在外部浏览器中打开"));
    m_outside->setAccessibleName(QStringLiteral("在外部浏览器中打开"));
    connect(m_outside, &QToolButton::clicked, &m_browser, &Browser::openExternally);
    field->addWidget(m_outside);
    row->addWidget(group, 1);
    column->addWidget(bar);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;border:none;").arg(m_ink.line.name()));
    column->addWidget(divider);

    m_issue = plaintext::label(QString(), this);
    m_issue->setObjectName(QStringLiteral("BrowserIssue"));
    QFont small = this->font();
    small.setPixelSize(11);
    m_issue->setFont(small);
    m_issue->setContentsMargins(7, 7, 7, 7);
    m_issue->setStyleSheet(QStringLiteral("color:#d70015;"));
    m_issue->setWordWrap(true);
    column->addWidget(m_issue);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("BrowserLoading"));
    // A range of 0 to 0 makes this a busy indicator without a percentage, as the browser reports
    // only whether it is loading.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    m_progress->setStyleSheet(QStringLiteral("QProgressBar{border:none;background:transparent;}"
                                             "QProgressBar::chunk{background:%1;}")
                                  .arg(m_ink.accent.name()));
    column->addWidget(m_progress);

    auto* area = new QWidget(this);
    auto* stack = new QStackedLayout(area);
    // With StackAll the layout does not hide all pages but the current one, so update() can set
    // the visibility of hint and surface itself and raise the one to be seen.
    stack->setStackingMode(QStackedLayout::StackAll);
    m_surface = new WebSurface(area);
    m_hint = new QWidget(area);
    m_hint->setObjectName(QStringLiteral("BrowserHint"));
    m_hint->setAutoFillBackground(true);
    QPalette hintPalette = m_hint->palette();
    hintPalette.setColor(QPalette::Window, m_ink.surface);
    m_hint->setPalette(hintPalette);
    auto* hintColumn = new QVBoxLayout(m_hint);
    hintColumn->setSpacing(9);
    hintColumn->addStretch(1);
    auto* globe = new QLabel(m_hint);
    globe->setPixmap(icons::pixmap(QStringLiteral("globe"), 27, m_ink.muted, devicePixelRatioF()));
    globe->setAlignment(Qt::AlignCenter);
    hintColumn->addWidget(globe);
    auto* hintText = new QLabel(QStringLiteral("输入地址，或在对话里让 Tamsel 打开网页。"), m_hint);
    hintText->setFont(font);
    hintText->setAlignment(Qt::AlignCenter);
    hintText->setStyleSheet(QStringLiteral("color:%1;").arg(m_ink.muted.name()));
    hintColumn->addWidget(hintText);
    hintColumn->addStretch(1);
    stack->addWidget(m_hint);
    stack->addWidget(m_surface);
    column->addWidget(area, 1);

    // This update() is the pane's own and hides QWidget::update(). Within this class a plain
    // update() refreshes the widgets from the browser and is not a request to repaint.
    connect(&m_browser, &Browser::changed, this, &BrowserPane::update);
    // Field and remembered text start out equal, so the first update() has no address to write.
    m_address->setText(m_browser.addressText());
    m_shownAddressText = m_browser.addressText();
    update();
}

// Throws away the whole row and builds it again from the browser's tabs, so a chip never has to be
// matched to a changed tab. Nothing kept elsewhere may point to a chip or to the plus button.
void BrowserPane::rebuildTabs()
{
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately;
    // the stretch has no widget. Hiding and detaching clear the old chip from the strip at once,
    // while deleteLater() keeps the object alive until control returns to the event loop.
    while (QLayoutItem* item = m_tabLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    QFont font = this->font();
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    for (const Browser::Tab& tab : m_browser.tabs()) {
        const bool isSelected = m_browser.selectedID() == tab.id;
        auto* chip = new QFrame(m_tabRow);
        chip->setObjectName(QStringLiteral("BrowserTab"));
        chip->setProperty("selected", isSelected);
        chip->setProperty("tabID", tab.id.toString(QUuid::WithoutBraces));
        chip->setStyleSheet(isSelected ? QStringLiteral("#BrowserTab{background:rgba(255,255,255,0.84);border-radius:7px;}")
                                       : QStringLiteral("#BrowserTab{background:transparent;}"));
        auto* layout = new QHBoxLayout(chip);
        layout->setContentsMargins(8, 5, 8, 5);
        layout->setSpacing(8);
        auto* title = new QToolButton(chip);
        title->setObjectName(QStringLiteral("BrowserTabTitle"));
        title->setAutoRaise(true);
        title->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        title->setIcon(icons::icon(QStringLiteral("doc"), 12, m_ink.text));
        title->setFont(font);
        // The text gets 168 - 18 = 150 pixels, which leaves 18 for the 12 pixel icon and the gap
        // beside it. The tool tip carries the full title.
        title->setText(metrics.elidedText(tab.title, Qt::ElideRight, chipTitleWidth - 18));
        title->setToolTip(plaintext::toolTip(tab.title));
        title->setMaximumWidth(chipTitleWidth);
        title->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;text-align:left;}"));
        // The handlers run long after this loop, so they capture a copy of the id and not the tab
        // reference.
        const QUuid id = tab.id;
        // Queued, so that the button finishes handling its click first: a change signalled by the
        // browser discards this very chip. The close and plus buttons are queued for the same
        // reason.
        connect(title, &QToolButton::clicked, this, [this, id] { m_browser.select(id); }, Qt::QueuedConnection);
        layout->addWidget(title);
        auto* close = plainButton(QStringLiteral("xmark"), 9, m_ink.muted, chip);
        close->setObjectName(QStringLiteral("BrowserTabClose"));
        close->setToolTip(QStringLiteral("关闭标签页"));
        close->setAccessibleName(QStringLiteral("关闭标签页"));
        connect(close, &QToolButton::clicked, this, [this, id] { m_browser.closeTab(id); }, Qt::QueuedConnection);
        layout->addWidget(close);
        m_tabLayout->addWidget(chip);
    }
    auto* plus = plainButton(QStringLiteral("plus"), 12, m_ink.text, m_tabRow);
    plus->setObjectName(QStringLiteral("BrowserNewTab"));
    plus->setToolTip(QStringLiteral("新标签页"));
    plus->setAccessibleName(QStringLiteral("新标签页"));
    plus->setContentsMargins(5, 5, 5, 5);
    connect(plus, &QToolButton::clicked, this, [this] { m_browser.addTab(); }, Qt::QueuedConnection);
    m_tabLayout->addWidget(plus);
    // Has to come last, after the plus button, to take up the space left over.
    m_tabLayout->addStretch(1);
}

void BrowserPane::update()
{
    rebuildTabs();
    // Compares with the text last shown, not with the field. If the user is halfway through typing
    // when only the loading state changes, the browser's text is still the remembered one and the
    // typing stays. Once the browser's text differs, it replaces whatever was typed.
    if (m_browser.addressText() != m_shownAddressText) {
        m_shownAddressText = m_browser.addressText();
        m_address->setText(m_shownAddressText);
    }
    const std::optional<QUrl>& url = m_browser.url();
    // The lock stands for the https scheme alone; any other scheme, or no address, shows the
    // globe.
    const bool lock = url && url->scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    const QString symbol = lock ? QStringLiteral("lock.fill") : QStringLiteral("globe");
    m_scheme->setProperty("symbol", symbol);
    m_scheme->setPixmap(icons::pixmap(symbol, 13, m_ink.muted, devicePixelRatioF()));
    m_outside->setEnabled(m_browser.externalPageURL().has_value());
    m_issue->setText(m_browser.issue());
    m_issue->setVisible(!m_browser.issue().isEmpty());
    m_progress->setVisible(m_browser.loading());

    const Browser::Tab* tab = m_browser.selected();
    // Visibility is set before attach(), because the surface takes back a lent view of the same
    // tab only while it is visible.
    m_surface->setVisible(tab != nullptr);
    // Asking for the view makes a deferred page's engine on first use. No tab, no page or no web
    // module gives null, which empties the surface.
    m_surface->attach(tab && tab->page ? DeferredBrowserPage::viewOf(*tab->page) : nullptr);
    // Without a tab both hint and surface are hidden. A tab without an address shows the hint, but
    // gives way to the surface as soon as loading starts, even before there is an address.
    const bool hint = tab && !url && !m_browser.loading();
    m_hint->setVisible(hint);
    if (hint)
        m_hint->raise();
    else
        m_surface->raise();
}

/*
 * Paints the skin's background beneath the DesktopView and keeps the skin's decorations in place:
 * a card and a sticker in the chat sidebar, a stamp and a sticker at the composer, an ornament in
 * the chat column. refresh() runs on each stateChanged; it reads the skin and its changes first,
 * then looks up the host widgets and drops the decorations of a host that was replaced. Between
 * refreshes eventFilter() watches the hosts and calls the placing method that fits. The placing
 * methods rely on m_skin and m_changes being current.
 */
#include "ui/window/SkinWindowDecor.h"

#include "platform/DesktopAccessibility.h"
#include "store/Workspace.h"
#include "ui/chat/ChatTranscript.h"
#include "ui/composer/ComposerCard.h"
#include "ui/skins/ComposerSkinStamp.h"
#include "ui/skins/SkinArtwork.h"
#include "ui/skins/SkinScenery.h"
#include "ui/skins/SkinStickers.h"
#include "ui/skins/ThemedSidebarChart.h"
#include "ui/chat/WelcomeView.h"
#include "ui/window/ChatColumn.h"
#include "ui/window/ChatSidebar.h"
#include "ui/window/DesktopView.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QTimer>

namespace {

// The chat ornament's size, and its top within the transcript's head room.
constexpr int ornamentWidth = 76;
constexpr int ornamentHeight = 55;
constexpr int ornamentTop = 12;
// Over the welcome screen it stands centred above the title, raised by this.
constexpr int welcomeRaise = 59;

// The plain skin's fill of the whole view, when it is opaque.
std::optional<QColor> opaquePlainFill(const AppSkin& skin)
{
    // refresh() and the paint filter share this test, so the view is marked opaque by the same
    // rule that decides whether one solid fill covers it. A fill with alpha 254 already counts as
    // see-through and gives no value.
    if (!skin.isPlain())
        return std::nullopt;
    const QColor fill = SkinPalette::color(skin.sidebar());
    return fill.alpha() == 255 ? std::optional<QColor>(fill) : std::nullopt;
}

// The composer's sticker, drawn in a square of its own.
class ComposerStickerView : public QWidget {
public:
    explicit ComposerStickerView(QWidget* parent) : QWidget(parent)
    {
        // The sticker can lie over the composer, so mouse events have to pass through to what is
        // beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    // Set by placeComposerMarks(), which asks for the repaint itself.
    QString name;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        customskinsticker::paint(painter, QRectF(rect()), name);
    }
};

// Draws the ornament's SVG centred in a fixed 76 x 55 frame, and nothing when there is no picture.
class OrnamentView : public QWidget {
public:
    explicit OrnamentView(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("ChatOrnament"));
        setFixedSize(ornamentWidth, ornamentHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (QSvgRenderer* picture = skinimages::chatOrnament()) {
            // Scaled to fit the frame, keeping its proportions.
            QSizeF size = picture->viewBoxF().size();
            // A picture without a usable view box has no proportions to keep, so it fills the
            // frame.
            if (size.isEmpty())
                size = QSizeF(rect().size());
            size.scale(QSizeF(rect().size()), Qt::KeepAspectRatio);
            // A square view box scales to 55 x 55 and starts at x = (76 - 55) / 2 = 10.5.
            const QRectF frame(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            picture->render(&painter, frame);
        }
    }
};

// Keeps its own copy of the skin and has no way to change it, so placeSidebarCard() makes a new
// card when the skin's id changes.
class CardView : public QWidget {
public:
    CardView(const AppSkin& skin, QWidget* parent) : QWidget(parent), m_skin(skin)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        SkinArtwork::paint(painter, QRectF(rect()), m_skin, false);
    }

private:
    AppSkin m_skin;
};

}  // namespace

SkinWindowDecor::SkinWindowDecor(DesktopView& view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("SkinWindowDecor"));
    // Filtering the view's events is what lets this object paint beneath the view's own drawing.
    view.installEventFilter(this);
    connect(&view, &DesktopView::stateChanged, this, &SkinWindowDecor::refresh);
    refresh();
}

void SkinWindowDecor::refresh()
{
    m_skin = m_view.skin();
    const auto& map = m_view.workspace().history().skinChanges;
    // A history without changes, or without an entry for this skin, gives empty changes: no
    // stickers and no opacity of its own.
    m_changes = map ? map->value(m_skin.id()) : SkinChanges{};
    // A plain skin's opaque fill covers the whole view: the toolkit's background fill under it is left out.
    m_view.setAttribute(Qt::WA_OpaquePaintEvent, opaquePlainFill(m_skin).has_value());

    auto* sidebar = m_view.findChild<ChatSidebar*>();
    // A different pointer means the sidebar was replaced. Its decorations go, and the filter is
    // installed once on the new one; the card is made again by placeSidebarCard(), which finds
    // none.
    if (sidebar != m_sidebar) {
        delete m_sticker;
        delete m_card;
        m_sidebar = sidebar;
        if (m_sidebar) {
            m_sticker = new SidebarSkinSticker(m_sidebar);
            m_sidebar->installEventFilter(this);
        }
    }
    if (m_sticker)
        m_sticker->setSticker(m_changes.sidebar, m_changes.sidebarOffset.value_or(StickerOffset{}));
    placeSidebarCard();

    auto* composer = m_view.findChild<ComposerCard*>();
    if (composer != m_composer) {
        delete m_stamp;
        delete m_composerSticker;
        m_composer = composer;
        if (m_composer && m_composer->parentWidget()) {
            m_composer->installEventFilter(this);
            // Both marks are siblings of the composer rather than children, because a child would
            // be clipped at the card's edge and the stamp reaches above it.
            m_stamp = new ComposerSkinStamp(m_composer->parentWidget());
            m_composerSticker = new ComposerStickerView(m_composer->parentWidget());
        }
    }
    placeComposerMarks();

    auto* chat = m_view.findChild<ChatColumn*>();
    if (chat != m_chat) {
        delete m_ornament;
        m_chat = chat;
        if (m_chat)
            m_chat->installEventFilter(this);
    }
    placeOrnament();
    // The background depends on the skin as well, so the whole view is repainted.
    m_view.update();
}

void SkinWindowDecor::placeSidebarCard()
{
    if (!m_sidebar)
        return;
    const bool themed = m_skin.kind() == AppSkin::Kind::themed;
    const bool generated = m_skin.kind() == AppSkin::Kind::generated;
    // A new id or a lost card leads to a new one. Skins that are neither themed nor generated end
    // up without a card and leave at the test below.
    if (m_cardSkin != m_skin.id() || !m_card) {
        delete m_card;
        m_cardSkin = m_skin.id();
        if (themed)
            m_card = new ThemedSidebarChart(m_sidebar);
        else if (generated)
            m_card = new CardView(m_skin, m_sidebar);
        if (m_card)
            m_card->setObjectName(QStringLiteral("SidebarSkinCard"));
    }
    if (!m_card)
        return;
    // Above the account foot when the sidebar has one. A new foot is laid out
    // and shown after this runs, so its own moves and shows place the card again.
    auto* foot = m_sidebar->findChild<QWidget*>(QStringLiteral("SidebarAccountFoot"));
    if (foot != m_foot) {
        m_foot = foot;
        if (foot)
            foot->installEventFilter(this);
    }
    // With a foot whose top is at 700 in a sidebar 260 wide, a generated card gets x 10, y 620,
    // width 240 and height 70, which leaves 10 pixels above the foot. Without a visible foot the
    // sidebar's height takes the place of 700.
    int bottom = m_sidebar->height();
    if (foot && foot->isVisible())
        bottom = foot->geometry().top();
    const int width = m_sidebar->width() - 20;
    // A sidebar narrower than 140 pixels leaves less than 120 for the card, which is then hidden.
    m_card->setVisible(width >= 120);
    // The themed chart ends at the same bottom edge but is enlarged by its margins at the top and
    // the right.
    if (themed)
        m_card->setGeometry(10, bottom - 10 - 70 - ThemedSidebarChart::topMargin, width + ThemedSidebarChart::rightMargin,
                            70 + ThemedSidebarChart::topMargin);
    else
        m_card->setGeometry(10, bottom - 10 - 70, width, 70);
    // The order matters: the card goes above the sidebar's other children, then the sticker above
    // the card.
    m_card->raise();
    if (m_sticker)
        m_sticker->raise();
}

void SkinWindowDecor::placeComposerMarks()
{
    if (!m_composer || !m_stamp || !m_composerSticker)
        return;
    const QRect card = m_composer->geometry();
    // As siblings, the marks do not vanish when the composer alone is hidden, so its visibility is
    // carried over to them by hand.
    const bool visible = m_composer->isVisible();
    auto* stamp = static_cast<ComposerSkinStamp*>(m_stamp.data());
    stamp->setSkin(m_skin);
    const bool showStamp = visible && ComposerSkinStamp::shown(m_skin, m_changes.composer.has_value());
    stamp->setVisible(showStamp);
    if (showStamp) {
        // 17 points in from the trailing edge and 11 up, measured on the 31-point tile.
        const QPoint centre(card.right() - 17 - 15, card.top() - 11 + 15);
        // With the card's right() at 600 and top() at 400 the centre is (568, 404), and a stamp 41
        // pixels square moves to (548, 384). Taking off half the widget's own size keeps it
        // centred on that point at other sizes too.
        stamp->move(centre - QPoint(stamp->width() / 2, stamp->height() / 2));
        stamp->raise();
    }
    auto* sticker = static_cast<ComposerStickerView*>(m_composerSticker.data());
    const bool showSticker = visible && m_changes.composer.has_value();
    sticker->setVisible(showSticker);
    if (showSticker) {
        // Reading the optional is valid here because showSticker includes the test for a value.
        sticker->name = *m_changes.composer;
        sticker->setGeometry(composerskinsticker::frame(QRectF(card), m_changes.composerOffset).toRect());
        sticker->raise();
        // The name is a plain field, so a new name within an unchanged frame would not repaint by
        // itself.
        sticker->update();
    }
}

// Finds the ornament's host, either the content of the transcript or the column itself when the
// welcome screen shows, and moves the ornament there. On the way it installs filters on a new
// transcript's content, welcome screen and title block, so their later changes lead back here.
void SkinWindowDecor::placeOrnament()
{
    if (!m_chat)
        return;
    ChatTranscript* transcript = m_chat->transcript();
    // Done before the visibility test, so a transcript that arrives in a hidden column is watched
    // already.
    if (transcript != m_ornamentTranscript) {
        m_ornamentTranscript = transcript;
        if (transcript)
            transcript->content()->installEventFilter(this);
    }
    // A hidden column (also one being taken down) keeps what it has.
    if (!m_chat->isVisible()) {
        if (m_ornament)
            m_ornament->hide();
        return;
    }
    // The ornament needs a themed skin, a picture and a column at least 370 pixels high; at 369 it
    // is left out.
    const bool shown = m_skin.kind() == AppSkin::Kind::themed && skinimages::chatOrnament() && m_chat->height() >= 370;
    // Over a transcript the ornament takes room of its own above the first
    // row, so no reply runs under it.
    if (transcript)
        transcript->setHeadRoom(shown ? ornamentTop + ornamentHeight : 0);
    // The head room is settled by now: 12 + 55 = 67 pixels with the ornament, 0 without, so hiding
    // it leaves no gap above the first row.
    if (!shown) {
        if (m_ornament)
            m_ornament->hide();
        return;
    }
    // Without a transcript it stands over the welcome screen's title. A new
    // welcome screen is shown after its column tells of it: its own show places the ornament.
    WelcomeView* welcome = transcript ? nullptr : m_chat->welcome();
    if (welcome != m_welcome) {
        m_welcome = welcome;
        if (welcome)
            welcome->installEventFilter(this);
    }
    QWidget* block = welcome && !welcome->isHidden() ? welcome->block() : nullptr;
    if (block != m_welcomeBlock) {
        m_welcomeBlock = block;
        if (block)
            block->installEventFilter(this);
    }
    // There is nothing to stand on yet. A later event from one of the watched widgets calls this
    // again.
    if (!transcript && !block) {
        if (m_ornament)
            m_ornament->hide();
        return;
    }
    QWidget* host = transcript ? transcript->content() : static_cast<QWidget*>(m_chat.data());
    // The ornament is positioned in its parent's coordinates, so moving between the column and a
    // transcript, or to another transcript, takes a new one.
    if (!m_ornament || m_ornament->parentWidget() != host) {
        delete m_ornament;
        m_ornament = new OrnamentView(host);
    }
    m_ornament->show();
    // In content 800 wide with a right inset of 24 the ornament stands at x = 800 - 24 - 76 = 700,
    // flush with the right edge of the rows.
    if (transcript)
        m_ornament->move(host->width() - transcript->rowsRightInset() - ornamentWidth, ornamentTop);
    else {
        // Both points are mapped into the column, the ornament's parent here. With the title at y
        // 300 the ornament's top is 241 and its bottom 296, 4 pixels above the title.
        const QPoint title = welcome->title()->mapTo(m_chat.data(), QPoint(0, 0));
        const QPoint stack = block->mapTo(m_chat.data(), QPoint(0, 0));
        m_ornament->move(stack.x() + (block->width() - ornamentWidth) / 2, title.y() - welcomeRaise);
    }
    m_ornament->raise();
}

void SkinWindowDecor::placeOrnamentSoon()
{
    // A new transcript tells its column while it is still being built.
    if (m_ornamentPending)
        return;
    // Several children added in one turn of the event loop share a single placement.
    m_ornamentPending = true;
    QTimer::singleShot(0, this, [this] {
        // Lowered before placing, because a new ornament in the column is itself an added child
        // and queues one more run. That run finds the ornament with the right parent and makes
        // nothing, so the chain ends.
        m_ornamentPending = false;
        placeOrnament();
    });
}

bool SkinWindowDecor::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == &m_view && type == QEvent::Paint) {
        // A plain skin's opaque fill is drawn as it is: a copy of it would cost more.
        if (const std::optional<QColor> fill = opaquePlainFill(m_skin)) {
            // The copy is not needed for a solid fill. Its key is cleared with it, so a later skin
            // with scenery draws the background afresh.
            m_background = QPixmap();
            m_backgroundKey.clear();
            QPainter painter(&m_view);
            painter.fillRect(m_view.rect(), *fill);
            return false;
        }
        // The background is drawn once per size, skin and opacity; repaints copy it.
        const bool reduced = desktopaccessibility::reduceTransparency();
        const qreal ratio = m_view.devicePixelRatioF();
        // An unset opacity enters the key as -1, which keeps it apart from a stored 0. The
        // transparency setting is read at each paint, so a change to it takes effect with the next
        // one.
        const QString key = m_skin.id() + QLatin1Char('|') + QString::number(m_changes.wallpaperOpacity.value_or(-1))
            + QLatin1Char('|') + QString::number(reduced) + QLatin1Char('|') + QString::number(m_view.width())
            + QLatin1Char('x') + QString::number(m_view.height()) + QLatin1Char('@') + QString::number(ratio);
        if (key != m_backgroundKey) {
            // At ratio 1.5 a view of 1000 x 800 gets 1500 x 1200 pixels, while painting goes on in
            // the view's own coordinates.
            m_background = QPixmap((QSizeF(m_view.size()) * ratio).toSize());
            m_background.setDevicePixelRatio(ratio);
            m_background.fill(Qt::transparent);
            QPainter cache(&m_background);
            skinscenery::paintBackground(cache, QRectF(m_view.rect()), m_skin, m_changes.wallpaperOpacity, reduced);
            m_backgroundKey = key;
        }
        QPainter painter(&m_view);
        painter.drawPixmap(0, 0, m_background);
        // Returning false lets the view's own paint event follow and draw on top of the
        // background.
        return false;
    }
    // The decorations are not watched themselves, so moving or showing them does not lead back
    // here.
    if (type == QEvent::Resize || type == QEvent::Move || type == QEvent::Show || type == QEvent::Hide) {
        if (watched == m_sidebar || (watched == m_foot && m_foot))
            placeSidebarCard();
        else if (watched == m_composer)
            placeComposerMarks();
        else if (watched == m_chat || (m_ornamentTranscript && watched == m_ornamentTranscript->content())
                 || (m_welcomeBlock && watched == m_welcomeBlock) || (m_welcome && watched == m_welcome))
            placeOrnament();
    }
    if (type == QEvent::ChildAdded && watched == m_chat)
        placeOrnamentSoon();
    return QObject::eventFilter(watched, event);
}

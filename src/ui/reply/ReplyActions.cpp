/*
 * Builds the controls under a reply and fades them in and out with the pointer. The constructor
 * makes the widgets once; after that refresh() sets the copy, like and speak buttons from the
 * message, the copy feedback and the speech object, while fillMenu() and showTime() run again when
 * the model or the time has changed. Clicks go out to the copy feedback, a callback or the speech
 * object, and the look follows at the next refresh(). The hover wrapper joins pointer and screen
 * reader state in apply(), which changes opacity and mouse handling, not layout.
 */
#include "ui/reply/ReplyActions.h"

#include "trace/InlineThinkParser.h"
#include "ui/reply/ReplyElicitationParser.h"
#include "ui/reply/ReplyTimeFormat.h"
#include "ui/kit/Icons.h"
#include "ui/kit/ButtonText.h"
#include "ui/kit/ScreenReaderWatch.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QToolButton>

QString ReplyActions::copiedText(const Message& message)
{
    // The user's own words are copied unchanged, even where they look like tags.
    if (message.fromUser)
        return message.text;
    // Reasoning is split off first, so parse() is given just the answer part.
    return ReplyElicitationParser::parse(InlineThinkParser::split(message.text).answer, false).cleanBody;
}

namespace {

// The bar's one grey for every icon and text.
const QColor barGrey(138, 138, 138);

// Draws the bundled icon of a symbol; the name stays on the button as "symbol".
void showSymbol(QToolButton* button, const QString& symbol)
{
    button->setIcon(icons::icon(symbol, 14, barGrey));
    button->setIconSize(QSize(14, 14));
    button->setProperty("symbol", symbol);
}

QToolButton* iconButton(const QString& symbol, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(20, 20);
    button->setCursor(Qt::PointingHandCursor);
    // An empty symbol leaves the button blank until refresh(), which picks the icon by state.
    if (!symbol.isEmpty())
        showSymbol(button, symbol);
    return button;
}

}  // namespace

// The like callback lives in its click handler, while fork and export are members because
// fillMenu() makes new actions that read them. The speech object may be null; it is held as a
// plain pointer, so it must outlive the calls made through it.
ReplyActions::ReplyActions(Message message, ReplySpeech* speech, Action like, Action fork, Action exportConversation,
                           QWidget* parent)
    : QWidget(parent), m_message(std::move(message)), m_fork(std::move(fork)), m_export(std::move(exportConversation)),
      m_speech(speech), m_copied([this] { refresh(); })
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    setStyleSheet(QStringLiteral("QToolButton,QLabel{color:rgb(138,138,138);font-size:12.5px;border:none;background:transparent;}"));
    m_copy = iconButton(QString(), this);
    m_like = iconButton(QString(), this);
    m_speak = iconButton(QString(), this);
    m_more = iconButton(QStringLiteral("ellipsis"), this);
    m_more->setFixedSize(19, 20);
    m_more->setToolTip(QStringLiteral("更多回复操作"));
    m_more->setAccessibleName(QStringLiteral("更多回复操作"));
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator{image:none;width:0;}"));
    m_more->setMenu(new QMenu(m_more));
    // The menu must be set first, since fillMenu() fetches it back from the button.
    fillMenu();
    row->addWidget(m_copy);
    row->addWidget(m_like);
    row->addWidget(m_speak);
    row->addWidget(m_more);
    m_time = new QLabel(this);
    m_time->setStyleSheet(QStringLiteral("font-size:10.5px;padding-left:2px;"));
    row->addWidget(m_time);
    showTime();
    row->addStretch(1);
    // The text is worked out at the click, so it comes from the latest message given to
    // setMessage().
    connect(m_copy, &QToolButton::clicked, this, [this] { m_copied.copy(copiedText(m_message)); });
    connect(m_like, &QToolButton::clicked, this, [like] { if (like) like(); });
    connect(m_speak, &QToolButton::clicked, this, [this] {
        if (m_speech)
            m_speech->toggle(m_message);
    });
    if (m_speech)
        connect(m_speech, &ReplySpeech::activeIDChanged, this, &ReplyActions::refresh);
    refresh();
}

void ReplyActions::setMessage(const Message& message)
{
    if (message == m_message)
        return;
    // Both comparisons need the old message, so they come before it is overwritten.
    const bool model = message.model != m_message.model;
    const bool time = message.createdAt != m_message.createdAt;
    m_message = message;
    if (model)
        fillMenu();
    if (time)
        showTime();
    refresh();
}

void ReplyActions::fillMenu()
{
    QMenu* menu = m_more->menu();
    // Clearing first keeps a refill from adding the entries twice.
    menu->clear();
    menu->addAction(QStringLiteral("创建对话分支"), this, [this] { if (m_fork) m_fork(); });
    menu->addAction(QStringLiteral("导出对话…"), this, [this] { if (m_export) m_export(); });
    if (m_message.model) {
        menu->addSeparator();
        menu->addAction(buttontext::menuEntry(*m_message.model, Qt::ElideMiddle))->setEnabled(false);
    }
}

void ReplyActions::showTime()
{
    // A reply without a creation time has no label, and no room is kept for one.
    if (m_message.createdAt)
        m_time->setText(ReplyTimeFormat::hourMinute(m_message.createdAt->toDateTime()));
    m_time->setVisible(m_message.createdAt.has_value());
}

void ReplyActions::refresh()
{
    auto setSymbol = [](QToolButton* b, const QString& symbol, const QString& label) {
        showSymbol(b, symbol);
        b->setToolTip(label);
        b->setAccessibleName(label);
    };
    if (m_copied.copied())
        setSymbol(m_copy, QStringLiteral("checkmark"), QStringLiteral("已复制"));
    else
        setSymbol(m_copy, QStringLiteral("square.on.square"), QStringLiteral("复制回复"));
    if (m_message.liked == true)
        setSymbol(m_like, QStringLiteral("hand.thumbsup.fill"), QStringLiteral("取消赞"));
    else
        setSymbol(m_like, QStringLiteral("hand.thumbsup"), QStringLiteral("赞"));
    // When speech moves to another reply the ids differ, and the signal then brings this button
    // back to the speaker.
    if (m_speech && m_speech->activeID() == m_message.id)
        setSymbol(m_speak, QStringLiteral("stop.circle"), QStringLiteral("停止朗读"));
    else
        setSymbol(m_speak, QStringLiteral("speaker.wave.1"), QStringLiteral("朗读回复"));
}

HoverReply::HoverReply(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    // The signal reports later changes, so the present state is read once here.
    m_screenReader = ScreenReaderWatch::running();
    connect(&ScreenReaderWatch::shared(), &ScreenReaderWatch::runningChanged, this, &HoverReply::setScreenReader);
}

void HoverReply::setBar(QWidget* bar)
{
    if (bar == m_bar)
        return;
    m_bar = bar;
    if (m_bar)
        m_bar->setGraphicsEffect(new QGraphicsOpacityEffect(m_bar));
    // apply() needs the effect installed above, and gives a new bar the right state at once.
    apply();
}

void HoverReply::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    apply();
}

void HoverReply::setScreenReader(bool running)
{
    m_screenReader = running;
    apply();
}

void HoverReply::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void HoverReply::leaveEvent(QEvent* event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void HoverReply::apply()
{
    if (!m_bar)
        return;
    const bool visible = barVisible();
    // The cast relies on setBar() having installed this effect; a different effect set on the bar
    // would break it.
    static_cast<QGraphicsOpacityEffect*>(m_bar->graphicsEffect())->setOpacity(visible ? 1.0 : 0.0);
    // A bar at opacity 0 would still take clicks, so the mouse is let through as well.
    m_bar->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
}

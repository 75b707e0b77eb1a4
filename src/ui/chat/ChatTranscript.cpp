#include "ui/chat/ChatTranscript.h"

#include "store/ComposerContext.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "ui/chat/AssistantReplyRow.h"
#include "ui/composer/ChatActions.h"
#include "ui/chat/ChatColumnLayout.h"
#include "ui/chat/ChatLayout.h"
#include "ui/chat/RunProgressBlock.h"
#include "ui/composer/UserMessageBubble.h"
#include "ui/reply/SteadyScrollBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

bool onlyWidthDiffers(const ChatRowInputs& drawn, ChatRowInputs next)
{
    next.width = drawn.width;
    return next == drawn;
}

// Rows built from the end before the first paint: enough to cover the visible
// height by the estimates below, which are rather low than high. Right after
// the paint, more of them until this much building work or this many rows are
// done. The rows above are built when the view comes near them.
constexpr qsizetype eagerWorkBudget = 6000;
constexpr qsizetype eagerRowBudget = 40;

// A gap stays well below the largest height a widget may take.
constexpr qint64 gapHeightLimit = 4'000'000;

// The work of building a row, in characters of text: its text, and for a
// reply the trace of a finished run, the changed-files card that may end a
// turn and its delivered files, each about as costly as a page of text.
qsizetype buildWork(const ChatRowInputs& inputs)
{
    constexpr qsizetype part = 1500;
    qsizetype work = inputs.message.text.size();
    if (inputs.message.fromUser)
        return work;
    if (inputs.turn && inputs.turn->finishedAt)
        work += part;
    if (inputs.isTurnEnd && inputs.turn && inputs.turn->operations && !inputs.turn->operations->isEmpty())
        work += part;
    return work + part * inputs.outputs.size();
}

// The width a paragraph takes on one line: wide (CJK) glyphs at the text's
// size, every other glyph at half of it. Rather low than high, so the rows
// built at once cover at least what the estimates say.
double paragraphWidth(QStringView paragraph)
{
    double width = 0;
    for (const QChar c : paragraph)
        width += c.unicode() >= 0x1100 ? 14.0 : 7.0;
    return width;
}

// A rough height for a row not built yet: its text wrapped at that width,
// plus the speaker and action bar of a reply.
int estimatedRowHeight(const ChatRowInputs& inputs)
{
    const double column = inputs.width > 1 ? inputs.width : 600;
    const double textWidth = std::max(112.0, inputs.message.fromUser ? chatlayout::bubbleWidth(column) - 28 : column);
    qint64 lines = 0;
    const QString text = inputs.message.text;
    for (const QStringView paragraph : QStringView(text).split(u'\n'))
        lines += std::max<qint64>(1, qint64(std::ceil(paragraphWidth(paragraph) / textWidth)));
    const int chrome = inputs.message.fromUser ? 24 : 56;
    return chrome + 22 * int(std::min<qint64>(lines, 4000));
}

}  // namespace

ChatTranscript::ChatTranscript(Workspace& workspace, const QUuid& conversation, ChatRowEnvironment environment,
                               QWidget* parent)
    : QScrollArea(parent), m_workspace(workspace), m_conversation(conversation), m_env(std::move(environment)),
      m_follow([this] { scrollToBottomNow(); })
{
    setObjectName(QStringLiteral("ChatTranscript"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A streaming reply changes the range every frame; the bar repaints only
    // where what it draws moved.
    setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, this));
    // A thin bar whose thumb is the one drawn part: the style's own groove is
    // darker than its thumb and reads as a thumb at the top.
    styleScrollBar();
    viewport()->setAutoFillBackground(false);
    // The window may lay a hairline over the transcript's first column. The
    // content scrolls by a copy of its pixels only where nothing lies over
    // it, so that column stays out of the viewport, filled like the content.
    setViewportMargins(edge, 0, 0, 0);
    m_edge = new QWidget(this);
    m_edge->setObjectName(QStringLiteral("ChatTranscriptEdge"));
    m_edge->setAutoFillBackground(true);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("ChatTranscriptContent"));
    // The content and its rows draw nothing of their own and are anchored at
    // the top: growing exposes only the new strip, so a streaming reply does
    // not repaint the whole transcript each frame.
    m_content->setAttribute(Qt::WA_StaticContents);
    auto* outer = new ChatColumnLayout(m_content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* rows = new QWidget(m_content);
    rows->setAttribute(Qt::WA_StaticContents);
    m_rows = new ChatColumnLayout(rows);
    m_rows->setAlignment(Qt::AlignTop);
    outer->addWidget(rows);
    outer->addStretch(1);
    m_anchor = new QWidget(m_content);
    m_anchor->setObjectName(QStringLiteral("chat-bottom"));
    m_anchor->setFixedHeight(1);
    outer->addWidget(m_anchor);
    setWidget(m_content);
    m_content->installEventFilter(this);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildRowsNearView(); });
    // The trace views preview a step's screenshot through the window's visual actions.
    m_env.ink.visualActivity = m_env.visualActivity;
    auto disclosure = m_env.disclosureChanged;
    m_env.disclosureChanged = [this, disclosure] {
        m_follow.disclosureChanged();
        if (disclosure)
            disclosure();
    };
}

ChatTranscript::~ChatTranscript()
{
    m_follow.removed();
}

void ChatTranscript::styleScrollBar()
{
    verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical{background:transparent;width:10px;margin:0;border:none;}"
                       "QScrollBar::handle:vertical{background:%1;border-radius:3px;min-height:32px;margin:2px;}"
                       "QScrollBar::handle:vertical:hover{background:%2;}"
                       "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;border:none;background:transparent;}"
                       "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}")
            .arg(ThinkingInk::rgba(m_env.ink.textAt(0.28)), ThinkingInk::rgba(m_env.ink.textAt(0.42))));
}

void ChatTranscript::setSkin(const SkinPalette& skin)
{
    if (skin.id == m_env.ink.look.skin.id)
        return;
    m_env.ink.look.skin = skin;
    styleScrollBar();
    // The run card is made again in the new colours.
    if (m_live) {
        m_live->hide();
        m_live->deleteLater();
        m_live = nullptr;
    }
}

template <typename Visit>
void ChatTranscript::forEachRowSpan(Visit visit) const
{
    const QWidget* gap = nullptr;
    int next = 0;
    for (qsizetype i = 0; i < m_order.size(); ++i) {
        const auto found = m_built.constFind(m_order[i]);
        if (found == m_built.cend())
            continue;
        const Row& row = *found;
        int y = 0;
        int height = 0;
        if (row.placeholder) {
            if (!row.gap)
                continue;
            if (row.gap != gap) {
                gap = row.gap;
                next = gap->mapTo(m_content, QPoint(0, 0)).y();
            }
            y = next;
            height = row.estimate;
            next += row.estimate + m_rows->spacing();
        } else {
            gap = nullptr;
            if (!row.widget || row.widget->isHidden())
                continue;
            y = row.widget->mapTo(m_content, QPoint(0, 0)).y();
            height = row.widget->height();
        }
        if (!visit(i, y, height, row))
            return;
    }
}

std::optional<ChatTranscript::ViewAnchor> ChatTranscript::viewAnchor() const
{
    const int top = verticalScrollBar()->value();
    std::optional<ViewAnchor> anchor;
    forEachRowSpan([&](qsizetype index, int y, int height, const Row&) {
        if (y + height <= top)
            return true;
        anchor = ViewAnchor{m_order[index], top - y};
        return false;
    });
    return anchor;
}

std::optional<int> ChatTranscript::rowTop(const QUuid& message) const
{
    std::optional<int> top;
    forEachRowSpan([&](qsizetype index, int y, int, const Row&) {
        if (m_order[index] != message)
            return true;
        top = y;
        return false;
    });
    return top;
}

void ChatTranscript::setRowContext(const ChatRowContext& context)
{
    m_context = context;
    const int group = m_workspace.history().conversation(m_conversation) &&
                              m_workspace.history().conversation(m_conversation)->groupMembers
                          ? 1
                          : 0;
    m_rows->setSpacing(chatlayout::rowSpacing(group));
    applyRowMargins();
}

void ChatTranscript::setHeadRoom(int height)
{
    if (height == m_headRoom)
        return;
    // A view scrolled into the chat moves with the room, so the rows in it stay put.
    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = bar->value() > 0 && atBottom();
    const bool scrolled = bar->value() > 0 && !atEnd && !m_follow.following() && !m_follow.scrollPending();
    const int delta = height - m_headRoom;
    m_headRoom = height;
    applyRowMargins();
    if (scrolled) {
        applyContentLayout();
        scrollItselfTo(bar->value() + delta);
    } else if (atEnd || m_follow.following() || m_follow.scrollPending()) {
        // A chat at its end, or following it, stays there.
        applyContentLayout();
        if (atEnd)
            scrollToBottomNow();
        m_follow.scrollToEnd();
    }
}

int ChatTranscript::rowsRightInset() const
{
    return int(chatlayout::sideMargin(width()));
}

void ChatTranscript::applyRowMargins()
{
    const int margin = int(chatlayout::sideMargin(width()));
    m_rows->setContentsMargins(margin - edge, 8 + m_headRoom, margin, 12);
}

QWidget* ChatTranscript::rowWidget(const QUuid& message) const
{
    const auto found = m_built.constFind(message);
    return found == m_built.cend() || found->placeholder ? nullptr : found->widget;
}

ChatTranscript::Row ChatTranscript::placeholderRow(const ChatRowInputs& inputs)
{
    Row row;
    row.inputs = inputs;
    row.placeholder = true;
    row.estimate = estimatedRowHeight(inputs);
    return row;
}

void ChatTranscript::layRows()
{
    const int spacing = m_rows->spacing();
    QList<QWidget*> sequence;
    QList<QWidget*> gaps;
    QList<QWidget*> made;
    qsizetype reused = 0;
    QWidget* gap = nullptr;
    qint64 gapHeight = 0;
    auto closeGap = [&] {
        if (gap)
            gap->setFixedHeight(int(gapHeight));
        gap = nullptr;
    };
    for (const QUuid& id : std::as_const(m_order)) {
        Row& row = m_built[id];
        if (!row.placeholder) {
            closeGap();
            row.gap = nullptr;
            sequence.append(row.widget);
            continue;
        }
        if (gap && gapHeight + spacing + row.estimate > gapHeightLimit)
            closeGap();
        if (gap) {
            gapHeight += spacing + row.estimate;
        } else {
            if (reused < m_gaps.size()) {
                gap = m_gaps[reused++];
            } else {
                gap = new QWidget;
                gap->setObjectName(QStringLiteral("ChatRowPlaceholder"));
                made.append(gap);
            }
            gaps.append(gap);
            sequence.append(gap);
            gapHeight = row.estimate;
        }
        row.gap = gap;
    }
    closeGap();
    for (qsizetype i = reused; i < m_gaps.size(); ++i) {
        m_rows->removeWidget(m_gaps[i]);
        m_gaps[i]->hide();
        m_gaps[i]->deleteLater();
    }
    m_gaps = gaps;
    for (qsizetype i = 0; i < sequence.size(); ++i) {
        QLayoutItem* item = m_rows->itemAt(int(i));
        if (item && item->widget() == sequence[i])
            continue;
        if (m_rows->indexOf(sequence[i]) >= 0)
            m_rows->removeWidget(sequence[i]);
        m_rows->insertWidget(int(i), sequence[i]);
    }
    for (QWidget* widget : std::as_const(made))
        widget->show();
}

ChatTranscript::EagerRows ChatTranscript::eagerFrom(const QList<ChatRowInputs>& inputs) const
{
    const int visible = std::max({viewport()->height(), height(), window()->height(), 400});
    qint64 covered = 0;
    qsizetype work = 0;
    EagerRows eager;
    bool coveredOnce = false;
    for (qsizetype i = inputs.size() - 1; i >= 0; --i) {
        covered += estimatedRowHeight(inputs[i]) + m_rows->spacing();
        work += buildWork(inputs[i]);
        const qsizetype rows = inputs.size() - i;
        if (!coveredOnce && covered >= qint64(visible)) {
            coveredOnce = true;
            eager.beforePaint = i;
        }
        if (coveredOnce && (work >= eagerWorkBudget || rows >= eagerRowBudget)) {
            eager.afterPaint = i;
            return eager;
        }
    }
    return eager;
}

bool ChatTranscript::chatRunning() const
{
    return m_workspace.sessions().shown().isCurrentChatRunning();
}

QWidget* ChatTranscript::buildRow(const ChatRowInputs& inputs)
{
    ++m_rowsBuilt;
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("ChatRow-") + inputs.message.id.toString(QUuid::WithoutBraces).toUpper());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    if (inputs.message.fromUser) {
        ChatActions* actions = m_env.actions;
        Workspace* workspace = m_env.workspace;
        const QUuid id = inputs.message.id;
        const QUuid chat = m_conversation;
        UserMessageBubble::Actions bubble{
            [actions, id](qint64 version) {
                if (actions && actions->selectMessageVersion)
                    actions->selectMessageVersion(id, version);
            },
            [workspace](const ChatImageReference& reference) {
                return workspace ? workspace->composer().imagePath(reference) : QString();
            },
            [actions, id, chat](const QString& text) {
                return actions && actions->resendEdited && actions->resendEdited(id, chat, text);
            }};
        layout->addStretch(1);
        layout->addWidget(new UserMessageBubble(inputs.message, chatlayout::bubbleWidth(inputs.width),
                                                inputs.versionCount, bubble, m_env.ink.look.skin, row));
        return row;
    }
    if (AssistantReplyRow::hidden(inputs)) {
        row->hide();
        return row;
    }
    layout->addWidget(new AssistantReplyRow(inputs, m_conversation, m_env, row));
    return row;
}

bool ChatTranscript::refit(const Row& drawn, const ChatRowInputs& next)
{
    // A reply in the same skin keeps its text view when only what is drawn around it changed.
    if (!drawn.widget || next.message.fromUser || drawn.inputs.message.fromUser || drawn.inputs.skin != next.skin)
        return false;
    auto* reply = drawn.widget->findChild<AssistantReplyRow*>(QString(), Qt::FindDirectChildrenOnly);
    return reply && reply->refit(next, m_conversation, m_env);
}

void ChatTranscript::refreshRows()
{
    const Conversation* conversation = m_workspace.history().conversation(m_conversation);
    if (!conversation)
        return;
    const QList<ChatRowInputs> inputs = fillChatRows(m_workspace.history(), *conversation, m_context);
    // When rows are rebuilt the view keeps its place: the bottom it follows,
    // or else its first row on screen.
    const bool placed = m_shownOnce && isVisible();
    const bool wasAtBottom = placed && atBottom();
    const std::optional<ViewAnchor> anchor = placed && !wasAtBottom ? viewAnchor() : std::nullopt;
    QList<QWidget*> rebuilt;
    bool refitted = false;
    QList<QUuid> order;
    order.reserve(inputs.size());
    QHash<QUuid, Row> built;
    const EagerRows eager = eagerFrom(inputs);
    for (qsizetype index = 0; index < inputs.size(); ++index) {
        const ChatRowInputs& row = inputs[index];
        const QUuid id = row.message.id;
        order.append(id);
        auto found = m_built.find(id);
        if (found != m_built.end() && found->placeholder) {
            // Not drawn yet: it takes the new inputs when it is built.
            if (!(found->inputs == row))
                found->estimate = estimatedRowHeight(row);
            found->inputs = row;
            built.insert(id, *found);
            m_built.erase(found);
            continue;
        }
        if (found != m_built.end() && found->inputs == row) {
            built.insert(id, *found);
            m_built.erase(found);
            continue;
        }
        if (found != m_built.end() && onlyWidthDiffers(found->inputs, row)) {
            // The column width reaches a row only through its bubble limit,
            // a direct child of a user's row.
            if (row.message.fromUser) {
                if (auto* bubble = found->widget->findChild<UserMessageBubble*>(QString(), Qt::FindDirectChildrenOnly))
                    bubble->setBubbleWidth(chatlayout::bubbleWidth(row.width));
            }
            found->inputs = row;
            built.insert(id, *found);
            m_built.erase(found);
            continue;
        }
        if (found != m_built.end() && refit(*found, row)) {
            refitted = true;
            found->inputs = row;
            built.insert(id, *found);
            m_built.erase(found);
            continue;
        }
        const bool replaced = found != m_built.end();
        if (replaced) {
            found->widget->hide();
            found->widget->deleteLater();
            m_built.erase(found);
        }
        if (index < eager.beforePaint && !AssistantReplyRow::hidden(row)) {
            built.insert(id, placeholderRow(row));
            if (index >= eager.afterPaint)
                m_afterPaint.insert(id);
        } else
            built.insert(id, Row{row, buildRow(row)});
        if (QWidget* widget = built.value(id).widget; replaced && widget)
            rebuilt.append(widget);
    }
    for (const Row& gone : std::as_const(m_built)) {
        if (!gone.widget)
            continue;
        gone.widget->hide();
        gone.widget->deleteLater();
    }
    m_built = std::move(built);
    m_order = order;
    layRows();
    if (placed && (!rebuilt.isEmpty() || refitted)) {
        // The new rows are shown and laid out now: until then the content
        // would shrink and the view fall back to the top.
        for (QWidget* widget : std::as_const(rebuilt))
            if (!widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
                widget->show();
        applyContentLayout();
        if (keepsToTheEnd(wasAtBottom))
            scrollToBottomNow();
        else if (const std::optional<int> top = anchor ? rowTop(anchor->message) : std::nullopt)
            scrollItselfTo(*top + anchor->offset);
    }

    const qsizetype messages = conversation->messages.size();
    if (m_messageCount >= 0 && messages != m_messageCount)
        m_follow.messagesChanged(!conversation->messages.isEmpty() && conversation->messages.last().fromUser);
    m_messageCount = messages;
    const qsizetype files = m_workspace.history().files.size();
    if (m_fileCount >= 0 && files != m_fileCount)
        m_follow.contentEvent();
    m_fileCount = files;
    refreshLive();
    if (m_shownOnce)
        QTimer::singleShot(0, this, [self = QPointer<ChatTranscript>(this)] {
            if (self)
                self->buildRowsNearView();
        });
}

void ChatTranscript::applyContentLayout()
{
    // The rows' own layout first, so that the resize below places them at once.
    m_rows->activate();
    m_content->layout()->activate();
    const int width = viewport()->width();
    m_content->resize(width, std::max(viewport()->height(), m_content->heightForWidth(width)));
}

void ChatTranscript::buildRowsNearView()
{
    if (m_buildingNearView || !isVisible() || m_gaps.isEmpty())
        return;
    QScrollBar* bar = verticalScrollBar();
    const int top = bar->value();
    const int visible = viewport()->height();
    const int reachTop = top - visible;
    const int reachBottom = top + 2 * visible;
    QList<qsizetype> near;
    qsizetype anchor = -1;
    int anchorOffset = 0;
    bool anchorIsPlaceholder = false;
    forEachRowSpan([&](qsizetype i, int y, int height, const Row& row) {
        const int bottom = y + height;
        // Anchor on a built row, which keeps its height; a placeholder only when none is visible.
        if (bottom > top && (anchor < 0 || (anchorIsPlaceholder && !row.placeholder && y < top + visible))) {
            anchor = i;
            anchorOffset = top - y;
            anchorIsPlaceholder = row.placeholder;
        }
        if (row.placeholder && ((bottom > reachTop && y < reachBottom) || m_afterPaint.contains(m_order[i])))
            near.append(i);
        // Rows lie in order: past the reach nothing further changes.
        return y < reachBottom;
    });
    m_afterPaint.clear();
    if (near.isEmpty())
        return;
    m_buildingNearView = true;
    const bool wasAtBottom = atBottom();
    QList<QWidget*> made;
    for (const qsizetype i : std::as_const(near)) {
        Row& row = m_built[m_order[i]];
        row.widget = buildRow(row.inputs);
        row.placeholder = false;
        row.gap = nullptr;
        made.append(row.widget);
    }
    layRows();
    // Shown now rather than on the next pass, so the layout below counts them.
    for (QWidget* widget : std::as_const(made))
        if (!widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
            widget->show();
    applyContentLayout();
    if (keepsToTheEnd(wasAtBottom)) {
        scrollToBottomNow();
    } else if (anchor >= 0) {
        // Keep the first visible row where it was on screen.
        if (const std::optional<int> y = rowTop(m_order[anchor]))
            scrollItselfTo(*y + anchorOffset);
    }
    m_buildingNearView = false;
    // Built rows may come out shorter than estimated and bring more into reach.
    QTimer::singleShot(0, this, [self = QPointer<ChatTranscript>(this)] {
        if (self)
            self->buildRowsNearView();
    });
}

void ChatTranscript::refreshLive()
{
    WorkspaceSessions& sessions = m_workspace.sessions();
    const bool showCard = sessions.shown().isCurrentChatRunning() && !sessions.shown().session().continuingID;
    if (showCard) {
        if (!m_live) {
            m_live = new RunProgressBlock(
                m_env.ink,
                [this](bool allowed, const QUuid& id) { m_workspace.sessions().shownForUser().resolve(allowed, id); },
                m_env.openInspector, m_env.disclosureChanged);
            m_live->setVisualActivity(m_env.visualActivity);
            m_rows->addWidget(m_live);
        }
        m_live->apply(LiveRunState::read(sessions, Timestamp::now(), m_workspace.history().rolePortraits));
    } else if (m_live) {
        m_live->hide();
        m_live->deleteLater();
        m_live = nullptr;
    }
    const std::optional<Approval> approval = sessions.shown().approval();
    const std::optional<QUuid> approvalID = approval ? std::optional<QUuid>(approval->id) : std::nullopt;
    const std::optional<QUuid> currentRun = sessions.shown().currentRun();
    if (approvalID != m_approvalID || currentRun != m_currentRun) {
        m_approvalID = approvalID;
        m_currentRun = currentRun;
        m_follow.contentEvent();
    }
}

bool ChatTranscript::atBottom() const
{
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void ChatTranscript::scrollToBottomNow()
{
    QScrollBar* bar = verticalScrollBar();
    const int maximum = std::max(0, m_content->height() - viewport()->height());
    const bool before = std::exchange(m_movingItself, true);
    if (bar->maximum() != maximum)
        bar->setRange(0, maximum);
    bar->setValue(maximum);
    m_movingItself = before;
}

void ChatTranscript::scrollItselfTo(int value)
{
    const bool before = std::exchange(m_movingItself, true);
    verticalScrollBar()->setValue(value);
    m_movingItself = before;
}

bool ChatTranscript::keepsToTheEnd(bool wasAtBottom) const
{
    // Following, the view is at the end or on its way there.
    return m_follow.following() && (wasAtBottom || m_follow.scrollPending());
}

void ChatTranscript::reportFrame()
{
    const QRect frame = m_content->geometry();
    m_follow.contentFrame(QRectF(frame), viewport()->height(), chatRunning(), m_movingItself);
}

bool ChatTranscript::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        reportFrame();
    if (watched == m_content && event->type() == QEvent::Paint && !m_afterPaint.isEmpty() && !m_afterPaintPosted) {
        m_afterPaintPosted = true;
        QTimer::singleShot(0, this, [self = QPointer<ChatTranscript>(this)] {
            if (!self)
                return;
            self->m_afterPaintPosted = false;
            self->buildRowsNearView();
        });
    }
    return QScrollArea::eventFilter(watched, event);
}

void ChatTranscript::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // Jump to the bottom once the rows have their first layout.
    QPointer<ChatTranscript> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->m_content->layout()->activate();
        self->m_content->resize(self->viewport()->width(),
                                std::max(self->viewport()->height(), self->m_content->heightForWidth(self->viewport()->width())));
        self->m_follow.shown();
        self->buildRowsNearView();
    });
}

void ChatTranscript::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    applyRowMargins();
    m_edge->setGeometry(0, 0, edge, height());
    if (m_shownOnce)
        QTimer::singleShot(0, this, [self = QPointer<ChatTranscript>(this)] {
            if (self)
                self->buildRowsNearView();
        });
}

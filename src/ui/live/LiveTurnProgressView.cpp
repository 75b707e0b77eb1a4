/*
 * Draws the live card of a running turn: a header with status and clock, a milestone strip, a body
 * of step and note rows, and the answer below. setInput stores a snapshot, derives the model, arms
 * the settle timer and ends in refresh, which folding and the timer also use. refresh reuses rows
 * by key from one pass to the next and rebuilds the body only when needed. A second timer updates
 * the clock each second without touching the rows. Both timers run on the shared Clock and capture
 * this, so they are cancelled on destruction.
 */
#include "ui/live/LiveTurnProgressView.h"
#include "ui/kit/PlainText.h"

#include "ui/studio/StudioMilestones.h"
#include "base/Clock.h"
#include "trace/ThinkingTimeFormat.h"
#include "ui/live/LiveCodeDisclosure.h"
#include "ui/live/ThinkingNoteRow.h"
#include "ui/live/ThinkingTimelineContainer.h"
#include "ui/reply/ResponseText.h"
#include "ui/reply/ReplyTextLayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

LiveTurnProgressView::LiveTurnProgressView(const ThinkingInk& ink, OpenInspectorFile open,
                                           std::function<void()> disclosureChanged, QWidget* parent)
    : QWidget(parent), m_ink(ink), m_open(std::move(open)), m_disclosureChanged(std::move(disclosureChanged))
{
    // Grows at the bottom while the answer streams; only the new strip is exposed.
    setAttribute(Qt::WA_StaticContents);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(10);
    // Widgets made here without a parent get one when their layout is attached or they are added
    // to a layout, and are then owned through this view.
    auto* card = new QWidget;
    m_card = new QVBoxLayout(card);
    m_card->setContentsMargins(0, 0, 0, 0);
    m_card->setSpacing(7);
    m_header = new QPushButton;
    m_header->setObjectName(QStringLiteral("LiveActivityButton"));
    m_header->setFlat(true);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setStyleSheet(QStringLiteral("QPushButton{border:none;}"));
    auto* h = new QHBoxLayout(m_header);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(6);
    m_mark = new QLabel(QStringLiteral("◌"));
    m_mark->setFixedWidth(12);
    m_mark->setStyleSheet(QStringLiteral("font-size:10px;color:%1;").arg(m_ink.muted().name()));
    m_status = plaintext::label(QString());
    m_status->setStyleSheet(QStringLiteral("font-size:12.5px;font-weight:500;color:%1;").arg(m_ink.text().name()));
    m_clock = new QLabel;
    m_clock->setStyleSheet((ReplyTextLayout::codeFamilyStyle() + QStringLiteral("font-size:11.5px;color:%1;"))
                               .arg(ThinkingInk::rgba(SkinPalette::withAlpha(m_ink.muted(), 0.72))));
    m_chevron = new QLabel;
    m_chevron->setStyleSheet(QStringLiteral("font-size:9px;color:%1;").arg(m_ink.muted().name()));
    h->addWidget(m_mark);
    h->addWidget(m_status);
    h->addWidget(m_clock);
    h->addWidget(m_chevron);
    h->addStretch(1);
    // The button does not size itself by the layout inside it, so the row's height is set as its
    // minimum.
    m_header->setMinimumHeight(h->sizeHint().height());
    connect(m_header, &QPushButton::clicked, this, [this] {
        // The callback runs before the fold state changes, so its receiver still finds the old
        // layout.
        if (m_disclosureChanged)
            m_disclosureChanged();
        setExpanded(!m_expanded);
    });
    m_card->addWidget(m_header);
    m_milestones = new StudioMilestones({}, m_ink.look.skin);
    m_card->addWidget(m_milestones);
    outer->addWidget(card);
    m_answer = new ResponseText(m_ink.look);
    m_answer->setObjectName(QStringLiteral("LiveAssistantText"));
    outer->addWidget(m_answer);
    // Starts the clock loop; each tick schedules the next one. The body does not exist yet: the
    // first refresh makes it.
    tick();
}

LiveTurnProgressView::~LiveTurnProgressView()
{
    if (m_settleTimer)
        Clock::current().cancel(m_settleTimer);
    if (m_tickTimer)
        Clock::current().cancel(m_tickTimer);
    // The chip may sit inside the body at this point. Deleting a child widget removes it from its
    // parent, so the base destructor does not delete it a second time.
    delete m_liveCode;
}

QString LiveTurnProgressView::clock(Timestamp start, std::optional<Timestamp> pausedAt, Timestamp now)
{
    // A pause freezes the clock at the pause time. Parts of a second are cut, so 12.9 s reads as
    // 12, and anything under one second, including a start time ahead of now, counts as 0.
    const Timestamp end = pausedAt.value_or(now);
    const double elapsed = end.secondsSince(start);
    return ThinkingTimeFormat::liveClock(elapsed < 1 ? 0 : qint64(std::trunc(elapsed)));
}

QString LiveTurnProgressView::statusText() const
{
    return m_status->text();
}

QString LiveTurnProgressView::clockText() const
{
    return m_clock->text();
}

void LiveTurnProgressView::tick()
{
    m_clock->setText(clock(m_input.startDate, m_input.pausedAt, Timestamp::now()));
    m_tickTimer = Clock::current().schedule(1000, [this] {
        // The handle is cleared once its timer has fired, so a nonzero value always stands for a
        // pending timer.
        m_tickTimer = 0;
        tick();
    });
}

void LiveTurnProgressView::setInput(const LiveTurnInput& input)
{
    m_input = input;
    // The model must exist before armSettle, which reads the short reply's token time from it and
    // may build it again; only then is the result drawn.
    m_model = LiveTurnProgressModel::make(m_input, m_settledToken);
    armSettle();
    refresh();
}

void LiveTurnProgressView::setExpanded(bool expanded)
{
    m_expanded = expanded;
    refresh();
}

// Keyed on the short reply's token time while not paused: a new key cancels
// the wait and starts it anew.
void LiveTurnProgressView::armSettle()
{
    const std::optional<Timestamp> key = m_input.pausedAt ? std::nullopt : m_model.shortReplyTokenAt;
    // The flag lets the first call go on even if the key already matches. Later calls with the
    // same key leave the running wait alone, so repeated frames do not keep pushing it back.
    if (m_settleArmed && key == m_settleKey)
        return;
    m_settleArmed = true;
    m_settleKey = key;
    if (m_settleTimer) {
        Clock::current().cancel(m_settleTimer);
        m_settleTimer = 0;
    }
    if (!key)
        return;
    // The wait counts from the token, not from this call: a token 0.25 s old leaves about 0.30 s.
    const double remaining = LiveTurnProgressModel::kSettleSeconds - Timestamp::now().secondsSince(*key);
    // When the wait ends, the model is made again from the newest input, not from the one that
    // armed the timer. The token is copied into the callback and becomes the settled one that make
    // compares with.
    auto settle = [this, token = *key] {
        m_settleTimer = 0;
        m_settledToken = token;
        m_model = LiveTurnProgressModel::make(m_input, m_settledToken);
        refresh();
    };
    // The rest time is already over, so the model is updated at once. No refresh is needed here,
    // since setInput calls it next.
    if (remaining <= 0) {
        m_settledToken = *key;
        m_model = LiveTurnProgressModel::make(m_input, m_settledToken);
        return;
    }
    // Rounding up keeps the timer from being set short of the limit: 299.2 ms becomes 300.
    m_settleTimer = Clock::current().schedule(qint64(std::ceil(remaining * 1000)), settle);
}

void LiveTurnProgressView::refresh()
{
    // The first time an answer is shown the card folds itself, once only. If the user opens it
    // afterwards, later frames leave it open.
    if (m_model.showsAnswer && !m_hasShownAnswer) {
        m_hasShownAnswer = true;
        m_expanded = false;
    }
    m_status->setText(m_model.statusLine);
    m_mark->setText(m_input.pausedAt ? QStringLiteral("❚❚") : QStringLiteral("◌"));
    m_chevron->setText(m_expanded ? QStringLiteral("⌄") : QStringLiteral("›"));
    // Set here as well as in tick, so a pause or a new start time shows without waiting for the
    // next second.
    m_clock->setText(clock(m_input.startDate, m_input.pausedAt, Timestamp::now()));
    // The strip is rebuilt only when its records changed.
    m_milestones->setInputs({m_input.completedRows, std::nullopt, std::nullopt});
    m_milestones->setVisible(!m_expanded && !m_milestones->phases().isEmpty());

    bool keepLiveCode = false;
    // Rows keep their identity across frames (a step by its operation, a
    // note by its place), so an unfolded output or an opened note stays so.
    QHash<QString, QWidget*> previous = std::move(m_keptRows);
    // A moved-from container has no promised content, so it is cleared before this pass fills it.
    m_keptRows.clear();
    QList<QWidget*> rows;
    // A row made or dropped this pass makes the body anew.
    bool remade = false;
    auto keep = [&](const QString& key, QWidget* row) {
        m_keptRows.insert(key, row);
        return row;
    };
    // The active, waiting and badge values are given to a row only when it is made, so they are
    // part of its key: when one changes, the lookup misses and a new row is built.
    auto step = [&](const QString& key, const ChatOperation& op, bool active, const std::optional<QString>& badge) {
        const bool waiting = active && m_input.awaitingApproval;
        const QString full = key + (active ? QStringLiteral("/active") : QString())
                             + (waiting ? QStringLiteral("/waiting") : QString()) + u'/' + badge.value_or(QString());
        // The old row is looked up but not yet taken out. If its operation differs, it stays in
        // previous and is deleted at the end, while a new row takes its key.
        auto* row = qobject_cast<ThinkingStepRow*>(previous.value(full));
        if (row && row->operation() == op) {
            previous.remove(full);
        } else {
            row = new ThinkingStepRow(op, active, waiting, badge, m_ink, m_open);
            remade = true;
        }
        return keep(full, row);
    };
    auto pendingRow = [&](const QString& name, std::optional<QString> badge) {
        return step(QStringLiteral("preparing/") + name,
                    ChatOperation::tool(name, std::nullopt, m_input.preparingTarget), true, badge);
    };
    auto note = [&](const QString& key, const QString& text, bool bounded, bool summary) {
        const QString full = key + (bounded ? QStringLiteral("/bounded") : QString())
                             + (summary ? QStringLiteral("/summary") : QString());
        // Unlike a step, a note is matched by key alone and gets its text in place, so streaming
        // text grows without a new row. Whatever remains in previous after all rows are built is
        // no longer shown.
        auto* row = qobject_cast<ThinkingNoteRow*>(previous.take(full));
        if (!row) {
            row = new ThinkingNoteRow(m_ink, bounded, summary, m_disclosureChanged);
            remade = true;
        }
        row->setText(text);
        return keep(full, row);
    };
    if (!m_expanded) {
        for (const auto& op : EngineeringSteps::recent(m_input.completedRows, m_input.currentOperation,
                                                       m_model.preparingEngineeringTool.has_value())) {
            // The current operation was mixed in with the completed ones by recent, so it is
            // recognised by its id.
            const bool active = m_input.currentOperation && m_input.currentOperation->id == op.id;
            rows.append(step(op.id.toString(), op, active, std::nullopt));
        }
        // The chip serves only code still being prepared; once an operation is running, its step
        // row represents it.
        if (!m_input.currentOperation && m_model.livePreview) {
            // The chip outlives the rebuilt body while it shows the same
            // file, so an unfolded preview stays open as the code streams.
            const OperationCodePreview& preview = *m_model.livePreview;
            if (m_liveCode && (m_liveCode->preview().fileName != preview.fileName
                               || m_liveCode->preview().filePath != preview.filePath)) {
                delete m_liveCode;
                m_liveCode = nullptr;
            }
            if (!m_liveCode) {
                m_liveCode = new LiveCodeDisclosure(preview, true, m_ink, m_open);
                remade = true;
            } else
                m_liveCode->setPreview(preview, true);
            rows.append(m_liveCode);
            keepLiveCode = true;
        } else if (m_model.preparingEngineeringTool) {
            rows.append(pendingRow(*m_model.preparingEngineeringTool, std::nullopt));
        }
    } else {
        // With nothing recorded yet, placeholder lines fill the timeline: the receipt, the
        // milestones and one line for the present activity.
        if (!m_model.hasTrace) {
            rows.append(note(QStringLiteral("received"), QStringLiteral("已接收请求与对话上下文"), false, false));
            for (qsizetype i = 0; i < m_input.milestones.size(); ++i)
                rows.append(note(QStringLiteral("milestone/%1").arg(i), m_input.milestones[i], false, false));
            const QString last = m_model.showsAnswer ? QStringLiteral("正在接收回复")
                                 : !m_input.fallbackActivity.isEmpty() ? m_input.fallbackActivity
                                                                       : m_model.statusLine;
            rows.append(note(QStringLiteral("activity"), last, false, false));
        }
        for (const auto& op : m_input.completedRows) {
            const QString id = op.id.toString();
            if (op.reasoning() && !op.reasoning()->trimmed().isEmpty())
                rows.append(note(QStringLiteral("reasoning/") + id, op.reasoning()->trimmed(), false, true));
            if (op.note() && !op.note()->trimmed().isEmpty())
                rows.append(note(QStringLiteral("note/") + id, op.note()->trimmed(), false, false));
            rows.append(step(id, op, false, std::nullopt));
        }
        const QString pending = LiveTurnProgressModel::pendingReasoning(m_model.reasoningText, m_input.completedRows);
        // Reasoning not yet taken by a step is bounded while nothing else is active and becomes a
        // summary once a tool runs or is being prepared. The two forms have different keys, so the
        // change makes a new row.
        if (!pending.isEmpty())
            rows.append(note(QStringLiteral("pending"), pending, !m_model.hasLiveActivity, m_model.hasLiveActivity));
        const auto* preparing = m_input.preparingProgress ? m_input.preparingProgress->as<ReplyProgress::Preparing>() : nullptr;
        if (m_input.currentOperation) {
            const ChatOperation& op = *m_input.currentOperation;
            const QString id = op.id.toString();
            if (op.reasoning() && !op.reasoning()->isEmpty())
                rows.append(note(QStringLiteral("reasoning/") + id, *op.reasoning(), false, true));
            if (op.note() && !op.note()->trimmed().isEmpty())
                rows.append(note(QStringLiteral("note/") + id, op.note()->trimmed(), false, false));
            rows.append(step(id, op, true, std::nullopt));
        } else {
            // Narration comes before the tool being prepared, since it leads up to it. With a
            // current operation it is left out, and that operation's own note is used.
            if (!m_model.narrationText.trimmed().isEmpty())
                rows.append(note(QStringLiteral("narration"), m_model.narrationText.trimmed(), false, false));
            // The transfer detail is the badge and so part of the row's key; each new value
            // replaces the row.
            if (preparing)
                rows.append(pendingRow(preparing->name, m_input.preparingProgress->transferDetail()));
        }
    }
    // The body is made anew only when its rows or its form change: showing a
    // new body lays out every container above it.
    if (!m_body || remade || !previous.isEmpty() || rows != m_bodyRows || m_expanded != m_bodyTimeline) {
        // What is kept or deleted below leaves the old body first.
        for (QWidget* row : std::as_const(rows))
            row->setParent(nullptr);
        // Deleting the old body deletes its children, so rows to be dropped are detached as well;
        // otherwise qDeleteAll below would delete them twice.
        for (QWidget* row : std::as_const(previous))
            row->setParent(nullptr);
        // The chip is detached even when it is not among the new rows, because it is deleted
        // separately further down.
        if (m_liveCode)
            m_liveCode->setParent(nullptr);
        delete m_body;
        m_body = new QWidget;
        auto* body = new QVBoxLayout(m_body);
        body->setContentsMargins(0, 0, 0, 0);
        body->setSpacing(7);
        ThinkingTimelineContainer* timeline = m_expanded ? new ThinkingTimelineContainer(m_ink) : nullptr;
        for (QWidget* row : std::as_const(rows)) {
            if (timeline)
                timeline->addRow(row);
            else
                body->addWidget(row);
            // Changing a widget's parent hides it, so reused rows have to be shown again
            // explicitly.
            row->show();
        }
        if (timeline)
            body->addWidget(timeline);
        // Kept for the comparison in the next pass, where a changed order or a missing chip also
        // leads to a new body.
        m_bodyRows = rows;
        m_bodyTimeline = m_expanded;
        m_card->addWidget(m_body);
    }
    // Once the chip is not part of the rows it is deleted, and its unfolded state goes with it; a
    // later preview starts folded.
    if (!keepLiveCode) {
        delete m_liveCode;
        m_liveCode = nullptr;
    }
    // This must follow the rebuild: leftover rows always trigger one, so by now they are detached
    // from the body.
    qDeleteAll(previous);
    m_answer->setVisible(m_model.showsAnswer);
    // A hidden answer keeps its old text, which is replaced the next time it is shown.
    if (m_model.showsAnswer)
        m_answer->setText(m_model.answerText, true);
}

QList<ThinkingStepRow*> LiveTurnProgressView::stepRows() const
{
    // The search goes through all levels, so it also finds rows inside the timeline. Before the
    // first refresh there is no body and the list is empty.
    return m_body ? m_body->findChildren<ThinkingStepRow*>() : QList<ThinkingStepRow*>{};
}

QList<ThinkingNoteRow*> LiveTurnProgressView::noteRows() const
{
    return m_body ? m_body->findChildren<ThinkingNoteRow*>() : QList<ThinkingNoteRow*>{};
}

/*
 * Draws the live run from successive LiveRunState snapshots. Each apply() passes the state on to
 * the speaker line, the progress card, the visual card and the approval area, in that order. A
 * snapshot equal to the last one is dropped, and the visual and approval steps also compare with
 * what they last showed, so widgets are rebuilt just when their content calls for it. The
 * permission store can refresh the approval area on its own, between snapshots.
 */
#include "ui/chat/RunProgressBlock.h"

#include "ui/desktop/DesktopPermissionNotice.h"
#include "ui/live/LiveTurnProgressView.h"
#include "ui/live/TraceVisualCard.h"
#include "ui/monitor/VisualActivityCard.h"
#include "ui/roles/RoleNameLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The speaker line takes layout index 0 and stays hidden until a state names a speaker; makeCard()
// relies on that position. No progress card exists before the first apply().
RunProgressBlock::RunProgressBlock(const ThinkingInk& ink, Resolve resolve,
                                   std::function<void(const OperationCodePreview&, std::optional<QUuid>)> openInspector,
                                   std::function<void()> disclosureChanged, QWidget* parent)
    : QWidget(parent), m_ink(ink), m_resolve(std::move(resolve)), m_openInspector(std::move(openInspector)),
      m_disclosureChanged(std::move(disclosureChanged))
{
    setObjectName(QStringLiteral("RunProgressBlock"));
    // Grows at the bottom while the reply streams; only the new strip is exposed.
    setAttribute(Qt::WA_StaticContents);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(11);
    m_speaker = new RoleNameLabel(QString(), std::nullopt, 22, this);
    m_speaker->setObjectName(QStringLiteral("RunSpeaker"));
    QFont font = m_speaker->text()->font();
    font.setBold(true);
    m_speaker->text()->setFont(font);
    m_speaker->hide();
    column->addWidget(m_speaker);
    m_permissions = &DesktopPermissionStore::shared();
    // A change in the store reuses the last approval, so a notice can come or go without a new
    // snapshot.
    connect(m_permissions, &DesktopPermissionStore::pendingChanged, this, [this] { applyApproval(m_shownApproval); });
}

void RunProgressBlock::setPermissionRequests(DesktopPermissionStore* requests)
{
    // The old store must be cut off first, or its signals would go on refreshing this block. With
    // a null store just approval cards are shown.
    if (m_permissions)
        disconnect(m_permissions, nullptr, this, nullptr);
    m_permissions = requests;
    if (m_permissions)
        connect(m_permissions, &DesktopPermissionStore::pendingChanged, this,
                [this] { applyApproval(m_shownApproval); });
    applyApproval(m_shownApproval);
}

void RunProgressBlock::makeCard()
{
    if (m_card)
        m_card->deleteLater();
    // The file opened from the card belongs to the run shown when it is opened.
    auto open = [this](const OperationCodePreview& preview) {
        if (m_openInspector)
            m_openInspector(preview, m_state.runID);
    };
    // Goes in at index 1, right below the speaker. An old card leaves the layout when its deferred
    // deletion runs, and until then it sits below the new one.
    m_card = new LiveTurnProgressView(m_ink, open, m_disclosureChanged, this);
    ++m_cardsMade;
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, m_card);
}

void RunProgressBlock::apply(const LiveRunState& state)
{
    // m_applied lets the first state through even when it equals the default-made m_state.
    if (m_applied && state == m_state)
        return;
    // Must be worked out before m_state is overwritten, or the run ids would be equal each time.
    const bool newRun = !m_applied || state.runID != m_state.runID;
    m_state = state;
    m_applied = true;
    if (state.speaker) {
        m_speaker->set(state.speaker->value(QStringLiteral("name")).toString(), state.speakerPortrait);
        m_speaker->show();
    } else {
        m_speaker->hide();
    }
    if (newRun || !m_card) {
        makeCard();
        // The visual card of the previous run goes too; left in place, it could pass for the same
        // row in applyVisual() and be reused.
        if (m_visual) {
            m_visual->deleteLater();
            m_visual = nullptr;
            m_shownVisual.reset();
        }
    }
    m_card->setInput(state.card);
    applyVisual(state.card);
    applyApproval(state.approval);
}

void RunProgressBlock::applyVisual(const LiveTurnInput& card)
{
    const std::optional<VisualActivitySummary> summary =
        VisualActivitySummary::make(card.completedRows, card.currentOperation, true);
    // An equal summary is enough to stop here just when the widget's presence agrees with it. If
    // make() gave no card for a summary, the next changed state tries again.
    if (summary == m_shownVisual && (m_visual != nullptr) == summary.has_value())
        return;
    // While both milestones stay the same, the existing card takes the new snapshot in place; when
    // either changes, a new card is made.
    const bool sameRow = m_visual && summary && m_shownVisual && summary->milestone == m_shownVisual->milestone
                         && summary->desktopMilestone == m_shownVisual->desktopMilestone;
    m_shownVisual = summary;
    if (sameRow) {
        m_visual->card()->setInput(summary->snapshot, true);
        return;
    }
    if (m_visual) {
        m_visual->deleteLater();
        m_visual = nullptr;
    }
    if (!summary)
        return;
    m_visual = TraceVisualCard::make(card.completedRows, card.currentOperation, true, m_visualActions, m_ink, this);
    // The index is looked up behind the progress card, which keeps the picture above the approval
    // area.
    if (m_visual)
        static_cast<QVBoxLayout*>(layout())->insertWidget(layout()->indexOf(m_card) + 1, m_visual);
}

void RunProgressBlock::applyApproval(const std::optional<Approval>& approval)
{
    // Requests are shown one at a time: the first in the list, then the next once the store's list
    // has moved on.
    const std::optional<DesktopPermissionStore::Pending> pending =
        m_permissions && !m_permissions->pending().isEmpty() ? std::optional(m_permissions->pending().first())
                                                              : std::nullopt;
    // Both sides are known to be set or unset alike before the ids are read. A request that keeps
    // its id keeps its notice, so its buttons are not replaced while the user reaches for them.
    if (m_shownOnce && approval == m_shownApproval && pending.has_value() == m_shownNotice.has_value()
        && (!pending || pending->id == m_shownNotice->id))
        return;
    m_shownOnce = true;
    m_shownApproval = approval;
    m_shownNotice = pending;
    // An approval card goes with the row that is its parent, while a permission notice has no row
    // and is deleted itself. The button pointers are cleared because they point into the deleted
    // widget.
    if (m_approval) {
        (m_approvalRow ? m_approvalRow : m_approval)->deleteLater();
        m_approval = m_approvalRow = nullptr;
        m_decline = m_accept = nullptr;
    }
    // A waiting permission request takes the place of the approval card.
    if (pending) {
        auto* notice = new DesktopPermissionNotice(m_ink.look.skin, *m_permissions, *pending, {}, this);
        m_decline = notice->declineButton();
        m_accept = notice->acceptButton();
        m_approval = notice;
        layout()->addWidget(notice);
        return;
    }
    if (!approval)
        return;
    const bool login = approval->loginHandoff;
    // Copied into the callbacks, so a click answers the approval this card was made for, even if
    // m_shownApproval has changed since.
    const QUuid id = approval->id;
    // The card sits in a row of its own: a layout asks a widget with a layout
    // for its height at the row's width, not at the narrower width its
    // maximum gives it, and the last wrapped lines of a long text were cut.
    m_approvalRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_approvalRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The first callback declines and the second accepts. A login handoff uses the same two
    // answers: "停止任务" resolves with false, "已完成，继续" with true.
    auto* card = new PermissionCard(
        m_ink.look.skin, [this, id] { if (m_resolve) m_resolve(false, id); },
        [this, id] { if (m_resolve) m_resolve(true, id); }, m_approvalRow);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(card, 1);
    row->addStretch(0);
    card->setObjectName(QStringLiteral("ApprovalCard"));
    card->setText({login ? QStringLiteral("等待网页登录") : QStringLiteral("等待你确认"), approval->action,
                   approval->target, login ? QStringLiteral("停止任务") : QStringLiteral("拒绝"),
                   login ? QStringLiteral("已完成，继续") : QStringLiteral("允许一次")});
    card->contextLabel()->setObjectName(QStringLiteral("ApprovalContext"));
    card->titleLabel()->setObjectName(QStringLiteral("ApprovalTitle"));
    m_decline = card->declineButton();
    m_decline->setObjectName(QStringLiteral("ApprovalDecline"));
    m_accept = card->acceptButton();
    m_accept->setObjectName(QStringLiteral("ApprovalAccept"));
    m_approval = card;
    layout()->addWidget(m_approvalRow);
}

#pragma once

#include "desktop/DesktopPermissionStore.h"
#include "monitor/VisualActivityActions.h"
#include "monitor/VisualActivitySummary.h"
#include "ui/chat/LiveRunInput.h"
#include "ui/reply/ThinkingInk.h"
#include "ui/live/ThinkingStepRow.h"

#include <QWidget>
#include <functional>

class LiveTurnProgressView;
class TraceVisualCard;
class QLabel;
class QPushButton;
class RoleNameLabel;

// The live run below the last message: the answering role, the progress
// card, the visual activity card of what the run has shown so far, and,
// while the run waits for the user, the approval card, or in its place the
// first pending desktop permission request. Updated in place on
// every frame; a new run starts a fresh card.
class RunProgressBlock : public QWidget {
    Q_OBJECT

public:
    using Resolve = std::function<void(bool allowed, const QUuid& approvalID)>;

    RunProgressBlock(const ThinkingInk& ink, Resolve resolve,
                     std::function<void(const OperationCodePreview&, std::optional<QUuid>)> openInspector,
                     std::function<void()> disclosureChanged, QWidget* parent = nullptr);

    void apply(const LiveRunState& state);
    LiveTurnProgressView* card() const { return m_card; }
    QWidget* approvalCard() const { return m_approval; }
    QPushButton* declineButton() const { return m_decline; }
    QPushButton* acceptButton() const { return m_accept; }
    int cardsMade() const { return m_cardsMade; }
    // The store of permission requests shown; default: the app-wide one.
    void setPermissionRequests(DesktopPermissionStore* requests);
    // The window's callbacks for the visual card; none: the card shows no picture.
    void setVisualActivity(VisualActivityActions actions) { m_visualActions = std::move(actions); }
    // The visual card of the live run, while its summary has a snapshot.
    TraceVisualCard* visualCard() const { return m_visual; }

private:
    void makeCard();
    void applyApproval(const std::optional<Approval>& approval);
    void applyVisual(const LiveTurnInput& card);

    ThinkingInk m_ink;
    Resolve m_resolve;
    std::function<void(const OperationCodePreview&, std::optional<QUuid>)> m_openInspector;
    std::function<void()> m_disclosureChanged;
    LiveRunState m_state;
    bool m_applied = false;
    int m_cardsMade = 0;
    RoleNameLabel* m_speaker;
    LiveTurnProgressView* m_card = nullptr;
    VisualActivityActions m_visualActions;
    std::optional<VisualActivitySummary> m_shownVisual;
    TraceVisualCard* m_visual = nullptr;
    QWidget* m_approval = nullptr;
    QWidget* m_approvalRow = nullptr;  // holds an approval card
    QPushButton* m_decline = nullptr;
    QPushButton* m_accept = nullptr;
    std::optional<Approval> m_shownApproval;
    std::optional<DesktopPermissionStore::Pending> m_shownNotice;
    bool m_shownOnce = false;
    DesktopPermissionStore* m_permissions = nullptr;
};

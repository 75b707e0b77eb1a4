#pragma once

#include "ui/live/LiveTurnProgressModel.h"
#include "ui/live/ThinkingStepRow.h"

#include <QHash>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;
class LiveCodeDisclosure;
class ThinkingNoteRow;
class ResponseText;
class StudioMilestones;

// The card of the running turn: a header with the status, the elapsed clock
// and a chevron; recent steps or the whole live trace; and, below, the answer
// streamed so far. A short reply rests 0.55 s before it counts as a preface
// to a tool call. Time is read from Clock::current().
class LiveTurnProgressView : public QWidget {
    Q_OBJECT

public:
    LiveTurnProgressView(const ThinkingInk& ink, OpenInspectorFile openInspectorFile = {},
                         std::function<void()> disclosureChanged = {}, QWidget* parent = nullptr);
    ~LiveTurnProgressView() override;

    void setInput(const LiveTurnInput& input);
    const LiveTurnProgressModel& model() const { return m_model; }
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QString statusText() const;
    QString clockText() const;
    ResponseText* answer() const { return m_answer; }
    StudioMilestones* milestones() const { return m_milestones; }
    // The chip of the file being generated, while one shows.
    LiveCodeDisclosure* liveCode() const { return m_liveCode; }
    // The step and note rows shown now, in order.
    QList<ThinkingStepRow*> stepRows() const;
    QList<ThinkingNoteRow*> noteRows() const;

    // "42s", "3:07": whole seconds from start to the pause or now, at least 0.
    static QString clock(Timestamp start, std::optional<Timestamp> pausedAt, Timestamp now);

private:
    void refresh();
    void armSettle();
    void tick();

    ThinkingInk m_ink;
    OpenInspectorFile m_open;
    std::function<void()> m_disclosureChanged;
    LiveTurnInput m_input;
    LiveTurnProgressModel m_model;
    bool m_expanded = false;
    bool m_hasShownAnswer = false;
    std::optional<Timestamp> m_settledToken;
    std::optional<Timestamp> m_settleKey;
    bool m_settleArmed = false;
    unsigned long long m_settleTimer = 0;
    unsigned long long m_tickTimer = 0;
    QPushButton* m_header;
    QLabel* m_mark;
    QLabel* m_status;
    QLabel* m_clock;
    QLabel* m_chevron;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_card;
    ResponseText* m_answer;
    StudioMilestones* m_milestones;
    LiveCodeDisclosure* m_liveCode = nullptr;
    QHash<QString, QWidget*> m_keptRows;
    QList<QWidget*> m_bodyRows;
    bool m_bodyTimeline = false;
};

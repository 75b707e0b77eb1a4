#pragma once

#include "store/Run.h"
#include "studio/StudioVerification.h"
#include "ui/live/ThinkingStepRow.h"

#include <QUrl>
#include <QWidget>

class ChipStrip;
class QPushButton;
class QVBoxLayout;
class StudioMilestones;

// The collapsible trace under a finished reply: a summing header with the
// changed-file chips, and, opened, the step timeline with notes.
class CompletedThinkingTrace : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        Run run;
        Timestamp finish;
        QList<ChatOperation> rows;
        std::optional<QUrl> directory;
        std::optional<QString> inlineThought;
        std::optional<QUuid> speakerID;
        // A verification the user ran by hand for this turn.
        std::optional<StudioVerification> manual;
        bool operator==(const Inputs&) const = default;
    };

    CompletedThinkingTrace(Inputs inputs, const ThinkingInk& ink, OpenInspectorFile openInspectorFile = {},
                           std::function<void()> disclosureChanged = {}, QWidget* parent = nullptr);

    // Open while the run and finish it was opened at are the trace's: a run
    // that finishes again shows it closed.
    bool expanded() const;
    void setExpanded(bool expanded);
    // Draws the trace from new inputs in place, keeping what the user opened
    // or chose; false, changing nothing, when they are the same.
    bool setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return m_in; }
    QPushButton* headerButton() const { return m_header; }
    QPushButton* earlierStepsButton() const { return m_earlier; }
    StudioMilestones* milestones() const { return m_milestones; }

private:
    void rebuild();

    Inputs m_in;
    ThinkingInk m_ink;
    OpenInspectorFile m_open;
    std::function<void()> m_disclosureChanged;
    // The run and finish time at which the user opened the trace.
    std::optional<std::pair<QUuid, Timestamp>> m_opened;
    bool m_showAllSteps = false;
    std::optional<QUuid> m_selectedCode;
    QPushButton* m_header;
    QPushButton* m_earlier = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_column;
    ChipStrip* m_strip;
    StudioMilestones* m_milestones;
};

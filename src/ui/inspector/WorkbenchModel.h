#pragma once

#include "base/Timestamp.h"
#include "store/Run.h"
#include "studio/StudioTestRuns.h"
#include "studio/StudioVerification.h"
#include "trace/InspectorFileItem.h"
#include "ui/inspector/InspectorFileRules.h"
#include "ui/inspector/StudioMode.h"

#include <QHash>
#include <QSet>
#include <QUrl>
#include <optional>

// The inspector workbench's inputs, its view state and the values derived
// from them: the candidate on display, the operations and files shown, the
// test scope, the verification records and whether the newest test is out
// of date. No widgets: the workbench draws what this computes.
struct WorkbenchModel {
    InspectorFileRules rules;
    // Inputs, as the window gives them.
    QList<InspectorFileItem> items;
    QList<QUrl> roots;
    std::optional<Run> run;
    std::optional<QUrl> projectFolder;
    std::optional<QUuid> selectedConversation;
    std::optional<StudioRequest> request;
    std::optional<ChatOperation> currentOperation;

    // View state.
    StudioMode mode = StudioMode::review;
    std::optional<QString> lensSlot;
    QSet<QString> rolledBack;
    QHash<QString, bool> manualChoices;
    QList<StudioVerification> history;


    std::optional<QUrl> folder() const;
    const StudioDraftCandidate* candidate() const;
    std::optional<QString> candidateSlot() const;
    bool staging() const;
    QList<ChatOperation> displayedOps() const;
    std::optional<StudioTestScope> scope() const;
    QList<ChatOperation> records(const StudioTestRuns& tests) const;
    std::optional<StudioVerification> latestTest() const;
    bool needsRetest(const StudioTestRuns& tests) const;
    // The candidate's files while one is staged, else the run's.
    QList<InspectorFileItem> shownItems() const;
    // Shown files that can still be rolled back.
    qsizetype snapshots() const;

    // The commands among the displayed operations, made again only when
    // those are another list.
    QList<ChatOperation> commands() const;

    // A request applies its mode and slot.
    void apply(const StudioRequest& request);
    // The per-file choice of live preview (true) or text (false); none: automatic.
    std::optional<bool> choice(const InspectorFileItem& item) const;
    void setChoice(const InspectorFileItem& item, std::optional<bool> value);

private:
    struct Commands {
        QList<ChatOperation> of;  // held, so its storage cannot be reused by another list
        QList<ChatOperation> commands;
    };
    mutable std::optional<Commands> m_commands;
};

#pragma once

#include "ui/inspector/InspectorDocument.h"
#include "ui/inspector/WorkbenchModel.h"
#include "ui/studio/StudioVerificationPane.h"
#include "ui/kit/SkinPalette.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>


class QStackedLayout;
class QVBoxLayout;
class StudioFilesPane;

class WorkbenchModeBar;
class WorkbenchReviewPane;
class WorkbenchStatusStrip;
class Workspace;

// The studio workbench of one run in the right pane: the mode bar, the lens
// bar of a dual draft, the mode's content (the changed files, the project's
// files, the tests and checks) and the status strip. The host makes a new one
// for every run and hands it newer inputs as the run goes on.
class InspectorWorkbench : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        QList<InspectorFileItem> items;
        std::optional<QString> selectedPath;
        QList<QUrl> roots;
        std::optional<Run> run;
        std::optional<QUrl> projectFolder;
        std::optional<QUuid> selectedConversation;
        std::optional<StudioRequest> request;
        std::optional<ChatOperation> currentOperation;
        // The run's live step waits for the user's answer on a card: it has written nothing yet.
        bool awaitingApproval = false;
    };
    struct Actions {
        std::function<void(std::optional<QString> path)> select;
        // A code reference for the composer; none: nothing can be cited.
        std::function<void(const CodeSelectionAnchor&)> anchor;
        // After a citation from the project files (the chip is added there).
        std::function<void()> cited;
        InspectorDocument::Actions document;
    };

    // workspace may be null: the rollback message then shows in the workbench's own alert.
    InspectorWorkbench(StudioTestRuns& tests, Workspace* workspace, InspectorFileRules rules, Actions actions,
                       SkinPalette ink, QWidget* parent = nullptr);

    void apply(Inputs inputs);
    const WorkbenchModel& model() const { return m_model; }
    void setMode(StudioMode mode);
    void chooseLens(const QString& slot);

    WorkbenchModeBar* modeBar() const { return m_modeBar; }
    WorkbenchStatusStrip* statusStrip() const { return m_strip; }
    WorkbenchReviewPane* reviewPane() const { return m_review; }
    StudioFilesPane* filesPane() const { return m_files; }
    StudioVerificationPane* verificationPane() const { return m_verification; }
    QWidget* lensBar() const { return m_lensBar; }
    QMessageBox* notice() const { return m_notice; }

private:
    void refreshViews();
    void rebuildLensBar();
    void rolledBack(const InspectorFileItem& item, const QString& message);
    void rescan();

    StudioTestRuns& m_tests;
    QPointer<Workspace> m_workspace;
    bool m_awaitingApproval = false;
    Actions m_actions;
    SkinPalette m_ink;
    WorkbenchModel m_model;
    std::optional<QUuid> m_requestID;
    std::optional<QList<ChatOperation>> m_records;
    std::optional<QString> m_selectedPath;
    std::optional<QString> m_paneSlot;

    QVBoxLayout* m_layout;
    WorkbenchModeBar* m_modeBar;
    QPointer<QWidget> m_lensBar;
    QStackedLayout* m_stack;
    WorkbenchReviewPane* m_review;
    StudioFilesPane* m_files = nullptr;
    QPointer<StudioVerificationPane> m_verification;
    QWidget* m_verificationHolder;
    WorkbenchStatusStrip* m_strip;
    QPointer<QMessageBox> m_notice;
};

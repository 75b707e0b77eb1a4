#pragma once

#include "ui/window/SkinPalette.h"

#include <QWidget>

class StudioTestRuns;
class StudioVerificationPane;
class Workspace;

// The studio workbench of the selected conversation's latest run, until the
// inspector hosts it: the verification pane over the run's command steps and
// the manual test runs of its scope.
class StudioWorkbench : public QWidget {
    Q_OBJECT
public:
    StudioWorkbench(Workspace& workspace, StudioTestRuns& tests, SkinPalette ink, QWidget* parent = nullptr);

    StudioVerificationPane* verification() const { return m_pane; }
    void refresh();

private:
    Workspace& m_workspace;
    StudioTestRuns& m_tests;
    StudioVerificationPane* m_pane;
};

#pragma once

#include "base/CancellationToken.h"
#include "ui/studio/StudioProjectFiles.h"

#include <QUrl>
#include <QWidget>
#include <optional>

class Workspace;

// The owner of the project files view for the workbench: scans its folder
// with git status, again when the folder changes or refresh is asked (the
// running scan is cancelled first), and turns a citation into a code-anchor
// chip of the selected conversation.
class StudioFilesPane : public QWidget {
    Q_OBJECT

public:
    // cited runs after a chip was added (the window focuses the composer).
    StudioFilesPane(Workspace& workspace, std::function<void()> cited, SkinPalette ink, QWidget* parent = nullptr);
    ~StudioFilesPane() override;

signals:
    // A scan finished and its index is shown.
    void scanned();
public:

    void setFolder(std::optional<QUrl> folder);
    void refresh();
    // The filter "仅看 Git 改动", as its owner's buttons set it.
    void setChangesOnly(bool on);
    bool changesOnly() const { return m_inputs.changesOnly; }
    // The last finished scan.
    const StudioProjectIndex& index() const { return m_inputs.index; }
    StudioProjectFiles* view() const { return m_view; }
    bool loading() const { return m_inputs.loading; }
    int refreshCount() const { return m_refreshes; }

private:
    void scan();

    Workspace& m_workspace;
    std::function<void()> m_cited;
    StudioProjectFiles* m_view;
    StudioProjectFiles::Inputs m_inputs;
    int m_refreshes = 0;
    CancellationToken m_scan;
};

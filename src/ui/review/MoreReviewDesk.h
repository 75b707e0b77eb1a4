#pragma once

#include "base/StoredUrl.h"
#include "ui/review/GitReview.h"
#include "ui/review/MoreRemoteReviewPane.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class ModuleHost;
class ModuleRegistry;
class ReviewHost;
class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class ElidedLabel;
class Workspace;

// The page of the review area: the working folder's local changes in an
// embedded git review, or public pull and merge requests. Every review text
// opens a new conversation with it as the unsent draft.
class MoreReviewDesk : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPanelWidth = 420;

    MoreReviewDesk(ReviewHost& host, QWidget* parent = nullptr);

    // Registers the page of the review area and the review sheet (once).
    static void registerModule(ModuleRegistry& modules);
    // The sheet form of the git review over the window, its texts going to openReviewDraft with the folder.
    static QWidget* openSheet(ModuleHost& host, const QString& folder);

    bool isRemote() const { return m_remote; }
    void setRemote(bool remote);

    QAbstractButton* localSegment() const { return m_local; }
    QAbstractButton* remoteSegment() const { return m_remoteButton; }
    QPushButton* folderButton() const { return m_folderButton; }
    ElidedLabel* folderPath() const { return m_path; }
    QScrollArea* panelArea() const { return m_panelArea; }
    GitReview* panel() const { return m_panel; }
    MoreRemoteReviewPane* remotePane() const { return m_pane; }
    QWidget* unavailableView() const { return m_unavailable; }

private:
    void refresh();
    GitReview* panel(const QString& folder);

    ReviewHost& m_host;
    Workspace& m_workspace;
    bool m_remote = false;
    std::optional<StoredUrl> m_shownFolder;
    QButtonGroup* m_source = nullptr;
    QAbstractButton* m_local = nullptr;
    QAbstractButton* m_remoteButton = nullptr;
    QWidget* m_localSide = nullptr;
    QPushButton* m_folderButton = nullptr;
    ElidedLabel* m_path = nullptr;
    QScrollArea* m_panelArea = nullptr;
    QPointer<GitReview> m_panel;
    QWidget* m_unavailable = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QPointer<MoreRemoteReviewPane> m_pane;
};

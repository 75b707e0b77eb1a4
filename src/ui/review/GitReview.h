#pragma once

#include "base/CancellationToken.h"
#include "review/GitReviewRepository.h"
#include "ui/review/GitPatchView.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class LazyFill;
class QCheckBox;
class QDialog;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// Reviews the git changes at or below one folder: the changed files with
// check boxes, the focused file's diff, staging of checked files or single
// hunks, and review texts handed to onReview. At most one changing
// operation runs at a time; the diff load of the focused file is restarted
// and the previous one cancelled on every new revision.
class GitReview : public QWidget {
    Q_OBJECT

public:
    using OnReview = std::function<void(const QString& text)>;
    // The file rows built at once; the others are built in groups as they come into view.
    static constexpr qsizetype kFirstRows = 40;
    static constexpr qsizetype kRowGroup = 25;
    using DiffLoader = std::function<QCoro::Task<QList<GitPatchSection>>(GitReviewRepository, GitChange,
                                                                         CancellationToken)>;

    // embedded: a page's part (no "完成", smaller minimum); else the content of a sheet.
    GitReview(QString folder, bool embedded, OnReview onReview, QWidget* parent = nullptr);
    ~GitReview() override;

    // The window-modal sheet form over window, closed by "完成" or Escape.
    static QDialog* openSheet(QWidget* window, const QString& folder, OnReview onReview);

    // "请处理这条代码审查意见。…": the text an inline comment hands over.
    static QString commentText(const QString& file, const GitPatchSection& section, const GitChangedLine& line,
                               const QString& comment, const GitPatchHunk& hunk);
    // Whether "暂存" / "取消暂存" have something to do for the checked paths.
    // The line under the rows that counts the changes not listed; "at least" when the listing itself was cut.
    static QString rowsCutText(qsizetype hidden, bool listingCut);
    static bool canStage(const QList<GitChange>& changes, const QSet<QString>& selected);
    static bool canUnstage(const QList<GitChange>& changes, const QSet<QString>& selected);

    const QString& folder() const { return m_folder; }
    const std::optional<GitReviewRepository>& repository() const { return m_repository; }
    const QSet<QString>& selected() const { return m_selected; }
    const std::optional<QString>& focused() const { return m_focused; }
    const QList<GitPatchSection>& sections() const { return m_sections; }
    const std::optional<QString>& error() const { return m_error; }
    bool isWorking() const { return m_working; }
    bool isLoadingDiff() const { return m_loadingDiff; }

    void setChecked(const QString& path, bool checked);
    void focus(const QString& path);
    void refresh();
    // "暂存" (true) or "取消暂存" (false) of the checked files.
    void stageChecked(bool staged);
    void reviewSelection();
    // The diff pane's actions.
    void applyHunk(const GitPatchSection& section, const GitPatchHunk& hunk);
    void reviewHunk(const GitPatchSection& section, const GitPatchHunk& hunk);
    void submitComment(const GitPatchSection& section, const GitPatchHunk& hunk, const GitChangedLine& line,
                       const QString& comment);

    // Replaces patchSections for tests that need to hold a load open.
    void setDiffLoader(DiffLoader loader) { m_diffLoader = std::move(loader); }

    GitPatchView* patchView() const { return m_patch; }
    QPushButton* stageButton() const { return m_stage; }
    QPushButton* unstageButton() const { return m_unstage; }
    QPushButton* draftButton() const { return m_draft; }
    QToolButton* refreshButton() const { return m_refresh; }
    // The row's check box once its row was built.
    QCheckBox* checkBox(const QString& path) const { return m_checks.value(path); }
    LazyFill* rowsFill() const { return m_rowsFill; }

signals:
    // After every change of what is shown.
    void stateChanged();

private:
    using Operation = std::function<QCoro::Task<>(CancellationToken)>;

    QCoro::Task<> reload(CancellationToken token);
    QCoro::Task<> firstLoad(CancellationToken token);
    QCoro::Task<> loadDiff(QUuid revision, CancellationToken token);
    QCoro::Task<> runOperation(Operation operation, CancellationToken token);
    void begin(Operation operation);
    void newRevision();
    QString absolutePath() const;

    void render();
    void rebuildList();
    void renderList();
    void renderPatch();
    QWidget* fileRow(const GitChange& change, QWidget* parent);

    QString m_folder;
    bool m_embedded;
    OnReview m_onReview;
    DiffLoader m_diffLoader;
    CancellationToken m_alive;
    CancellationToken m_diffToken;
    std::optional<CancellationToken> m_mutation;

    std::optional<GitReviewRepository> m_repository;
    QSet<QString> m_selected;
    std::optional<QString> m_focused;
    QUuid m_revision;
    QList<GitPatchSection> m_sections;
    std::optional<QString> m_patchError;
    std::optional<QString> m_error;
    bool m_working = false;
    bool m_loadingDiff = false;

    QToolButton* m_refresh = nullptr;
    QLabel* m_errorLine = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_listPage = nullptr;
    QWidget* m_spinnerPage = nullptr;
    QWidget* m_unavailablePage = nullptr;
    QLabel* m_unavailableTitle = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QWidget* m_rowsHost = nullptr;
    LazyFill* m_rowsFill = nullptr;
    QVBoxLayout* m_diffLayout = nullptr;
    QWidget* m_diffArea = nullptr;
    QPointer<GitPatchView> m_patch;
    QHash<QString, QCheckBox*> m_checks;
    QHash<QString, QWidget*> m_rowFrames;
    // The row drawn as the focused one.
    std::optional<QString> m_markedRow;
    QLabel* m_count = nullptr;
    QLabel* m_truncated = nullptr;
    QPushButton* m_stage = nullptr;
    QPushButton* m_unstage = nullptr;
    QPushButton* m_draft = nullptr;
};

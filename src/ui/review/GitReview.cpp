/*
 * Shows a folder's git changes as a checkable file list beside the focused file's diff, and
 * stages, unstages or turns them into review text. The slow work runs in coroutines: begin()
 * admits one user-started operation at a time, reload() swaps in a fresh repository snapshot, and
 * newRevision() starts loading the focused file's diff. Results go into members first, and the
 * render methods carry them to the widgets. After waiting, a task checks its cancellation token
 * before touching the view, which may be gone by then.
 */
#include "ui/review/GitReview.h"
#include "ui/kit/PlainText.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "base/RawName.h"
#include "base/TextControls.h"
#include "ui/review/GitPatchView.h"
#include "ui/review/LazyFill.h"
#include "ui/review/ReviewWidgets.h"
#include "ui/kit/Icons.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace reviewwidgets;

namespace {

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: #e3e3e3;"));
    return line;
}

// The row's whole area focuses its file.
class FileButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // The small fixed width lets a row shrink with the pane, leaving a long path to be elided
    // instead of widening the list.
    QSize minimumSizeHint() const override { return {40, QPushButton::minimumSizeHint().height()}; }
};

}  // namespace

GitReview::GitReview(QString folder, bool embedded, OnReview onReview, QWidget* parent)
    : QWidget(parent), m_folder(std::move(folder)), m_embedded(embedded), m_onReview(std::move(onReview)),
      m_diffToken(m_alive.child()), m_revision(QUuid::createUuid())
{
    setObjectName(QStringLiteral("GitReview"));
    if (m_embedded)
        setMinimumSize(420, 240);
    else
        setMinimumSize(660, 400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(10);
    header->addWidget(symbol(QStringLiteral("arrow.left.arrow.right"), 18, palette().color(QPalette::WindowText), this));
    auto* title = new QLabel(QStringLiteral("审查更改"), this);
    title->setFont(sized(title->font(), 17, true));
    header->addWidget(title);
    auto* name = plaintext::label(QFileInfo(QDir::cleanPath(m_folder)).fileName(), this);
    name->setObjectName(QStringLiteral("ReviewFolderName"));
    name->setStyleSheet(colourStyle(secondary()));
    header->addWidget(name);
    header->addStretch(1);
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(QStringLiteral("RefreshChanges"));
    m_refresh->setIcon(icons::icon(QStringLiteral("arrow.clockwise"), 16, palette().color(QPalette::WindowText)));
    m_refresh->setToolTip(QStringLiteral("刷新更改"));
    m_refresh->setAccessibleName(QStringLiteral("刷新更改"));
    m_refresh->setAutoRaise(true);
    connect(m_refresh, &QToolButton::clicked, this, &GitReview::refresh);
    header->addWidget(m_refresh);
    if (!m_embedded) {
        auto* done = new QPushButton(QStringLiteral("完成"), this);
        done->setObjectName(QStringLiteral("ReviewDone"));
        done->setAutoDefault(false);
        connect(done, &QPushButton::clicked, this, [this] {
            // Finds the dialog through the window the view sits in; in any other kind of window
            // the click does nothing.
            if (auto* dialog = qobject_cast<QDialog*>(window()))
                dialog->reject();
        });
        header->addWidget(done);
    }
    layout->addLayout(header);
    layout->addWidget(divider(this));

    m_errorLine = plaintext::label(QString(), this);
    m_errorLine->setObjectName(QStringLiteral("ReviewError"));
    m_errorLine->setWordWrap(true);
    m_errorLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorLine->setStyleSheet(colourStyle(red()));
    m_errorLine->setFont(sized(m_errorLine->font(), 12));
    m_errorLine->setContentsMargins(12, 12, 12, 12);
    m_errorLine->hide();
    layout->addWidget(m_errorLine);

    m_content = new QStackedWidget(this);
    layout->addWidget(m_content, 1);

    // The changes: files beside the diff, the footer below.
    m_listPage = new QWidget(m_content);
    auto* page = new QVBoxLayout(m_listPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto* split = new QSplitter(Qt::Horizontal, m_listPage);
    split->setObjectName(QStringLiteral("ReviewSplit"));
    split->setChildrenCollapsible(false);
    auto* files = new QScrollArea(split);
    files->setObjectName(QStringLiteral("ReviewFiles"));
    files->setFrameShape(QFrame::NoFrame);
    files->setWidgetResizable(true);
    files->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    files->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    files->setMinimumWidth(155);
    files->setMaximumWidth(300);
    m_rowsHost = new QWidget;
    m_rows = new QVBoxLayout(m_rowsHost);
    m_rows->setContentsMargins(7, 7, 7, 7);
    m_rows->setSpacing(2);
    files->setWidget(m_rowsHost);
    m_rowsFill = new LazyFill(files);
    m_diffArea = new QWidget(split);
    m_diffArea->setMinimumWidth(250);
    m_diffLayout = new QVBoxLayout(m_diffArea);
    m_diffLayout->setContentsMargins(0, 0, 0, 0);
    m_diffLayout->setSpacing(0);
    split->addWidget(files);
    split->addWidget(m_diffArea);
    // Extra width goes to the diff; the file list moves only by the handle, within its limits of
    // 155 to 300.
    split->setStretchFactor(1, 1);
    split->setSizes({215, 600});
    page->addWidget(split, 1);
    page->addWidget(divider(m_listPage));
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 12, 12, 12);
    footer->setSpacing(10);
    m_count = new QLabel(m_listPage);
    m_count->setObjectName(QStringLiteral("SelectedCount"));
    m_count->setStyleSheet(colourStyle(secondary()));
    footer->addWidget(m_count);
    m_truncated = new QLabel(QStringLiteral("仅显示部分更改"), m_listPage);
    m_truncated->setObjectName(QStringLiteral("TruncatedNote"));
    m_truncated->setFont(sized(m_truncated->font(), 11));
    m_truncated->setStyleSheet(colourStyle(secondary()));
    footer->addWidget(m_truncated);
    footer->addStretch(1);
    m_stage = new QPushButton(QStringLiteral("暂存"), m_listPage);
    m_stage->setObjectName(QStringLiteral("StageChecked"));
    connect(m_stage, &QPushButton::clicked, this, [this] { stageChecked(true); });
    footer->addWidget(m_stage);
    m_unstage = new QPushButton(QStringLiteral("取消暂存"), m_listPage);
    m_unstage->setObjectName(QStringLiteral("UnstageChecked"));
    connect(m_unstage, &QPushButton::clicked, this, [this] { stageChecked(false); });
    footer->addWidget(m_unstage);
    m_draft = new QPushButton(QStringLiteral("加入审查草稿"), m_listPage);
    m_draft->setObjectName(QStringLiteral("ReviewDraft"));
    connect(m_draft, &QPushButton::clicked, this, &GitReview::reviewSelection);
    footer->addWidget(m_draft);
    page->addLayout(footer);
    m_content->addWidget(m_listPage);

    m_spinnerPage = new ReviewSpinner(28, m_content);
    m_content->addWidget(m_spinnerPage);
    m_unavailablePage = unavailable(QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("工作目录没有更改"),
                                    QString(), m_content);
    m_unavailableTitle = m_unavailablePage->findChild<QLabel*>(QStringLiteral("UnavailableTitle"));
    m_content->addWidget(m_unavailablePage);

    // With neither a repository nor an error yet, this picks the spinner page. The first load does
    // not go through begin(), so m_working stays false and the refresh button can be used
    // meanwhile.
    render();
    async::launch(firstLoad(m_alive));
}

GitReview::~GitReview()
{
    // Ends the running git children; the tasks see the cancellation and touch nothing.
    m_alive.cancel();
}

QDialog* GitReview::openSheet(QWidget* window, const QString& folder, OnReview onReview)
{
    auto* dialog = new QDialog(window);
    dialog->setObjectName(QStringLiteral("GitReviewSheet"));
    dialog->setWindowTitle(QStringLiteral("审查更改"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // The review callback may come when the dialog is already gone, so it is watched rather than
    // held by plain pointer.
    QPointer<QDialog> guard(dialog);
    // A review closes the sheet before its text goes on.
    layout->addWidget(new GitReview(folder, false, [guard, onReview = std::move(onReview)](const QString& text) {
        // Accepting only schedules the dialog's deletion through the event loop, so this callback
        // and the onReview it holds are still there for the call below.
        if (guard)
            guard->accept();
        if (onReview)
            onReview(text);
    }, dialog));
    dialog->resize(810, 530);
    dialog->open();
    return dialog;
}

QString GitReview::commentText(const QString& file, const GitPatchSection& section, const GitChangedLine& line,
                               const QString& comment, const GitPatchHunk& hunk)
{
    // The parts are joined with + instead of being filled in through arg(), so a %1 inside a
    // comment or a diff line stays as written.
    return QStringLiteral("请处理这条代码审查意见。\n\n文件 ") + rawname::readable(file) + QStringLiteral("\n差异 ") +
           gitpatchside::label(section.side) + QStringLiteral(" · ") + line.location() + QStringLiteral("\n该行 ") +
           line.text + QStringLiteral("\n意见 ") + comment + QStringLiteral("\n\n") + hunk.body;
}

QString GitReview::rowsCutText(qsizetype hidden, bool listingCut)
{
    return (listingCut ? QStringLiteral("… 另有至少 %1 项未列出") : QStringLiteral("… 另有 %1 项未列出")).arg(hidden);
}

bool GitReview::canStage(const QList<GitChange>& changes, const QSet<QString>& selected)
{
    for (const GitChange& change : changes)
        if (selected.contains(change.path) && change.working != u' ')
            return true;
    return false;
}

bool GitReview::canUnstage(const QList<GitChange>& changes, const QSet<QString>& selected)
{
    for (const GitChange& change : changes)
        if (selected.contains(change.path) && change.index != u' ' && !change.isUntracked())
            return true;
    return false;
}

QString GitReview::absolutePath() const
{
    if (!m_repository || !m_focused)
        return QString();
    return QDir(m_repository->root).filePath(*m_focused);
}

// ---- loading

QCoro::Task<> GitReview::reload(CancellationToken token)
{
    // Until this has succeeded no member is changed, so a failed refresh leaves the old list,
    // selection and diff in place and just throws to the caller.
    GitReviewRepository loaded = co_await GitReviewRepository::load(m_folder, token);
    // Cancellation may mean that the view was destroyed during the wait, so this test must stay
    // ahead of the first use of a member.
    if (token.isCancelled())
        throw Cancelled();
    QSet<QString> listed;
    for (const GitChange& change : loaded.changes)
        listed.insert(change.path);
    m_repository = std::move(loaded);
    // Ticks survive for files that are still listed: with a and b ticked and b and c listed, only
    // b stays ticked.
    m_selected.intersect(listed);
    m_sections.clear();
    // The focus stays on its file while that is listed, else it goes to the first change, or to
    // nothing when the list is empty.
    if (!m_focused || !listed.contains(*m_focused))
        m_focused = m_repository->changes.isEmpty() ? std::nullopt
                                                    : std::optional<QString>(m_repository->changes.first().path);
    // The rows must exist before newRevision(), whose render() ticks and marks them from the new
    // snapshot.
    rebuildList();
    newRevision();
}

QCoro::Task<> GitReview::firstLoad(CancellationToken token)
{
    try {
        co_await reload(token);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // The token is tested before m_error is set, as the view may no longer exist. A cancelled
        // load ends without a message.
        if (token.isCancelled() || errorIs<Cancelled>(error))
            co_return;
        m_error = async::describe(error);
        render();
    }
}

void GitReview::newRevision()
{
    // A new id and a new token both retire the previous diff load. The token stops its work, and
    // the id rejects a result that still gets through.
    m_revision = QUuid::createUuid();
    m_diffToken.cancel();
    // A cancelled token stays cancelled, so the next load needs its own child. Being a child of
    // m_alive, it also ends with the view.
    m_diffToken = m_alive.child();
    // render() updates the patch view only if there is one; this call is what creates it for a
    // newly focused file or drops it when nothing is focused.
    renderPatch();
    render();
    async::launch(loadDiff(m_revision, m_diffToken));
}

QCoro::Task<> GitReview::loadDiff(QUuid revision, CancellationToken token)
{
    if (!m_repository || !m_focused)
        co_return;
    // The change is copied out because m_repository can be replaced by a reload while the diff is
    // being fetched.
    std::optional<GitChange> change;
    for (const GitChange& candidate : m_repository->changes)
        if (candidate.path == *m_focused)
            change = candidate;
    if (!change)
        co_return;
    m_loadingDiff = true;
    m_patchError.reset();
    renderPatch();
    try {
        // A loader that has been set takes the place of the repository's own query; both deliver
        // the same list of sections.
        QList<GitPatchSection> sections = m_diffLoader ? co_await m_diffLoader(*m_repository, *change, token)
                                                       : co_await m_repository->patchSections(*change, token);
        // A superseded load leaves without resetting m_loadingDiff, because that flag now belongs
        // to the newer load. Clearing it here would take away the spinner too early.
        if (token.isCancelled() || revision != m_revision)
            co_return;
        m_sections = std::move(sections);
        m_loadingDiff = false;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (token.isCancelled() || errorIs<Cancelled>(error) || revision != m_revision)
            co_return;
        m_patchError = async::describe(error);
        m_loadingDiff = false;
    }
    renderPatch();
    // renderPatch() does not emit this signal, so the end of a load is announced here, after
    // success and failure alike.
    emit stateChanged();
}

// ---- changing operations

void GitReview::begin(Operation operation)
{
    // A request made during another operation is dropped, not queued. This also keeps staging and
    // reloading from overlapping.
    if (m_working)
        return;
    m_working = true;
    m_error.reset();
    // As a child of m_alive it is cancelled along with the view, and runOperation() relies on that
    // to know when members are off limits.
    m_mutation = m_alive.child();
    render();
    async::launch(runOperation(std::move(operation), *m_mutation));
}

QCoro::Task<> GitReview::runOperation(Operation operation, CancellationToken token)
{
    // The operation is taken by value so that the function object, with all it captured, lives in
    // this coroutine's frame until the awaited task is done.
    std::exception_ptr error;
    try {
        co_await operation(token);
    } catch (...) {
        error = std::current_exception();
    }
    // Cancelled only when the view goes away.
    if (token.isCancelled())
        co_return;
    // The error is kept past the catch block so that success and failure share the same ending.
    // Cancelled is no failure to the user and sets no message.
    if (error && !errorIs<Cancelled>(error))
        m_error = async::describe(error);
    // Has to be reset before render(), which reads it to enable the buttons again and to choose
    // between spinner and list.
    m_working = false;
    render();
}

void GitReview::refresh()
{
    begin([this](CancellationToken token) { return reload(token); });
}

void GitReview::stageChecked(bool staged)
{
    if (!m_repository)
        return;
    // Snapshots from the moment of the click: boxes can still be ticked while the operation runs,
    // and the reload at its end replaces m_repository.
    const GitReviewRepository repository = *m_repository;
    const QSet<QString> selection = m_selected;
    begin([this, repository, selection, staged](CancellationToken token) -> QCoro::Task<> {
        // The coroutine is a lambda without captures, and its values come in as parameters,
        // because parameters are copied into the coroutine frame. Captures would stay in the
        // closure object, and the coroutine would depend on that outliving it.
        return [](GitReview* self, GitReviewRepository repository, QSet<QString> selection, bool staged,
                  CancellationToken token) -> QCoro::Task<> {
            co_await repository.setStaged(staged, selection, token);
            if (token.isCancelled())
                throw Cancelled();
            // The status letters and diff are out of date after staging, so everything is read
            // again within the same operation, and the buttons stay disabled until that is done.
            co_await self->reload(token);
        }(this, repository, selection, staged, token);
    });
}

void GitReview::applyHunk(const GitPatchSection& section, const GitPatchHunk& hunk)
{
    if (!m_repository || !m_focused)
        return;
    const GitReviewRepository repository = *m_repository;
    const QString path = *m_focused;
    // The hunk is passed on by its id together with its section, so the hunk itself need not be
    // copied into the operation.
    const qint64 id = hunk.id;
    begin([this, repository, path, section, id](CancellationToken token) -> QCoro::Task<> {
        return [](GitReview* self, GitReviewRepository repository, QString path, GitPatchSection section, qint64 id,
                  CancellationToken token) -> QCoro::Task<> {
            co_await repository.applyHunk(path, section, id, token);
            if (token.isCancelled())
                throw Cancelled();
            co_await self->reload(token);
        }(this, repository, path, section, id, token);
    });
}

void GitReview::reviewSelection()
{
    if (!m_repository || m_selected.isEmpty())
        return;
    const GitReviewRepository repository = *m_repository;
    const QSet<QString> selection = m_selected;
    begin([this, repository, selection](CancellationToken token) -> QCoro::Task<> {
        return [](GitReview* self, GitReviewRepository repository, QSet<QString> selection,
                  CancellationToken token) -> QCoro::Task<> {
            // Building the prompt goes through begin() because it has to be awaited, but no reload
            // follows as the list is left as it was.
            const QString prompt = co_await repository.reviewPrompt(selection, token);
            if (token.isCancelled())
                throw Cancelled();
            if (self->m_onReview)
                self->m_onReview(prompt);
        }(this, repository, selection, token);
    });
}

void GitReview::reviewHunk(const GitPatchSection& section, const GitPatchHunk& hunk)
{
    // The prompt for a single hunk is made from data at hand, so it needs no begin() and goes out
    // at once.
    if (m_onReview && m_focused)
        m_onReview(section.reviewPrompt(absolutePath(), hunk));
}

void GitReview::submitComment(const GitPatchSection& section, const GitPatchHunk& hunk, const GitChangedLine& line,
                              const QString& comment)
{
    if (m_onReview && m_focused)
        m_onReview(commentText(absolutePath(), section, line, comment, hunk));
}

void GitReview::setChecked(const QString& path, bool checked)
{
    if (checked)
        m_selected.insert(path);
    else
        m_selected.remove(path);
    // Brings the count and the three footer buttons up to date; the box itself already shows the
    // new state.
    renderList();
}

void GitReview::focus(const QString& path)
{
    // Cleared before the path changes, so the new file's pane never starts with the sections of
    // the previous one.
    m_sections.clear();
    m_focused = path;
    newRevision();
}

// ---- drawing

void GitReview::render()
{
    m_refresh->setEnabled(!m_working);
    m_errorLine->setText(m_error.value_or(QString()));
    m_errorLine->setVisible(m_error.has_value());
    // A list that was loaded once stays up during operations and after errors, with the message
    // above it. The spinner and the placeholder page serve only when there are no rows to show.
    if (m_repository && !m_repository->changes.isEmpty()) {
        m_content->setCurrentWidget(m_listPage);
        renderList();
    } else if (m_working || (!m_repository && !m_error)) {
        m_content->setCurrentWidget(m_spinnerPage);
    } else {
        m_unavailableTitle->setText(m_error ? QStringLiteral("无法读取项目更改") : QStringLiteral("工作目录没有更改"));
        m_content->setCurrentWidget(m_unavailablePage);
    }
    // Passes m_working on to the hunk buttons. A missing patch view is not created here;
    // newRevision() does that.
    if (m_patch)
        renderPatch();
    emit stateChanged();
}

void GitReview::rebuildList()
{
    m_checks.clear();
    m_rowFrames.clear();
    // Forgetting the mark makes the next renderList() style the focused row again, as the frame
    // that carried it is being deleted.
    m_markedRow.reset();
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const QList<GitChange> changes = m_repository ? m_repository->changes : QList<GitChange>();
    // A first screenful of rows is built at once, the others in groups as they come into view: thousands of
    // rows hold the window for seconds while they are made and laid out.
    const qsizetype first = std::min(changes.size(), kFirstRows);
    for (qsizetype i = 0; i < first; ++i)
        m_rows->addWidget(fileRow(changes[i], m_rowsHost));
    if (first > 0 && changes.size() > first) {
        // The first row stands for the height of all, so at least one must have been built; the
        // test on first ensures it.
        const int rowHeight = m_rowFrames.value(changes.first().path)->sizeHint().height();
        const int spacing = m_rows->spacing();
        for (qsizetype start = first; start < changes.size(); start += kRowGroup) {
            const QList<GitChange> group = changes.mid(start, kRowGroup);
            // A group has one gap fewer than rows: ten rows of 28 with a spacing of 2 take 10 * 30
            // - 2 = 298.
            const int height = int(group.size()) * (rowHeight + spacing) - spacing;
            // When a group is built, its rows enter the maps through fileRow(), and the
            // renderList() call that follows marks the focused row if it is among them.
            m_rows->addWidget(new PendingPiece(
                height,
                [this, group](QWidget* holder) {
                    auto* box = new QWidget(holder);
                    box->setObjectName(QStringLiteral("ReviewFileRows"));
                    auto* column = new QVBoxLayout(box);
                    column->setContentsMargins(0, 0, 0, 0);
                    // Must equal the spacing of the outer column, or the built group would not
                    // match its reckoned height and the list would jump while scrolling.
                    column->setSpacing(m_rows->spacing());
                    for (const GitChange& change : group)
                        column->addWidget(fileRow(change, box));
                    return box;
                },
                [this](QWidget*) { renderList(); }, m_rowsHost));
        }
    }
    // Cut at the runner's limit, the listing lost at least the record it ended in.
    if (m_repository && m_repository->truncated) {
        auto* rest = new QLabel(rowsCutText(1, true), m_rowsHost);
        rest->setObjectName(QStringLiteral("RowsCut"));
        rest->setFont(sized(rest->font(), 11));
        rest->setStyleSheet(colourStyle(secondary()));
        rest->setContentsMargins(6, 6, 6, 6);
        m_rows->addWidget(rest);
    }
    m_rows->addStretch(1);
    m_rowsFill->schedule();
}

// Registers the row in m_checks and m_rowFrames under its path, which is how renderList() reaches
// it later; a second row with the same path would replace the first there.
QWidget* GitReview::fileRow(const GitChange& change, QWidget* parent)
{
    auto* row = new QFrame(parent);
    row->setObjectName(QStringLiteral("ReviewFileRow"));
    row->setProperty("path", change.path);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(7);
    auto* check = new QCheckBox(row);
    // Set before the signal is connected, so building a row does not count as a click. Rows made
    // late pick up a tick from m_selected in the same way.
    check->setChecked(m_selected.contains(change.path));
    check->setAccessibleName(QStringLiteral("选择 ") + rawname::readable(change.path));
    const QString path = change.path;
    connect(check, &QCheckBox::toggled, this, [this, path](bool on) { setChecked(path, on); });
    layout->addWidget(check);
    m_checks.insert(path, check);

    auto* button = new FileButton(row);
    button->setObjectName(QStringLiteral("FocusFile"));
    button->setFlat(true);
    button->setToolTip(plaintext::toolTip(text::escapedLayoutControls(path)));
    button->setAccessibleName(path);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; }"));
    auto* inside = new QHBoxLayout(button);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->setSpacing(6);
    auto* status = new QLabel(QString(change.index) + change.working, button);
    status->setObjectName(QStringLiteral("FileStatus"));
    status->setFont(monospaced(11));
    status->setStyleSheet(colourStyle(secondary()));
    // The labels lie on top of the button and would take the clicks meant for it; with this they
    // fall through.
    status->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(status);
    auto* name = new ElidedLabel(text::escapedLayoutControls(path), Qt::ElideMiddle, button);
    name->setToolTip(QString());
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(name, 1);
    // The button has no text or icon of its own to size it by, so its height is taken from the
    // taller of the two labels.
    button->setMinimumHeight(std::max(status->sizeHint().height(), name->sizeHint().height()));
    connect(button, &QPushButton::clicked, this, [this, path] { focus(path); });
    layout->addWidget(button, 1);
    m_rowFrames.insert(path, row);
    return row;
}

void GitReview::renderList()
{
    for (auto it = m_checks.begin(); it != m_checks.end(); ++it) {
        // Without the blocker, a changed box would call setChecked(), which calls renderList()
        // again in the middle of this loop.
        const QSignalBlocker block(it.value());
        it.value()->setChecked(m_selected.contains(it.key()));
    }
    // Only the rows whose mark changes are styled again: a style sheet set on each of thousands of rows
    // holds the window at every click.
    const std::optional<QString> marked = m_focused && m_rowFrames.contains(*m_focused) ? m_focused : std::nullopt;
    // While the focused file's row is still in an unbuilt group, marked is empty and no row is
    // highlighted; the call made once the group is built then finds the row.
    if (marked != m_markedRow) {
        if (QWidget* row = m_markedRow ? m_rowFrames.value(*m_markedRow) : nullptr)
            row->setStyleSheet(QString());
        if (marked)
            m_rowFrames.value(*marked)->setStyleSheet(
                QStringLiteral("QFrame#ReviewFileRow { background: rgba(0, 0, 0, 20); border-radius: 5px; }"));
        m_markedRow = marked;
    }
    const QList<GitChange> changes = m_repository ? m_repository->changes : QList<GitChange>();
    m_count->setText(QStringLiteral("已选 %1 项").arg(m_selected.size()));
    m_truncated->setVisible(m_repository && m_repository->truncated);
    // Only ticks matter here, not the focused file, and a running operation disables all three
    // buttons.
    m_stage->setEnabled(!m_working && canStage(changes, m_selected));
    m_unstage->setEnabled(!m_working && canUnstage(changes, m_selected));
    m_draft->setEnabled(!m_working && !m_selected.isEmpty());
}

void GitReview::renderPatch()
{
    const QString path = m_focused.value_or(QString());
    // For the same path the patch view is kept, so a comment editor opened from it stays open
    // across a reload. With another file or none it is discarded.
    if (m_patch && (!m_focused || m_patch->path() != path)) {
        m_diffLayout->removeWidget(m_patch);
        m_patch->deleteLater();
        m_patch = nullptr;
    }
    if (!m_focused)
        return;
    if (!m_patch) {
        GitPatchView::Actions actions;
        // The callbacks capture this; the patch view sits inside m_diffArea and so does not
        // outlive the review.
        actions.apply = [this](const GitPatchSection& section, const GitPatchHunk& hunk) { applyHunk(section, hunk); };
        actions.review = [this](const GitPatchSection& section, const GitPatchHunk& hunk) { reviewHunk(section, hunk); };
        actions.submitComment = [this](const GitPatchSection& section, const GitPatchHunk& hunk,
                                       const GitChangedLine& line, const QString& comment) {
            submitComment(section, hunk, line, comment);
        };
        m_patch = new GitPatchView(path, std::move(actions), m_diffArea);
        m_diffLayout->addWidget(m_patch);
    }
    // The values follow the field order of State: sections, loading, error, busy. Calling this
    // often is cheap, as setState() redraws only when one of the first three differs.
    m_patch->setState({m_sections, m_loadingDiff, m_patchError, m_working});
}

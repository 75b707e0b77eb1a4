/*
 * Lets the user browse, search, bookmark and import Google Drive files. Actions that change the
 * place, the query or the account end in relist(), which compares the current criteria with those
 * last listed and starts load() when they differ. load() and loadNext() run as coroutines that
 * fill m_files, then call rebuildRows() for the row widgets and sync() for everything else. A
 * generation id marks each listing, so an answer that arrives after a newer listing has begun is
 * dropped. Coroutines hold the pane through a QPointer and test it after waiting, because the pane
 * may be gone by then.
 */
#include "ui/drive/DriveLibraryPane.h"
#include "ui/kit/PlainText.h"

#include "base/Async.h"
#include "base/AtomicFile.h"
#include "base/Errors.h"
#include "base/FileError.h"
#include "drive/DriveLibraryAccount.h"
#include "library/LibrarySpaceStore.h"
#include "ui/drive/DriveLibrarySignIn.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/ElidedToolButton.h"
#include "ui/kit/Icons.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cerrno>
#include <chrono>
#include <sys/stat.h>

namespace {

const QColor problemColour(0xC0, 0x39, 0x2B);

// Tells a deliberate stop from a real failure, so that importItem() doesn't report the former as a
// problem.
bool isCancellation(std::exception_ptr error)
{
    return errorIs<Cancelled>(error);
}

QLabel* muted(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

// A range of 0 to 0 makes QProgressBar show a busy indicator instead of a percentage.
QProgressBar* spinner(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(48, 8);
    return bar;
}

// A flat button that reads like a link, its name cut with an ellipsis where
// the row is narrower.
ElidedToolButton* linkButton(const QString& text, QWidget* parent)
{
    auto* button = new ElidedToolButton(parent);
    button->setTitle(text);
    button->setToolTip(plaintext::toolTip(text));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { padding: 0; border: none; }"));
    return button;
}

}  // namespace

// Builds the widgets once; from then on sync() decides what is visible and what the labels say.
// The current account revision is remembered here so that accountChanged() can tell a different
// account state from a mere status change.
DriveLibraryPane::DriveLibraryPane(bool shared, LibrarySpaceStore& store, DriveLibraryAccount& account, QWidget* parent)
    : QWidget(parent), m_shared(shared), m_store(store), m_account(account), m_seenRevision(account.revision())
{
    setObjectName(QStringLiteral("DriveLibraryPane"));
    const QColor ink = palette().color(QPalette::WindowText);
    const QColor secondaryInk = palette().color(QPalette::PlaceholderText);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("DrivePaneTitle"));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(26);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    header->addWidget(m_title);
    header->addStretch(1);
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(QStringLiteral("DrivePaneRefresh"));
    m_refresh->setAutoRaise(true);
    m_refresh->setIcon(icons::icon(QStringLiteral("arrow.clockwise"), 15, ink));
    m_refresh->setAccessibleName(QStringLiteral("刷新云端文件"));
    m_refresh->setToolTip(QStringLiteral("刷新云端文件"));
    header->addWidget(m_refresh);
    m_accountButton = new QPushButton(QStringLiteral("账号"), this);
    m_accountButton->setObjectName(QStringLiteral("DrivePaneAccount"));
    header->addWidget(m_accountButton);
    layout->addLayout(header);
    connect(m_refresh, &QToolButton::clicked, this, &DriveLibraryPane::refresh);
    connect(m_accountButton, &QPushButton::clicked, this, &DriveLibraryPane::showAccountSheet);

    // The sign-in prompt and the m_connected body share the space below the header; sync() shows
    // one of them at a time.
    m_prompt = new QWidget(this);
    auto* prompt = new QVBoxLayout(m_prompt);
    prompt->setSpacing(12);
    prompt->addStretch(1);
    m_promptIcon = new QLabel(m_prompt);
    m_promptIcon->setAlignment(Qt::AlignCenter);
    prompt->addWidget(m_promptIcon);
    m_promptText = new QLabel(m_prompt);
    m_promptText->setAlignment(Qt::AlignCenter);
    QFont headline = m_promptText->font();
    headline.setBold(true);
    m_promptText->setFont(headline);
    prompt->addWidget(m_promptText);
    auto* connectButton = new QPushButton(QStringLiteral("连接 Google Drive"), m_prompt);
    connectButton->setObjectName(QStringLiteral("DrivePaneConnect"));
    connectButton->setDefault(true);
    prompt->addWidget(connectButton, 0, Qt::AlignHCenter);
    prompt->addStretch(1);
    layout->addWidget(m_prompt, 1);
    connect(connectButton, &QPushButton::clicked, this, &DriveLibraryPane::showAccountSheet);

    m_connected = new QWidget(this);
    auto* body = new QVBoxLayout(m_connected);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(18);
    auto* searchFrame = new QFrame(m_connected);
    searchFrame->setObjectName(QStringLiteral("DrivePaneSearchFrame"));
    searchFrame->setStyleSheet(QStringLiteral("#DrivePaneSearchFrame { border: 1px solid rgba(0,0,0,0.12); border-radius: 15px; }"));
    auto* searchRow = new QHBoxLayout(searchFrame);
    searchRow->setContentsMargins(9, 5, 9, 5);
    auto* glass = new QLabel(searchFrame);
    glass->setPixmap(icons::pixmap(QStringLiteral("magnifyingglass"), 14, secondaryInk, devicePixelRatioF()));
    searchRow->addWidget(glass);
    m_search = new QLineEdit(searchFrame);
    m_search->setObjectName(QStringLiteral("DrivePaneSearch"));
    m_search->setPlaceholderText(QStringLiteral("搜索文件名称"));
    m_search->setFrame(false);
    searchRow->addWidget(m_search, 1);
    body->addWidget(searchFrame);
    // textEdited fires for the user's typing but not for setText(), so sync() can write the field
    // without starting another search.
    connect(m_search, &QLineEdit::textEdited, this, &DriveLibraryPane::setQuery);

    m_backRow = new QWidget(m_connected);
    auto* back = new QHBoxLayout(m_backRow);
    back->setContentsMargins(0, 0, 0, 0);
    auto* backButton = new QToolButton(m_backRow);
    backButton->setObjectName(QStringLiteral("DrivePaneBack"));
    backButton->setAutoRaise(true);
    backButton->setIcon(icons::icon(QStringLiteral("chevron.left"), 13, ink));
    backButton->setAccessibleName(QStringLiteral("返回上一级"));
    backButton->setToolTip(QStringLiteral("返回上一级"));
    back->addWidget(backButton);
    // A long folder name is cut in its middle, whole in its tooltip.
    m_folderName = new ElidedLabel(QString(), Qt::ElideMiddle, m_backRow);
    m_folderName->setObjectName(QStringLiteral("DrivePaneFolder"));
    m_folderName->setFont(headline);
    back->addWidget(m_folderName, 1);
    body->addWidget(m_backRow);
    connect(backButton, &QToolButton::clicked, this, &DriveLibraryPane::goBack);

    m_problemLabel = new QLabel(m_connected);
    m_problemLabel->setObjectName(QStringLiteral("DrivePaneProblem"));
    m_problemLabel->setWordWrap(true);
    // Problem texts may quote names or messages from elsewhere, so they are shown literally and
    // not interpreted as markup.
    m_problemLabel->setTextFormat(Qt::PlainText);
    m_problemLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette red = m_problemLabel->palette();
    red.setColor(QPalette::WindowText, problemColour);
    m_problemLabel->setPalette(red);
    body->addWidget(m_problemLabel);
    m_noticeLabel = muted(QString(), m_connected);
    m_noticeLabel->setObjectName(QStringLiteral("DrivePaneNotice"));
    m_noticeLabel->setWordWrap(true);
    body->addWidget(m_noticeLabel);

    // The order in which the pages are added matters: sync() selects them by index, 0 for loading,
    // 1 for empty and 2 for the rows.
    m_content = new QStackedWidget(m_connected);
    auto* loadingPage = new QWidget(m_content);
    auto* loadingLayout = new QVBoxLayout(loadingPage);
    loadingLayout->addWidget(spinner(loadingPage), 0, Qt::AlignHCenter | Qt::AlignTop);
    loadingLayout->addStretch(1);
    m_content->addWidget(loadingPage);
    auto* emptyPage = new QWidget(m_content);
    auto* emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->addStretch(1);
    m_emptyIcon = new QLabel(emptyPage);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(m_emptyIcon);
    m_emptyTitle = plaintext::label(QString(), emptyPage);
    m_emptyTitle->setObjectName(QStringLiteral("DrivePaneEmpty"));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    QFont emptyFont = m_emptyTitle->font();
    emptyFont.setPixelSize(17);
    emptyFont.setBold(true);
    m_emptyTitle->setFont(emptyFont);
    emptyLayout->addWidget(m_emptyTitle);
    emptyLayout->addStretch(2);
    m_content->addWidget(emptyPage);
    auto* scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rows = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    scroll->setWidget(m_rows);
    m_content->addWidget(scroll);
    body->addWidget(m_content, 1);
    layout->addWidget(m_connected, 1);

    connect(&m_account, &DriveLibraryAccount::changed, this, &DriveLibraryPane::accountChanged);
    sync();
}

// Cancelling spares work whose result nobody will see. The coroutines may still resume after this,
// and their QPointer then reads null.
DriveLibraryPane::~DriveLibraryPane()
{
    if (m_listing)
        m_listing->cancel();
    if (m_importer)
        m_importer->cancel();
}

// Gathers what determines a listing's content. m_reload is part of it so that refresh() can force
// a new listing of an unchanged place: raising the counter makes the criteria differ.
DriveLibraryPane::Criteria DriveLibraryPane::criteria() const
{
    return {m_shared, m_query, m_path.isEmpty() ? std::nullopt : std::optional(m_path.last().id), m_account.revision(), m_reload};
}

// Yields nothing when the file has no web address or when StoredUrl rejects it. row() uses the
// same test to decide whether to offer the link button, and importItem() passes the result along
// with the imported copy.
std::optional<LibraryDriveSource> DriveLibraryPane::source(const DriveLibraryFile& file)
{
    const std::optional<QUrl> url = file.webURL();
    if (!url)
        return std::nullopt;
    const std::optional<StoredUrl> stored = StoredUrl::parse(url->toString(QUrl::FullyEncoded));
    if (!stored)
        return std::nullopt;
    return LibraryDriveSource{file.id, file.name, file.ownerName(), *stored, file.mimeType};
}

void DriveLibraryPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The widget already counts as visible inside its show event, so relist() gets past its
    // visibility check here.
    relist();
}

// Stops both kinds of background work when the pane is hidden. An import under way is given up
// too, not continued unseen.
void DriveLibraryPane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (const auto listing = std::exchange(m_listing, std::nullopt))
        listing->cancel();
    // Forgetting the criteria makes the next show fetch again, even when place, query and account
    // are unchanged.
    m_listed.reset();
    // m_importer is emptied before the cancelled coroutine finishes, so its own identity check
    // will fail; m_importing therefore has to be cleared here, or further imports would stay
    // blocked.
    if (const auto importer = std::exchange(m_importer, std::nullopt)) {
        importer->cancel();
        m_importing.reset();
    }
    sync();
}

// Folder path and query belong to one of the two views, so switching drops them and starts at the
// top level. Setting the current value again keeps the user's place.
void DriveLibraryPane::setShared(bool shared)
{
    if (shared == m_shared)
        return;
    m_shared = shared;
    resetPlace();
    relist();
}

void DriveLibraryPane::resetPlace()
{
    m_path.clear();
    m_query.clear();
    m_notice.reset();
}

// The account signals more than changes of revision. The place is reset only for a new revision,
// since folder ids from the former one may mean nothing now. The final sync() also refreshes the
// connected state when relist() finds nothing to fetch.
void DriveLibraryPane::accountChanged()
{
    if (m_account.revision() != m_seenRevision) {
        m_seenRevision = m_account.revision();
        resetPlace();
    }
    relist();
    sync();
}

void DriveLibraryPane::setQuery(const QString& query)
{
    m_query = query;
    relist();
}

// The path is a stack of opened folders whose last entry is the one listed. The query is cleared
// so that the folder opens with its whole content, not filtered by the search that led to it.
void DriveLibraryPane::openFolder(const DriveLibraryFile& folder)
{
    m_path.append(folder);
    m_query.clear();
    relist();
}

// At the top level the path is empty and stays so, but the query is still cleared.
void DriveLibraryPane::goBack()
{
    if (!m_path.isEmpty())
        m_path.removeLast();
    m_query.clear();
    relist();
}

void DriveLibraryPane::refresh()
{
    ++m_reload;
    relist();
}

// Starts a new listing if one is needed. Callers may use it freely after any change of state, as
// equal criteria lead to no second request.
void DriveLibraryPane::relist()
{
    // A hidden pane fetches nothing and leaves m_listed alone; showEvent() calls again and catches
    // up.
    if (!isVisible()) {
        sync();
        return;
    }
    const Criteria now = criteria();
    if (m_listed == now) {
        sync();
        return;
    }
    // Recorded before the request runs, so a repeated call while it is pending doesn't start the
    // same listing twice. A failed listing also keeps its criteria, and the user retries it
    // through refresh().
    m_listed = now;
    if (const auto listing = std::exchange(m_listing, std::nullopt))
        listing->cancel();
    // The token kept in m_listing and the one handed to load() stand for the same cancellation,
    // which is how a later relist() or hideEvent() reaches this request.
    const CancellationToken cancel;
    m_listing = cancel;
    load(cancel);
}

// Clears the previous listing at once and fetches the first page of the new one. The old row
// widgets stay in place until rebuildRows(), out of sight behind the loading page.
void DriveLibraryPane::load(CancellationToken cancel)
{
    // Replacing the generation makes any load() or loadNext() still in flight discard its result.
    const QUuid token = QUuid::createUuid();
    m_generation = token;
    m_files.clear();
    m_next.reset();
    m_problem.reset();
    // A loadNext() overtaken by this listing leaves without touching m_paging, so the flag must be
    // lowered here.
    m_paging = false;
    if (!m_account.connected()) {
        m_loading = false;
        sync();
        return;
    }
    m_loading = true;
    sync();
    QPointer<DriveLibraryPane> self(this);
    async::launch([](QPointer<DriveLibraryPane> self, QUuid token, CancellationToken cancel) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            // Waits for a pause in typing. Each keystroke goes through relist(), which cancels the
            // wait of the one before, so typing three letters quickly sends one request. Browsing
            // without a query starts immediately.
            if (!self->m_query.isEmpty())
                co_await async::sleep(std::chrono::milliseconds(searchDelayMs), cancel);
            if (!self)
                co_return;
            // The request's parameters are copied before the awaits below, so it describes one
            // consistent place even if the pane's state moves on meanwhile.
            const QString query = self->m_query;
            const bool shared = self->m_shared;
            const std::optional<QString> folder = self->m_path.isEmpty() ? std::nullopt : std::optional(self->m_path.last().id);
            DriveLibraryAccount& account = self->m_account;
            const QUuid revision = account.revision();
            const DriveLibraryAPI api = account.api();
            const QString accessToken = co_await account.access();
            const DriveLibraryPage page = co_await api.list(accessToken, query, shared, std::nullopt, folder, cancel);
            if (!self)
                co_return;
            // The account may have changed while the token or the page was being fetched; files of
            // the earlier revision must not appear under the new one.
            if (self->m_account.revision() != revision)
                throw Cancelled();
            cancel.throwIfCancelled();
            // Files and page token are stored together, since the token continues exactly this
            // listing.
            if (self->m_generation == token) {
                self->m_files = page.files;
                self->m_next = page.nextPageToken;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // A superseded listing must leave the loading flag, the problem and the rows alone: they
        // now belong to its successor.
        if (!self || self->m_generation != token)
            co_return;
        // A cancelled request ends without a message; other failures are shown in the problem
        // label.
        if (failure && !cancel.isCancelled())
            self->m_problem = async::describe(failure);
        self->m_loading = false;
        self->rebuildRows();
        self->sync();
    }(self, token, cancel));
}

// Appends the following page to the current listing. It returns when there is no further page or
// when a request is already running, so a double click doesn't fetch the same page twice.
void DriveLibraryPane::loadNext()
{
    if (!m_next || m_paging || m_loading)
        return;
    // The generation is read, not renewed: this page belongs to the existing listing, and a load()
    // started meanwhile makes the two ids differ.
    const QUuid remembered = m_generation;
    m_paging = true;
    sync();
    QPointer<DriveLibraryPane> self(this);
    async::launch([](QPointer<DriveLibraryPane> self, QUuid remembered) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            const QString query = self->m_query;
            const bool shared = self->m_shared;
            const std::optional<QString> folder = self->m_path.isEmpty() ? std::nullopt : std::optional(self->m_path.last().id);
            const std::optional<QString> pageToken = self->m_next;
            DriveLibraryAccount& account = self->m_account;
            const QUuid revision = account.revision();
            const DriveLibraryAPI api = account.api();
            const QString accessToken = co_await account.access();
            const DriveLibraryPage page = co_await api.list(accessToken, query, shared, pageToken, folder);
            if (!self)
                co_return;
            if (self->m_account.revision() != revision)
                throw Cancelled();
            if (self->m_generation == remembered) {
                // A file can turn up again on a later page when the remote list shifts between
                // requests. With a, b, c listed and a page of c, d, only d is appended and the
                // order stays.
                QSet<QString> listed;
                for (const DriveLibraryFile& file : self->m_files)
                    listed.insert(file.id);
                for (const DriveLibraryFile& file : page.files) {
                    if (!listed.contains(file.id)) {
                        listed.insert(file.id);
                        self->m_files.append(file);
                    }
                }
                // An absent token marks the last page and makes sync() hide the button. After a
                // failure the old token is still in place, so the same page can be requested
                // again.
                self->m_next = page.nextPageToken;
                self->m_problem.reset();
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || self->m_generation != remembered)
            co_return;
        if (failure)
            self->m_problem = async::describe(failure);
        self->m_paging = false;
        self->rebuildRows();
        self->sync();
    }(self, remembered));
}

// Stores a reference to the file without downloading its content. The link and name are copied
// into the coroutine, as the row they came from may be rebuilt before the store answers.
void DriveLibraryPane::saveLink(const DriveLibraryFile& file)
{
    const std::optional<LibraryDriveSource> link = source(file);
    if (!link)
        return;
    QPointer<DriveLibraryPane> self(this);
    async::launch([](QPointer<DriveLibraryPane> self, LibraryDriveSource link, QString name) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            co_await self->m_store.saveDriveReference(link);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        // Notice and problem replace each other, so an old success message doesn't stand beside a
        // new error.
        if (failure) {
            self->m_notice.reset();
            self->m_problem = async::describe(failure);
        } else {
            self->m_problem.reset();
            self->m_notice = QStringLiteral("已收藏云端链接：") + name;
        }
        self->sync();
    }(self, *link, file.name));
}

// Downloads the file, writes it to a temporary folder and hands it to the store. One import runs
// at a time, with m_importing naming the file whose row shows the spinner.
void DriveLibraryPane::importItem(const DriveLibraryFile& file)
{
    if (m_importing)
        return;
    m_importing = file.id;
    m_notice.reset();
    m_problem.reset();
    const CancellationToken cancel;
    m_importer = cancel;
    // Rebuilding now puts the spinner into this row and disables the import buttons of the others.
    rebuildRows();
    sync();
    QPointer<DriveLibraryPane> self(this);
    async::launch([](QPointer<DriveLibraryPane> self, DriveLibraryFile file, CancellationToken cancel) -> QCoro::Task<> {
        std::exception_ptr failure;
        QString folder;
        try {
            const QByteArray bytes = co_await self->m_account.download(file, cancel);
            // The download may finish although it was cancelled; this keeps its bytes from being
            // written and imported.
            cancel.throwIfCancelled();
            if (!self)
                throw Cancelled();
            // A folder only this user can enter: the bytes may be private.
            folder = QDir::tempPath() + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
            // mkdir sets the mode as it creates the folder, so there is no moment with wider
            // access. It also fails if the path already exists, and a folder made by someone else
            // is not reused.
            if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) {
                // errno is copied first, because the calls that follow could overwrite it.
                const int code = errno;
                // Emptying folder tells the cleanup below that nothing was created, while the
                // error still carries the path.
                const QString failed = std::exchange(folder, QString());
                throw FileError(QStringLiteral("mkdir"), failed, code);
            }
            const QString path = folder + u'/' + file.filename();
            atomicfile::Options options;
            options.mode = 0600;
            options.syncFolder = false;
            atomicfile::write(path, bytes, options);
            // The await has to end before the cleanup below, since the store reads the file from
            // the temporary folder.
            co_await self->m_store.importFile(path, source(file));
            if (self)
                self->m_notice = QStringLiteral("已导入资料空间：") + file.filename();
        } catch (...) {
            failure = std::current_exception();
        }
        // Reached after success, failure and cancellation alike, and placed before the check on
        // self so that the private copy goes even when the pane is gone.
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
        if (!self)
            co_return;
        if (failure && !cancel.isCancelled() && !isCancellation(failure))
            self->m_problem = async::describe(failure);
        // After hiding and showing the pane, a second import may already be running. Comparing
        // tokens lets just the import that still owns the state clear it.
        if (self->m_importer && *self->m_importer == cancel) {
            self->m_importing.reset();
            self->m_importer.reset();
        }
        self->rebuildRows();
        self->sync();
    }(self, file, cancel));
}

// Opens the account sheet, or raises the one already open. The sheet deletes itself on close, and
// the test counts on m_sheet being null once that has happened.
void DriveLibraryPane::showAccountSheet()
{
    if (m_sheet) {
        m_sheet->raise();
        return;
    }
    m_sheet = new DriveLibrarySignIn(m_account, this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->setWindowModality(Qt::WindowModal);
    m_sheet->open();
}

// Brings the fixed widgets in line with the current state and fetches nothing, so it can be called
// at any time. The file rows are not touched here, apart from the button for more; they need
// rebuildRows().
void DriveLibraryPane::sync()
{
    const bool connected = m_account.connected();
    m_title->setText(m_shared ? QStringLiteral("与你共享") : QStringLiteral("Google Drive"));
    m_refresh->setVisible(connected);
    m_accountButton->setVisible(connected);
    m_prompt->setVisible(!connected);
    m_connected->setVisible(connected);
    m_promptIcon->setPixmap(icons::pixmap(m_shared ? QStringLiteral("person.2") : QStringLiteral("externaldrive"), 34,
                                          palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
    m_promptText->setText(m_shared ? QStringLiteral("查看他人与你共享的文件") : QStringLiteral("浏览 Google Drive 文件"));
    // Writing an equal text would still move the cursor to the end, which would disturb someone
    // editing in the middle of the query.
    if (m_search->text() != m_query)
        m_search->setText(m_query);
    m_backRow->setVisible(!m_path.isEmpty());
    m_folderName->setFullText(m_path.isEmpty() ? QString() : m_path.last().name);
    m_problemLabel->setVisible(m_problem.has_value());
    m_problemLabel->setText(m_problem.value_or(QString()));
    m_noticeLabel->setVisible(m_notice.has_value());
    m_noticeLabel->setText(m_notice.value_or(QString()));
    // Loading wins over the rest. The empty page needs a listing without files and without a
    // problem; after a failure the row page is chosen, so that an error isn't presented as an
    // empty drive.
    if (m_loading) {
        m_content->setCurrentIndex(0);
    } else if (m_files.isEmpty() && !m_problem) {
        m_content->setCurrentIndex(1);
        m_emptyTitle->setText(!m_query.isEmpty() ? QStringLiteral("没有匹配的文件")
                              : m_shared         ? QStringLiteral("暂无与你共享的文件")
                                                 : QStringLiteral("暂无云端文件"));
        m_emptyIcon->setPixmap(icons::pixmap(m_query.isEmpty() ? QStringLiteral("folder") : QStringLiteral("magnifyingglass"), 34,
                                             palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
    } else {
        m_content->setCurrentIndex(2);
    }
    // The button doesn't exist until rebuildRows() has run for the first time.
    if (m_more) {
        m_more->setVisible(m_next.has_value() && !m_loading);
        m_more->setEnabled(!m_paging);
        m_more->setText(m_paging ? QStringLiteral("正在加载…") : QStringLiteral("加载更多"));
    }
}

// Replaces the rows with new ones for m_files. The new button for more starts with default text
// and visibility, so callers follow up with sync().
void DriveLibraryPane::rebuildRows()
{
    // Deleting a layout item doesn't delete its widget, so both are handled; spacing and stretch
    // items have no widget. deleteLater() is needed because importItem() gets here from a click on
    // a button inside one of these rows, which must survive until its handler returns.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_more = nullptr;
    for (const DriveLibraryFile& file : m_files) {
        m_rowsLayout->addWidget(row(file));
        auto* divider = new QFrame(m_rows);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        divider->setStyleSheet(QStringLiteral("color: rgba(0,0,0,0.08);"));
        m_rowsLayout->addWidget(divider);
    }
    m_more = new QPushButton(QStringLiteral("加载更多"), m_rows);
    m_more->setObjectName(QStringLiteral("DrivePaneMore"));
    m_rowsLayout->addSpacing(12);
    m_rowsLayout->addWidget(m_more, 0, Qt::AlignLeft);
    m_rowsLayout->addStretch(1);
    connect(m_more, &QPushButton::clicked, this, &DriveLibraryPane::loadNext);
}

// Builds the widgets for one file. The click handlers capture copies of the file or its address,
// because m_files may be cleared or replaced while the row still exists.
QWidget* DriveLibraryPane::row(const DriveLibraryFile& file)
{
    auto* row = new QWidget(m_rows);
    row->setObjectName(QStringLiteral("DrivePaneRow"));
    row->setProperty("driveId", file.id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 10, 0, 10);
    line->setSpacing(12);
    const QColor secondaryInk = palette().color(QPalette::PlaceholderText);
    auto* icon = new QLabel(row);
    icon->setPixmap(icons::pixmap(file.isFolder() ? QStringLiteral("folder") : QStringLiteral("doc.text"), 18, secondaryInk,
                                  devicePixelRatioF()));
    line->addWidget(icon);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    const std::optional<QUrl> web = file.webURL();
    // Folders open inside the pane even if they have a web address; other files open in the
    // browser, and a file without an address gets a plain label.
    if (file.isFolder()) {
        ElidedToolButton* open = linkButton(file.name, row);
        open->setObjectName(QStringLiteral("DrivePaneRowOpen"));
        connect(open, &QToolButton::clicked, this, [this, file] { openFolder(file); });
        column->addWidget(open, 0, Qt::AlignLeft);
    } else if (web) {
        ElidedToolButton* open = linkButton(file.name, row);
        open->setObjectName(QStringLiteral("DrivePaneRowOpen"));
        const QUrl url = *web;
        connect(open, &QToolButton::clicked, this, [url] { QDesktopServices::openUrl(url); });
        column->addWidget(open, 0, Qt::AlignLeft);
    } else {
        auto* name = new ElidedLabel(file.name, Qt::ElideRight, row);
        column->addWidget(name);
    }
    QStringList details;
    if (const auto owner = file.ownerName())
        details << *owner;
    // The first ten characters of an RFC 3339 timestamp are its calendar date; the time of day is
    // dropped.
    if (file.modifiedTime)
        details << file.modifiedTime->left(10);
    // An owner's long name is cut at the row's edge, whole in its tooltip.
    auto* detailLine = new ElidedLabel(details.join(QStringLiteral("  ")), Qt::ElideRight, row);
    QPalette palette = detailLine->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    detailLine->setPalette(palette);
    detailLine->setObjectName(QStringLiteral("DrivePaneRowDetails"));
    QFont caption = detailLine->font();
    caption.setPixelSize(11);
    detailLine->setFont(caption);
    column->addWidget(detailLine);
    line->addLayout(column, 1);

    if (source(file)) {
        auto* link = new QPushButton(QStringLiteral("收藏云端链接"), row);
        link->setObjectName(QStringLiteral("DrivePaneRowLink"));
        link->setAccessibleName(QStringLiteral("收藏云端链接 ") + file.name);
        connect(link, &QPushButton::clicked, this, [this, file] { saveLink(file); });
        line->addWidget(link);
    }
    // An empty m_importing equals no id, so without an import no row gets a spinner. Otherwise the
    // import button appears for ordinary files and for Google's own formats that have an export
    // format; the remaining ones get neither.
    if (m_importing == file.id) {
        line->addWidget(spinner(row));
    } else if (!file.isGoogleNative() || file.exportFormat()) {
        auto* copy = new QPushButton(QStringLiteral("导入本地副本"), row);
        copy->setObjectName(QStringLiteral("DrivePaneRowImport"));
        copy->setAccessibleName(QStringLiteral("导入本地副本 ") + file.name);
        // Mirrors the check in importItem(): while one file is being imported, the others can't be
        // started.
        copy->setEnabled(!m_importing);
        connect(copy, &QPushButton::clicked, this, [this, file] { importItem(file); });
        line->addWidget(copy);
    }
    return row;
}

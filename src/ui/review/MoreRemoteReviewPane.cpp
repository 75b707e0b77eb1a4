/*
 * Takes a pasted pull or merge request link, fetches its changed files one page at a time and
 * hands a chosen file's diff on as a review prompt. The handlers for input, paging and selection
 * change the state members, and render() then redraws the widgets from them. Each load replaces
 * the query and cancels the previous token before its coroutine starts, so a late answer to an
 * earlier request finds its token cancelled and changes nothing. Result and selection belong to
 * the current query and are dropped when it changes.
 */
#include "ui/review/MoreRemoteReviewPane.h"
#include "ui/kit/PlainText.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "ui/review/ReviewWidgets.h"
#include "ui/kit/Icons.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace reviewwidgets;

// Builds the widgets once; afterwards they are only shown, hidden or refilled. render() has to
// come last, since it touches widgets from all parts of the layout.
MoreRemoteReviewPane::MoreRemoteReviewPane(OnReview onReview, ReviewRequestClient client, QWidget* parent)
    : QWidget(parent), m_onReview(std::move(onReview)), m_client(std::move(client)),
      m_openLink([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("MoreRemoteReviewPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* heading = new QLabel(QStringLiteral("公开 GitHub 拉取请求或 GitLab 合并请求"), this);
    heading->setFont(sized(heading->font(), 13, true));
    layout->addWidget(heading);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("RequestLink"));
    m_field->setPlaceholderText(QStringLiteral("粘贴 %1 上的拉取请求或 %2 上的合并请求链接")
                                    .arg(QLatin1String(ReviewRequestLink::kGitHubWebHost),
                                         QLatin1String(ReviewRequestLink::kGitLabWebHost)));
    connect(m_field, &QLineEdit::textChanged, this, &MoreRemoteReviewPane::setInput);
    connect(m_field, &QLineEdit::returnPressed, this, &MoreRemoteReviewPane::read);
    layout->addWidget(m_field);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    m_read = new QPushButton(QStringLiteral("读取差异"), this);
    m_read->setObjectName(QStringLiteral("ReadRequest"));
    connect(m_read, &QPushButton::clicked, this, &MoreRemoteReviewPane::read);
    actions->addWidget(m_read);
    m_browser = new QPushButton(icons::icon(QStringLiteral("arrow.up.right.square"), 14, QColor(0x1f, 0x6f, 0xeb)),
                                QStringLiteral("在浏览器查看"), this);
    m_browser->setObjectName(QStringLiteral("OpenRequestPage"));
    m_browser->setFlat(true);
    m_browser->setCursor(Qt::PointingHandCursor);
    m_browser->setStyleSheet(QStringLiteral("QPushButton { color: #1f6feb; border: none; }"));
    connect(m_browser, &QPushButton::clicked, this, [this] {
        // Parsed from the field's text and not taken from m_query, so the page can be opened
        // before anything was fetched.
        if (const std::optional<ReviewRequestLink> link = ReviewRequestLink::parse(m_input); link && m_openLink)
            m_openLink(link->webURL);
    });
    actions->addWidget(m_browser);
    m_spinner = new ReviewSpinner(16, this);
    actions->addWidget(m_spinner);
    actions->addStretch(1);
    layout->addLayout(actions);

    m_hint = new QLabel(QStringLiteral("请使用 GitHub 的 /pull/编号 或 GitLab 的 /-/merge_requests/编号 链接。"), this);
    m_hint->setObjectName(QStringLiteral("RequestHint"));
    m_hint->setFont(sized(m_hint->font(), 11));
    m_hint->setStyleSheet(colourStyle(secondary()));
    layout->addWidget(m_hint);

    m_errorLine = plaintext::label(QString(), this);
    m_errorLine->setObjectName(QStringLiteral("RequestError"));
    m_errorLine->setWordWrap(true);
    m_errorLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorLine->setFont(sized(m_errorLine->font(), 12));
    m_errorLine->setStyleSheet(colourStyle(red()));
    layout->addWidget(m_errorLine);

    // The page that arrived.
    m_resultBlock = new QWidget(this);
    auto* block = new QVBoxLayout(m_resultBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(12);
    auto* line = new QFrame(m_resultBlock);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: #e3e3e3;"));
    block->addWidget(line);
    auto* paging = new QHBoxLayout;
    paging->setSpacing(6);
    m_project = new ElidedLabel(QString(), Qt::ElideMiddle, m_resultBlock);
    m_project->setObjectName(QStringLiteral("RequestProject"));
    paging->addWidget(m_project, 1);
    m_previous = new QToolButton(m_resultBlock);
    m_previous->setObjectName(QStringLiteral("PreviousFiles"));
    m_previous->setIcon(icons::icon(QStringLiteral("chevron.left"), 14, palette().color(QPalette::WindowText)));
    m_previous->setAccessibleName(QStringLiteral("上一页文件"));
    m_previous->setToolTip(QStringLiteral("上一页文件"));
    connect(m_previous, &QToolButton::clicked, this, &MoreRemoteReviewPane::previousPage);
    paging->addWidget(m_previous);
    m_pageLabel = new QLabel(m_resultBlock);
    m_pageLabel->setObjectName(QStringLiteral("PageLabel"));
    m_pageLabel->setStyleSheet(colourStyle(secondary()));
    paging->addWidget(m_pageLabel);
    m_next = new QToolButton(m_resultBlock);
    m_next->setObjectName(QStringLiteral("NextFiles"));
    m_next->setIcon(icons::icon(QStringLiteral("chevron.right"), 14, palette().color(QPalette::WindowText)));
    m_next->setAccessibleName(QStringLiteral("下一页文件"));
    m_next->setToolTip(QStringLiteral("下一页文件"));
    connect(m_next, &QToolButton::clicked, this, &MoreRemoteReviewPane::nextPage);
    paging->addWidget(m_next);
    block->addLayout(paging);

    m_files = new QWidget(m_resultBlock);
    auto* files = new QVBoxLayout(m_files);
    files->setContentsMargins(0, 0, 0, 0);
    files->setSpacing(12);
    auto* pickerRow = new QHBoxLayout;
    auto* pickerTitle = new QLabel(QStringLiteral("更改文件"), m_files);
    pickerRow->addWidget(pickerTitle);
    m_picker = new QComboBox(m_files);
    m_picker->setObjectName(QStringLiteral("ChangedFiles"));
    m_picker->setAccessibleName(QStringLiteral("更改文件"));
    // The size hint follows the minimum length of 20 characters and not the longest path, so one
    // deep path does not force the pane wider.
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_picker->setMinimumContentsLength(20);
    // activated comes from the user's choice only, not from setCurrentIndex(), so the refill in
    // render() does not lead back into select().
    connect(m_picker, &QComboBox::activated, this, [this](int index) { select(m_picker->itemText(index)); });
    pickerRow->addWidget(m_picker, 1);
    files->addLayout(pickerRow);
    auto* excerpt = new QScrollArea(m_files);
    excerpt->setObjectName(QStringLiteral("RequestExcerpt"));
    excerpt->setFrameShape(QFrame::NoFrame);
    excerpt->setWidgetResizable(true);
    excerpt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    excerpt->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Created without a parent because setWidget() below passes ownership to the scroll area.
    m_excerptText = new QLabel;
    m_excerptText->setObjectName(QStringLiteral("ExcerptText"));
    // The default format guesses, and a diff of HTML could then be drawn as markup instead of
    // being shown as text.
    m_excerptText->setTextFormat(Qt::PlainText);
    m_excerptText->setFont(monospaced());
    m_excerptText->setWordWrap(false);
    m_excerptText->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_excerptText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_excerptText->setContentsMargins(10, 10, 10, 10);
    m_excerptText->setStyleSheet(QStringLiteral("QLabel#ExcerptText { background: rgba(0, 0, 0, 10); border-radius: 7px; }"));
    excerpt->setWidget(m_excerptText);
    m_excerpt = excerpt;
    files->addWidget(excerpt, 1);
    m_review = new QPushButton(QStringLiteral("审查此文件的差异"), m_files);
    m_review->setObjectName(QStringLiteral("ReviewRemoteFile"));
    connect(m_review, &QPushButton::clicked, this, &MoreRemoteReviewPane::reviewSelected);
    files->addWidget(m_review, 0, Qt::AlignLeft);
    m_note = new QLabel(QStringLiteral("平台未提供此文件的文本差异。可在浏览器查看文件详情。"), m_files);
    m_note->setObjectName(QStringLiteral("NoPatchNote"));
    m_note->setStyleSheet(colourStyle(secondary()));
    files->addWidget(m_note);
    block->addWidget(m_files, 1);
    m_emptyPage = new QLabel(QStringLiteral("此页没有文件更改。"), m_resultBlock);
    m_emptyPage->setObjectName(QStringLiteral("EmptyPage"));
    m_emptyPage->setStyleSheet(colourStyle(secondary()));
    block->addWidget(m_emptyPage);
    layout->addWidget(m_resultBlock, 1);
    layout->addStretch(0);
    render();
}

MoreRemoteReviewPane::~MoreRemoteReviewPane()
{
    // A fetch that resumes later sees the cancelled token and returns before it writes to a
    // member.
    m_fetch.cancel();
}

// Takes text typed into the field as well as text set by a caller. The loaded state is kept as
// long as the text still parses to the link of the current query; any other text, including one
// that is no link, drops it.
void MoreRemoteReviewPane::setInput(const QString& text)
{
    m_input = text;
    if (m_field->text() != text) {
        // Without the blocker, setText() would emit textChanged and run this method a second time.
        // When the call came from the field itself the texts are equal and this step is skipped.
        const QSignalBlocker block(m_field);
        m_field->setText(text);
    }
    const std::optional<ReviewRequestLink> link = ReviewRequestLink::parse(text);
    // Without a query this is empty, so text that is no link compares equal and there is nothing
    // to reset. A failed load keeps its query, so its error stays visible until the link changes.
    const std::optional<ReviewRequestLink> current = m_query ? std::optional(m_query->link) : std::nullopt;
    if (link != current) {
        m_fetch.cancel();
        m_query.reset();
        m_result.reset();
        m_selected.reset();
        m_error.reset();
        // The cancelled fetch returns without clearing the flag, so it is cleared here; otherwise
        // the spinner would stay and read() would refuse to start.
        m_loading = false;
    }
    render();
}

// Starts at page 1 of the link in the field. Return in the field gets here even while the button
// is disabled, hence the separate check of m_loading.
void MoreRemoteReviewPane::read()
{
    if (m_loading)
        return;
    if (const std::optional<ReviewRequestLink> link = ReviewRequestLink::parse(m_input))
        load(*link, 1);
}

// Pages count from 1. Paging follows the link of the query, not the text of the field.
void MoreRemoteReviewPane::previousPage()
{
    if (m_query && m_query->page > 1)
        load(m_query->link, m_query->page - 1);
}

// Whether another page exists is known only from the result, so this does nothing while a load is
// running or after one failed.
void MoreRemoteReviewPane::nextPage()
{
    if (m_query && m_result && m_result->hasNext)
        load(m_query->link, m_query->page + 1);
}

void MoreRemoteReviewPane::load(const ReviewRequestLink& link, int page)
{
    m_result.reset();
    m_selected.reset();
    m_error.reset();
    m_loading = true;
    // The paging methods pass a reference into m_query. The new Query copies the link before the
    // assignment overwrites it; resetting m_query along with the members above would leave link
    // dangling.
    m_query = Query{link, page, QUuid::createUuid()};
    // Cancel first, then replace: the running fetch shares the old token, and once that is
    // overwritten nothing here could cancel it.
    m_fetch.cancel();
    m_fetch = CancellationToken();
    // Drawn before the launch, so the old page disappears and the spinner shows while the request
    // is under way.
    render();
    async::launch(fetch(*m_query, m_fetch));
}

// Query and token are taken by value, so they live in the coroutine's frame and stay unchanged
// when m_query and m_fetch are replaced during the wait.
QCoro::Task<> MoreRemoteReviewPane::fetch(Query query, CancellationToken token)
{
    try {
        ReviewFilePage page = co_await m_client.fetch(query.link, query.page, token);
        // Has to come before any member is written: by now a newer load may own the state, or the
        // pane may be gone.
        if (token.isCancelled())
            co_return;
        // Read before page is moved from on the next line. The first file is preselected; a page
        // without files leaves no selection.
        m_selected = page.files.isEmpty() ? std::nullopt : std::optional<QString>(page.files.first().path);
        m_result = std::move(page);
        m_loading = false;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // m_loading is left alone here, because whoever cancelled has already set it. If page 2 is
        // requested while page 3 is pending, clearing it for page 3 would hide the spinner of page
        // 2.
        if (token.isCancelled() || errorIs<Cancelled>(error))
            co_return;
        m_error = async::describe(error);
        m_loading = false;
    }
    render();
}

// The path is not checked here; one that is not on the page makes selectedFile() return nullptr,
// and render() then shows neither excerpt nor note.
void MoreRemoteReviewPane::select(const QString& path)
{
    m_selected = path;
    render();
}

// The pointer leads into m_result, so it is valid only until the next load or change of link. If a
// path occurs twice, the first entry is taken.
const RemoteReviewFile* MoreRemoteReviewPane::selectedFile() const
{
    if (!m_result || !m_selected)
        return nullptr;
    for (const RemoteReviewFile& file : m_result->files)
        if (file.path == *m_selected)
            return &file;
    return nullptr;
}

void MoreRemoteReviewPane::reviewSelected()
{
    const RemoteReviewFile* file = selectedFile();
    if (!file || !m_query)
        return;
    // A file that yields no prompt is passed over silently.
    if (const std::optional<QString> prompt = file->reviewPrompt(m_query->link); prompt && m_onReview)
        m_onReview(*prompt);
}

// Brings the widgets in line with the state members. Every change of state has to be followed by a
// call, as nothing else updates them, and each call ends with stateChanged, even if nothing looks
// different.
void MoreRemoteReviewPane::render()
{
    const std::optional<ReviewRequestLink> link = ReviewRequestLink::parse(m_input);
    m_read->setEnabled(link && !m_loading);
    m_browser->setVisible(link.has_value());
    m_spinner->setVisible(m_loading);
    // Blank input counts as not yet filled in: three spaces show no hint, while "abc" does if it
    // does not parse as a link.
    m_hint->setVisible(!link && !m_input.trimmed().isEmpty());
    m_errorLine->setText(m_error.value_or(QString()));
    m_errorLine->setVisible(m_error.has_value());

    // load() clears the result but sets the query, so the whole block is hidden until the page
    // arrives.
    const bool shown = m_query && m_result;
    m_resultBlock->setVisible(shown);
    if (shown) {
        m_project->setFullText(m_query->link.project);
        m_previous->setEnabled(m_query->page > 1);
        m_next->setEnabled(m_result->hasNext);
        m_pageLabel->setText(QStringLiteral("第 %1 页").arg(m_query->page));
        const bool any = !m_result->files.isEmpty();
        m_files->setVisible(any);
        m_emptyPage->setVisible(!any);
        {
            // Clearing and refilling moves the current index several times; listeners are spared
            // these passing values.
            const QSignalBlocker block(m_picker);
            m_picker->clear();
            for (const RemoteReviewFile& file : m_result->files)
                m_picker->addItem(file.path);
            // findText() gives -1 for a path that is not listed, which leaves the box without a
            // current entry, the same as having no selection.
            m_picker->setCurrentIndex(m_selected ? m_picker->findText(*m_selected) : -1);
        }
        const RemoteReviewFile* file = selectedFile();
        const std::optional<QString> excerpt = file ? file->excerpt() : std::nullopt;
        m_excerpt->setVisible(excerpt.has_value());
        m_review->setVisible(excerpt.has_value());
        m_excerptText->setText(excerpt.value_or(QString()));
        // A file with an excerpt shows the text and the review button, a file without one shows
        // only this note, and with no file selected all three are hidden.
        m_note->setVisible(file && !excerpt);
    }
    emit stateChanged();
}

/*
 * Shows one changed file in the inspector: a header with path, view picker and actions above
 * either a code viewer or a web preview. The inputs held in m_inputs decide both halves; apply
 * replaces them, rebuilds the header only if a fact it shows has changed, and updates the content
 * in place where it can. Choices made here are written into m_inputs and reported through the
 * actions. Rebuilding deletes the old widgets, so some clicks are queued to run after their button
 * has finished. Rollback runs as a coroutine that tolerates the document being deleted.
 */
#include "ui/inspector/InspectorDocument.h"
#include "ui/kit/PlainText.h"

#include "base/Async.h"
#include "base/TextControls.h"
#include "ui/inspector/InspectorPreview.h"
#include "ui/reply/OperationCodeViewer.h"
#include "ui/kit/DestructiveConfirmation.h"
#include "ui/kit/Icons.h"
#include "ui/kit/AlertWidth.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kRefresh = QStringLiteral("刷新预览");
const QString kCopy = QStringLiteral("复制代码");
const QString kReveal = QStringLiteral("在文件管理器中定位");
const QString kBrowser = QStringLiteral("在默认浏览器打开");

// Takes the last extension in lower case: "Page.HTML" gives "html", "a.tar.gz" gives "gz", and a
// name without a dot gives an empty string.
QString suffixOf(const QString& name)
{
    return QFileInfo(name).suffix().toLower();
}

QLabel* caption(const QString& text, const QColor& colour, QWidget* parent, int pixels = 11)
{
    auto* label = plaintext::label(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixels);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// A label with its symbol before it.
QWidget* symbolLabel(const QString& symbol, const QString& text, const QColor& colour, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* icon = new QLabel(box);
    icon->setPixmap(icons::pixmap(symbol, 12, colour, box->devicePixelRatioF()));
    row->addWidget(icon);
    row->addWidget(caption(text, colour, box));
    return box;
}

// What the header shows of the inputs; a streamed write changes none of it.
struct HeaderFacts {
    QString filePath;
    QString fileName;
    OperationCodePreview::Kind kind;
    std::optional<bool> isFileSnapshot;
    std::optional<bool> baselineUnavailable;
    bool live;
    bool awaitingApproval;
    bool restored;
    std::optional<bool> previewChoice;
    bool prefersPreview;
    std::optional<QUrl> existingFile;
    bool canRollback;

    static HeaderFacts of(const InspectorDocument::Inputs& inputs)
    {
        // The values are matched to the fields by position, so a new field needs its value at the
        // same place in this list. The file's content is left out on purpose: with it, each
        // streamed piece would rebuild the header.
        const OperationCodePreview& preview = inputs.item.preview;
        return {inputs.item.filePath, preview.fileName, preview.kind, preview.isFileSnapshot,
                preview.baselineUnavailable, inputs.item.isLiveStreaming, inputs.awaitingApproval, inputs.restored,
                inputs.previewChoice,
                inputs.prefersPreview, inputs.existingFile, inputs.canRollback};
    }
    bool operator==(const HeaderFacts&) const = default;
};

}  // namespace

// The order of creation matters later: rebuildHeader inserts at index 0 and rebuildContent appends
// at the end, which keeps the divider between the two through all rebuilds.
InspectorDocument::InspectorDocument(Inputs inputs, Actions actions, SkinPalette ink, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_actions(std::move(actions)), m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("InspectorDocument"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, m_ink.text);
    setPalette(palette);
    rebuildHeader();
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setObjectName(QStringLiteral("InspectorDocumentDivider"));
    m_layout->addWidget(divider);
    rebuildContent();
}

// Decided by the file name alone; the content is not looked at.
bool InspectorDocument::previewable(const OperationCodePreview& preview)
{
    const QString suffix = suffixOf(preview.fileName);
    return suffix == QStringLiteral("html") || suffix == QStringLiteral("htm") || suffix == QStringLiteral("svg");
}

// A restored or still streaming file is shown as source whatever was chosen. Otherwise an explicit
// choice beats the default: previewChoice false with prefersPreview true gives source, and an
// unset choice gives the preview.
bool InspectorDocument::inPreviewMode() const
{
    if (m_inputs.restored || m_inputs.item.isLiveStreaming)
        return false;
    return m_inputs.previewChoice.value_or(m_inputs.prefersPreview);
}

// The numbers are shared with pickerOptions and choose: 0 is the preview, 1 the diff or source, 2
// the full source. The preview wins even if m_fullSource is set.
int InspectorDocument::pickerValue() const
{
    if (inPreviewMode())
        return 0;
    return m_fullSource ? 2 : 1;
}

// An HTML file snapshot offers 0, 1 and 2. A C++ file that is no snapshot is left with 1 alone,
// and for that case rebuildHeader draws no picker.
QList<std::pair<int, QString>> InspectorDocument::pickerOptions() const
{
    const OperationCodePreview& preview = m_inputs.item.preview;
    const bool snapshot = preview.isFileSnapshot.value_or(false);
    QList<std::pair<int, QString>> options;
    if (previewable(preview))
        options.append({0, QStringLiteral("预览 UI")});
    options.append({1, snapshot                                      ? QStringLiteral("变更 Diff")
                       : preview.kind == OperationCodePreview::Kind::edit ? QStringLiteral("Diff")
                                                                          : QStringLiteral("源码")});
    if (snapshot)
        options.append({2, QStringLiteral("完整源码")});
    return options;
}

// The choice goes into m_inputs as well as to the owner, so the view switches at once without
// waiting for an apply. Picking 1 or 2 stores an explicit false, which then overrides
// prefersPreview; picking 0 also drops the full source setting.
void InspectorDocument::choose(int value)
{
    m_fullSource = value == 2;
    m_inputs.previewChoice = value == 0;
    if (m_actions.setPreviewChoice)
        m_actions.setPreviewChoice(value == 0);
    rebuildHeader();
    rebuildContent();
}

// Needs the file to exist still and the caller's consent; a file already rolled back is not
// offered again.
bool InspectorDocument::offersRollback() const
{
    return !m_inputs.restored && m_inputs.existingFile && m_inputs.canRollback;
}

// The titles are also the keys by which trigger picks the action and the header picks the symbol.
// SVG files can be previewed but get no browser action, as only html and htm pass the test here.
QStringList InspectorDocument::actionTitles() const
{
    QStringList titles;
    if (inPreviewMode())
        titles.append(kRefresh);
    titles.append(kCopy);
    if (m_inputs.existingFile) {
        titles.append(kReveal);
        const QString suffix = suffixOf(m_inputs.item.preview.fileName);
        if (suffix == QStringLiteral("html") || suffix == QStringLiteral("htm"))
            titles.append(kBrowser);
    }
    return titles;
}

// A title whose file or callback is absent does nothing.
void InspectorDocument::trigger(const QString& title)
{
    const std::optional<QUrl> file = m_inputs.existingFile;
    if (title == kRefresh) {
        // The raised counter reaches the new preview through previewInputs.
        ++m_refresh;
        rebuildContent();
    } else if (title == kCopy) {
        // The text as the turn left it, not the file on disk now.
        QClipboard* clipboard = QApplication::clipboard();
        clipboard->clear();
        clipboard->setText(m_inputs.item.preview.content.toString());
    } else if (title == kReveal && file && m_actions.reveal) {
        m_actions.reveal(file->toLocalFile());
    } else if (title == kBrowser && file && m_actions.openPage) {
        // The failure may be reported after the document is gone, so the callback holds a QPointer
        // and not this.
        QPointer<InspectorDocument> self(this);
        m_actions.openPage(*file, [self](const QString& failure) {
            if (self)
                self->showAlert(QStringLiteral("打开网页失败"), failure, {});
        });
    }
}

void InspectorDocument::apply(Inputs inputs)
{
    // The old mode and flags are read before m_inputs is overwritten, as the decision below
    // compares old with new. The new inputs replace the view choice too, so the owner has to send
    // back what setPreviewChoice told it, or the choice is lost. m_fullSource and m_selectedLine
    // live outside the inputs and survive.
    const bool wasPreview = inPreviewMode();
    const bool wasLive = m_inputs.item.isLiveStreaming;
    const bool wasRestored = m_inputs.restored;
    const HeaderFacts header = HeaderFacts::of(m_inputs);
    m_inputs = std::move(inputs);
    if (!(HeaderFacts::of(m_inputs) == header))
        rebuildHeader();
    // A streamed write updates the viewer in place, and the live page loads
    // again only when its file changed; anything else rebuilds the content.
    if (!m_inputs.restored && !wasRestored && wasPreview == inPreviewMode() && wasLive == m_inputs.item.isLiveStreaming) {
        // At most one of the two casts succeeds. If the content is the label for a web component
        // that failed to load, neither does, and the rebuild below tries to load it again.
        if (OperationCodeViewer* viewer = codeViewer()) {
            viewer->setPreview(m_inputs.item.preview, m_inputs.item.isLiveStreaming);
            return;
        }
        if (InspectorPreview* web = webPreview()) {
            web->apply(previewInputs());
            return;
        }
    }
    rebuildContent();
}

// Deletes the header with its buttons and makes a new one from m_inputs, so no pointer to a header
// widget may be kept across this call.
void InspectorDocument::rebuildHeader()
{
    const InspectorFileItem& item = m_inputs.item;
    const OperationCodePreview& preview = item.preview;
    delete m_header;
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("InspectorDocumentHeader"));

    m_breadcrumb = new QWidget(m_header);
    auto* crumb = new QHBoxLayout(m_breadcrumb);
    crumb->setContentsMargins(0, 0, 0, 0);
    crumb->setSpacing(6);
    // A name's bytes that are not UTF-8 are shown as \xNN, as the steps show them.
    const QString shownPath = text::escapedLayoutControls(item.filePath);
    QLabel* path = caption(shownPath, m_ink.muted, m_breadcrumb);
    path->setObjectName(QStringLiteral("InspectorPath"));
    path->setToolTip(plaintext::toolTip(shownPath));
    // The Ignored policy keeps a long path from widening the pane, and the label can shrink to 68
    // pixels. layoutHeader counts the same 68, so the two must be changed together.
    path->setMinimumWidth(68);
    path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The text is cut in the middle once it exceeds 600 pixels, which keeps the start of the path
    // and the file name; the tooltip has it whole.
    path->setText(path->fontMetrics().elidedText(shownPath, Qt::ElideMiddle, 600));
    crumb->addWidget(path, 1);
    QLabel* language = caption(preview.languageLabel(), m_ink.muted, m_breadcrumb, 10);
    language->setObjectName(QStringLiteral("InspectorLanguage"));
    language->setStyleSheet(QStringLiteral("QLabel{background:%1;border-radius:3px;padding:2px 4px;}")
                                .arg(m_ink.selected.name()));
    language->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    crumb->addWidget(language, 0, Qt::AlignVCenter);

    m_controls = new QWidget(m_header);
    auto* controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(6);
    if (m_inputs.restored) {
        controls->addWidget(symbolLabel(QStringLiteral("checkmark.circle"), QStringLiteral("已回退"), m_ink.text, m_controls));
    } else {
        if (item.isLiveStreaming) {
            if (m_inputs.awaitingApproval)
                controls->addWidget(symbolLabel(QStringLiteral("hand.raised"), QStringLiteral("等待批准，尚未写入"),
                                                m_ink.muted, m_controls));
            else
                controls->addWidget(symbolLabel(QStringLiteral("pencil.line"), QStringLiteral("正在实时编写…"),
                                                m_ink.muted, m_controls));
            if (previewable(preview)) {
                // Comparing the optional with false is true only for an explicit false; an unset
                // choice counts as unlocked. The lock has no effect on the view during streaming,
                // which is source in any case. It counts when streaming ends: false stays in
                // source, unset falls back to prefersPreview.
                const bool locked = m_inputs.previewChoice == false;
                auto* lock = new QToolButton(m_controls);
                lock->setObjectName(QStringLiteral("SourceLock"));
                lock->setIcon(icons::icon(locked ? QStringLiteral("pin.fill") : QStringLiteral("pin"), 13, m_ink.text));
                lock->setToolTip(QStringLiteral("锁定源码视图"));
                lock->setAccessibleName(QStringLiteral("锁定源码视图"));
                lock->setCheckable(true);
                lock->setChecked(locked);
                lock->setAutoRaise(true);
                connect(lock, &QToolButton::clicked, this, [this, locked] {
                    m_inputs.previewChoice = locked ? std::nullopt : std::optional<bool>(false);
                    if (m_actions.setPreviewChoice)
                        m_actions.setPreviewChoice(m_inputs.previewChoice);
                    rebuildHeader();
                });
                controls->addWidget(lock);
            }
        } else if (preview.baselineUnavailable.value_or(false)) {
            // Takes the place of the picker. For the same flag rebuildContent makes the viewer
            // show the full source, as there is no earlier text to compare with.
            controls->addWidget(caption(QStringLiteral("完整源码 · 原文件超过 256 KB"), m_ink.muted, m_controls, 10));
        } else if (previewable(preview) || preview.isFileSnapshot.value_or(false)) {
            // The segmented picker "显示内容".
            auto* picker = new QWidget(m_controls);
            picker->setObjectName(QStringLiteral("ViewModePicker"));
            picker->setAccessibleName(QStringLiteral("显示内容"));
            auto* segments = new QHBoxLayout(picker);
            segments->setContentsMargins(0, 0, 0, 0);
            segments->setSpacing(0);
            auto* group = new QButtonGroup(picker);
            const int value = pickerValue();
            for (const auto& [option, title] : pickerOptions()) {
                auto* button = new QPushButton(title, picker);
                button->setObjectName(QStringLiteral("ViewMode-%1").arg(option));
                button->setCheckable(true);
                button->setChecked(option == value);
                QFont font = button->font();
                font.setPixelSize(11);
                button->setFont(font);
                group->addButton(button, option);
                segments->addWidget(button);
            }
            connect(group, &QButtonGroup::idClicked, this, [this](int id) {
                // Queued because choose rebuilds the header, which deletes the very picker whose
                // signal is being delivered.
                QMetaObject::invokeMethod(this, [this, id] { choose(id); }, Qt::QueuedConnection);
            });
            controls->addWidget(picker);
        }
        if (offersRollback()) {
            auto* button = new QToolButton(m_controls);
            button->setObjectName(QStringLiteral("RollbackSnapshot"));
            button->setIcon(icons::icon(QStringLiteral("arrow.uturn.backward.circle"), 14, m_ink.text));
            button->setToolTip(QStringLiteral("回退此文件快照"));
            button->setAccessibleName(QStringLiteral("回退此文件快照"));
            button->setAutoRaise(true);
            button->setMinimumSize(18, 24);
            // Follows m_restoring only when the header is made, which is why rollback rebuilds the
            // header at its start and end.
            button->setEnabled(!m_restoring);
            connect(button, &QToolButton::clicked, this, &InspectorDocument::confirmRollback, Qt::QueuedConnection);
            controls->addWidget(button);
        }
    }

    m_actionRow = new QWidget(m_header);
    auto* actions = new QHBoxLayout(m_actionRow);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(2);
    static const QHash<QString, QString> symbols{{kRefresh, QStringLiteral("arrow.clockwise")},
                                                 {kCopy, QStringLiteral("doc.on.doc")},
                                                 {kReveal, QStringLiteral("folder")},
                                                 {kBrowser, QStringLiteral("safari")}};
    for (const QString& title : actionTitles()) {
        auto* button = new QToolButton(m_actionRow);
        button->setIcon(icons::icon(symbols.value(title), 14, m_ink.text));
        button->setToolTip(title);
        button->setAccessibleName(title);
        button->setAutoRaise(true);
        button->setMinimumSize(18, 24);
        // Queued so the click is over before the action runs; a callback of the owner may lead to
        // apply and so to a new header.
        connect(button, &QToolButton::clicked, this, [this, title] { trigger(title); }, Qt::QueuedConnection);
        actions->addWidget(button);
    }
    m_layout->insertWidget(0, m_header);
    layoutHeader();
}

void InspectorDocument::layoutHeader()
{
    if (!m_header)
        return;
    // Deleting a layout leaves its widgets alone: they remain children of m_header and can be
    // placed in the new layout. The old one has to go first, since a widget accepts just one.
    delete m_header->layout();
    // One row when it fits, else the breadcrumb and actions above the controls.
    const int needed = 10 + 68 + 6 + m_breadcrumb->layout()->itemAt(1)->widget()->sizeHint().width() + 6 +
                       m_controls->sizeHint().width() + 6 + m_actionRow->sizeHint().width() + 10;
    // A width of 0 means no size has been given yet; one row is assumed until a resize decides.
    if (needed <= width() || width() == 0) {
        auto* row = new QHBoxLayout(m_header);
        row->setContentsMargins(10, 0, 10, 0);
        row->setSpacing(6);
        row->addWidget(m_breadcrumb, 1);
        row->addWidget(m_controls);
        row->addWidget(m_actionRow);
        m_header->setFixedHeight(39);
        return;
    }
    auto* column = new QVBoxLayout(m_header);
    column->setContentsMargins(10, 0, 10, 0);
    column->setSpacing(0);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    first->addWidget(m_breadcrumb, 1);
    first->addWidget(m_actionRow);
    auto* second = new QHBoxLayout;
    second->setSpacing(6);
    second->addWidget(m_controls);
    second->addStretch(1);
    column->addLayout(first);
    column->addLayout(second);
    m_header->setFixedHeight(62);
}

void InspectorDocument::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutHeader();
}

// Compares whole path components, not text: the root /work/app covers /work/app/x.html but not
// /work/app2/x.html. Canonical paths resolve links and "..", so a link inside a root that points
// elsewhere does not count. A missing file has an empty canonical path and is outside; so is the
// root itself, as the file needs more components than the root.
bool InspectorDocument::insideRoots(const QUrl& file) const
{
    if (!file.isLocalFile())
        return false;
    const QStringList parts = QFileInfo(file.toLocalFile()).canonicalFilePath().split(u'/', Qt::SkipEmptyParts);
    for (const QUrl& root : m_inputs.roots) {
        if (!root.isLocalFile())
            continue;
        const QString resolved = QFileInfo(root.toLocalFile()).canonicalFilePath();
        // A root that does not exist resolves to an empty path. Its empty prefix would match every
        // existing file, so it must be skipped.
        if (resolved.isEmpty())
            continue;
        const QStringList prefix = resolved.split(u'/', Qt::SkipEmptyParts);
        if (parts.size() > prefix.size() && parts.mid(0, prefix.size()) == prefix)
            return true;
    }
    return false;
}

// Replaces the content whatever it was, which makes a web preview load anew; apply therefore comes
// here only when it cannot update in place.
void InspectorDocument::rebuildContent()
{
    delete m_content;
    const InspectorFileItem& item = m_inputs.item;
    m_contentPreview = inPreviewMode();
    if (m_contentPreview) {
        QString error;
        // A null result means the web component is unavailable, with the cause in error. A label
        // then fills the place, so m_content is set on every path.
        if (InspectorPreview* web = InspectorPreview::make(m_actions.sandbox, this, &error)) {
            web->apply(previewInputs());
            m_content = web;
        } else {
            auto* missing = new QLabel(QStringLiteral("无法预览：网页组件未能载入（%1）").arg(error), this);
            missing->setTextFormat(Qt::PlainText);
            missing->setWordWrap(true);
            missing->setAlignment(Qt::AlignCenter);
            m_content = missing;
        }
    } else {
        ThinkingInk ink;
        ink.look.skin = m_ink;
        OperationCodeViewer::Options options;
        options.fillsPane = true;
        options.showFullSource = m_fullSource || item.preview.baselineUnavailable.value_or(false);
        // Hands the remembered line to the new viewer, so the mark outlasts a rebuild.
        options.selectedLine = m_selectedLine;
        // Lines can be picked only in a file snapshot that is not rolled back, and only if someone
        // receives the anchor. Otherwise the callback stays empty.
        if (m_inputs.canAnchor && m_actions.anchor && !m_inputs.restored && item.preview.isFileSnapshot.value_or(false))
            options.onSelectLine = [this](qsizetype line, const QString& text) { pickLine(line, text); };
        m_content = new OperationCodeViewer(item.preview, item.isLiveStreaming, item.state, ink, options, this);
    }
    m_content->setObjectName(QStringLiteral("InspectorDocumentContent"));
    m_layout->addWidget(m_content, 1);
}

// Works out for the preview whether its file lies within the roots. Without a file this is false,
// and the short-circuit keeps the empty optional from being dereferenced.
InspectorPreview::Inputs InspectorDocument::previewInputs() const
{
    const std::optional<QUrl> file = m_inputs.previewFile;
    return {m_inputs.item.preview.content.toString(), file, file && insideRoots(*file), m_refresh};
}

// Null when the content is a code viewer or the fallback label. apply relies on this, as on
// codeViewer, to tell which kind is on screen.
InspectorPreview* InspectorDocument::webPreview() const
{
    return qobject_cast<InspectorPreview*>(m_content);
}

OperationCodeViewer* InspectorDocument::codeViewer() const
{
    return qobject_cast<OperationCodeViewer*>(m_content);
}

// The line is stored first, so a rebuild caused by the anchor callback already finds it; the
// viewer is marked next and the owner told last.
void InspectorDocument::pickLine(qsizetype line, const QString& text)
{
    m_selectedLine = int(line);
    if (OperationCodeViewer* viewer = codeViewer())
        viewer->setSelectedLine(line);
    if (m_actions.anchor)
        m_actions.anchor(CodeSelectionAnchor{m_inputs.item.filePath, int(line), text});
}

// Only asks; the work starts from the callback, which does nothing if the document is gone by
// then. A file created in this turn has no earlier content to return to, so the wording speaks of
// the trash instead. Names are escaped so control characters in them cannot disturb the layout of
// the question.
void InspectorDocument::confirmRollback()
{
    const InspectorFileItem& item = m_inputs.item;
    DestructiveConfirmation question;
    question.objectName = QStringLiteral("RollbackConfirmation");
    question.title = QStringLiteral("Tamsel");
    question.text = QStringLiteral("回退「") + text::escapedLayoutControls(item.preview.fileName) + QStringLiteral("」到本轮修改前？");
    question.informativeText = text::escapedLayoutControls(item.filePath) + QLatin1Char('\n') +
                               (m_inputs.isNew ? QStringLiteral("此文件为本轮新建，将移入废纸篓。")
                                               : QStringLiteral("将恢复修改前的内容。如果文件已再次更改，回退会自动取消。"));
    question.action = m_inputs.isNew ? QStringLiteral("移入废纸篓") : QStringLiteral("回退快照");
    m_alert = question.open(this, [self = QPointer<InspectorDocument>(this)] {
        if (self)
            self->rollback();
    });
}

void InspectorDocument::rollback()
{
    if (m_restoring || !m_actions.rollback)
        return;
    // Raised before the header is rebuilt, so that the new button comes out disabled; the test
    // above stops a second rollback until the first has ended.
    m_restoring = true;
    rebuildHeader();
    // The task is made from the current item and roots and moved into the coroutine's parameter,
    // where it lives on after this call returns. Captures would be destroyed with the temporary
    // lambda.
    async::launch([](QPointer<InspectorDocument> self, QCoro::Task<QString> work) -> QCoro::Task<> {
        std::optional<QString> message;
        QString failure;
        try {
            message = co_await std::move(work);
        } catch (const std::exception&) {
            failure = async::describe(std::current_exception());
        }
        if (!self)
            co_return;
        self->m_restoring = false;
        // A message, even an empty one, means success; it is absent only if the awaited work
        // threw, and failure then holds the description.
        if (message) {
            if (self->m_actions.onRollback)
                self->m_actions.onRollback(*message);
        } else {
            self->showAlert(QStringLiteral("回退未完成"), failure, {});
        }
        // Tested again because onRollback is the owner's code and may have deleted this document.
        // m_restoring is already lowered, so the rebuilt button is enabled if it is still offered.
        if (self)
            self->rebuildHeader();
    }(QPointer<InspectorDocument>(this), m_actions.rollback(m_inputs.item, m_inputs.roots)));
}

void InspectorDocument::showAlert(const QString& title, const QString& message, std::function<void()> dismissed)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, title, message, QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("InspectorDocumentAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The constructor put the message in the main text; here the title takes that place and the
    // message moves to the smaller text below it.
    box->setText(title);
    box->setInformativeText(message);
    plaintext::labelsOf(box);
    alertwidth::keepTitleWhole(*box);
    box->addButton(QStringLiteral("好"), QMessageBox::AcceptRole);
    // With the document as context, dismissed is not called once the document is gone. It may be
    // empty, as it is for the callers here.
    connect(box, &QMessageBox::finished, this, [dismissed] {
        if (dismissed)
            dismissed();
    });
    m_alert = box;
    // Opens without blocking, so the caller goes on at once; the box deletes itself when closed.
    box->open();
}

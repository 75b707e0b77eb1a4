/*
 * Builds the review page: a title, a two-button switch and, below them, either the local side or
 * the remote pane. refresh() is the one place that decides what is shown; the constructor,
 * setRemote() and the workspace's historyChanged signal all lead to it. It compares m_remote and
 * m_shownFolder with what already stands, removes the side that no longer fits and builds the
 * other. Review texts go to the workspace as drafts, with the folder from the local side and
 * without one from the remote pane.
 */
#include "ui/review/MoreReviewDesk.h"

#include "store/Workspace.h"
#include "ui/review/GitReview.h"
#include "ui/review/MoreRemoteReviewPane.h"
#include "ui/review/ReviewWidgets.h"
#include "ui/kit/Icons.h"
#include "ui/kit/ModuleRegistry.h"
#include "ui/review/ReviewHost.h"

#include <QButtonGroup>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace reviewwidgets;

namespace {

// The rounded outline drawn over the embedded review.
class Outline : public QWidget {
public:
    // The parent must not be null. The outline is in no layout, so it copies the parent's
    // rectangle itself, here and after each resize.
    explicit Outline(QWidget* parent) : QWidget(parent)
    {
        // The outline covers the whole review, so without this it would take the clicks meant for
        // the controls below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        parent->installEventFilter(this);
        setGeometry(parent->rect());
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A child added later is stacked above its siblings, so the outline has to be raised again
        // to stay on top.
        if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
            setGeometry(parentWidget()->rect());
            raise();
        }
        // Returning false lets the parent handle the event as usual; the filter only listens.
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0, 0, 0, 30), 1));
        // A pen one pixel wide is centred on its path. With a width of 400 the edges run at 0.5
        // and 399.5, so the stroke fills the first and last pixel column instead of being half cut
        // off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

// Makes one half of the source switch. Being checkable lets the button group keep one half
// pressed, and without auto-default a Return key in a dialog does not trigger it.
QPushButton* segment(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setCheckable(true);
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid #d0d0d0; padding: 4px 14px; background: #f4f4f4; }"
        "QPushButton:checked { background: #ffffff; font-weight: 600; }"));
    return button;
}

}  // namespace

// The host and its workspace are held by reference, so both must outlive the desk.
MoreReviewDesk::MoreReviewDesk(ReviewHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_workspace(host.workspace())
{
    setObjectName(QStringLiteral("MoreReviewDesk"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(20, 20, 20, 20);
    m_layout->setSpacing(14);

    auto* title = new QLabel(QStringLiteral("代码审查"), this);
    title->setFont(sized(title->font(), 26, true));
    m_layout->addWidget(title);

    auto* control = new QWidget(this);
    control->setObjectName(QStringLiteral("ReviewSource"));
    control->setAccessibleName(QStringLiteral("审查来源"));
    control->setMaximumWidth(340);
    auto* segments = new QHBoxLayout(control);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_source = new QButtonGroup(this);
    m_source->setExclusive(true);
    m_local = segment(QStringLiteral("本地更改"), control);
    m_remoteButton = segment(QStringLiteral("拉取与合并请求"), control);
    m_source->addButton(m_local, 0);
    m_source->addButton(m_remoteButton, 1);
    segments->addWidget(m_local, 1);
    segments->addWidget(m_remoteButton, 1);
    m_local->setChecked(true);
    // idClicked follows clicks, not setChecked(), so setRemote() can set the buttons without being
    // called again from here.
    connect(m_source, &QButtonGroup::idClicked, this, [this](int id) { setRemote(id == 1); });
    m_layout->addWidget(control, 0, Qt::AlignLeft);

    connect(&m_workspace, &Workspace::historyChanged, this, &MoreReviewDesk::refresh);
    refresh();
}

void MoreReviewDesk::registerModule(ModuleRegistry& modules)
{
    // Both checks leave an earlier registration in place, so a second call changes nothing.
    if (!modules.has(Area::review))
        modules.add(Area::review, [](ModuleHost& host, QWidget* parent) -> QWidget* {
            // A host that is no ReviewHost cannot offer the folder chooser, so it gets no page.
            auto* own = host.as<ReviewHost>();
            return own ? new MoreReviewDesk(*own, parent) : nullptr;
        });
    if (!modules.hasReviewSheet())
        modules.setReviewSheet([](ModuleHost& host, const QString& folder) { return openSheet(host, folder); });
}

QWidget* MoreReviewDesk::openSheet(ModuleHost& host, const QString& folder)
{
    // The sheet's callback may run after the workspace is gone; the QPointer is null by then and
    // the text is dropped. The directory is captured by value for the same reason.
    QPointer<Workspace> workspace(&host.workspace());
    const StoredUrl directory = StoredUrl::fromLocalPath(folder, true);
    return GitReview::openSheet(host.window(), folder, [workspace, directory](const QString& text) {
        if (workspace)
            workspace->openReviewDraft(text, directory);
    });
}

void MoreReviewDesk::setRemote(bool remote)
{
    if (remote == m_remote)
        return;
    // refresh() reads m_remote, so it has to be set first. Checking the button keeps the switch in
    // step when the call comes from code rather than from a click; the exclusive group releases
    // the other one.
    m_remote = remote;
    (remote ? m_remoteButton : m_local)->setChecked(true);
    refresh();
}

// Creates a new review without a parent; the caller must give it one, as refresh() does with the
// frame.
GitReview* MoreReviewDesk::panel(const QString& folder)
{
    QPointer<Workspace> workspace(&m_workspace);
    const StoredUrl directory = StoredUrl::fromLocalPath(folder, true);
    return new GitReview(folder, true, [workspace, directory](const QString& text) {
        if (workspace)
            workspace->openReviewDraft(text, directory);
    });
}

// Can be called at any time and as often as wanted: a side that already fits is kept, together
// with its state.
void MoreReviewDesk::refresh()
{
    if (m_remote) {
        if (m_localSide) {
            m_layout->removeWidget(m_localSide);
            // deleteLater() acts only once control is back in the event loop, so the old side is
            // hidden to keep it from showing until then. The plain pointers to its children are
            // cleared because they die with it.
            m_localSide->hide();
            m_localSide->deleteLater();
            m_localSide = nullptr;
            m_panel = nullptr;
            m_panelArea = nullptr;
            m_unavailable = nullptr;
            m_folderButton = nullptr;
            m_path = nullptr;
            m_shownFolder.reset();
        }
        // An existing pane stays, so a history change does not throw away the request being read.
        if (!m_pane) {
            QPointer<Workspace> workspace(&m_workspace);
            m_pane = new MoreRemoteReviewPane([workspace](const QString& text) {
                if (workspace)
                    workspace->openReviewDraft(text, std::nullopt);
            }, ReviewRequestClient(), this);
            m_layout->addWidget(m_pane, 1);
        }
        return;
    }
    // The pane's link, result and selection go with it; switching back to remote starts with an
    // empty one.
    if (m_pane) {
        m_layout->removeWidget(m_pane);
        m_pane->hide();
        m_pane->deleteLater();
        m_pane = nullptr;
    }

    const std::optional<StoredUrl>& directory = m_workspace.history().directory;
    const bool hasFolder = directory && directory->isLocalFile();
    const std::optional<StoredUrl> wanted = hasFolder ? directory : std::optional<StoredUrl>();
    // Without the test for m_localSide the first call would build nothing: with no folder chosen,
    // m_shownFolder and wanted are both empty and therefore equal.
    if (m_localSide && m_shownFolder == wanted)
        return;
    // Only the pointers that one of the branches below may leave unset are cleared here; the
    // folder button and the path are assigned again in either case.
    if (m_localSide) {
        m_layout->removeWidget(m_localSide);
        m_localSide->hide();
        m_localSide->deleteLater();
        m_panel = nullptr;
        m_panelArea = nullptr;
        m_unavailable = nullptr;
    }
    m_shownFolder = wanted;

    m_localSide = new QWidget(this);
    m_localSide->setObjectName(QStringLiteral("ReviewLocalSide"));
    auto* local = new QVBoxLayout(m_localSide);
    local->setContentsMargins(0, 0, 0, 0);
    local->setSpacing(14);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_folderButton = new QPushButton(icons::icon(QStringLiteral("folder"), 14, palette().color(QPalette::WindowText)),
                                     hasFolder ? QStringLiteral("切换文件夹") : QStringLiteral("选择项目文件夹"),
                                     m_localSide);
    m_folderButton->setObjectName(QStringLiteral("ReviewFolderButton"));
    m_folderButton->setAutoDefault(false);
    // The click does not touch the page itself. A new folder appears once refresh() finds a
    // directory other than m_shownFolder.
    connect(m_folderButton, &QPushButton::clicked, this, [this] { m_host.pickFolder(); });
    row->addWidget(m_folderButton);
    m_path = nullptr;
    if (hasFolder) {
        m_path = new ElidedLabel(directory->localPath(), Qt::ElideMiddle, m_localSide);
        m_path->setObjectName(QStringLiteral("ReviewFolderPath"));
        m_path->setFont(sized(m_path->font(), 12));
        m_path->setStyleSheet(colourStyle(secondary()));
        row->addWidget(m_path, 1);
    } else {
        row->addStretch(1);
    }
    local->addLayout(row);

    if (hasFolder) {
        m_panelArea = new QScrollArea(m_localSide);
        m_panelArea->setObjectName(QStringLiteral("ReviewPanelArea"));
        m_panelArea->setFrameShape(QFrame::NoFrame);
        // The frame grows with the area but not below kPanelWidth. In an area 380 wide the 420
        // wide frame keeps its width and the horizontal bar covers the remaining 40.
        m_panelArea->setWidgetResizable(true);
        m_panelArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_panelArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        auto* frame = new QWidget;
        frame->setObjectName(QStringLiteral("ReviewPanelFrame"));
        frame->setMinimumWidth(kPanelWidth);
        auto* inside = new QVBoxLayout(frame);
        inside->setContentsMargins(0, 0, 0, 0);
        m_panel = panel(directory->localPath());
        m_panel->setParent(frame);
        inside->addWidget(m_panel);
        // The frame owns the outline, so no pointer to it is kept.
        new Outline(frame);
        m_panelArea->setWidget(frame);
        local->addWidget(m_panelArea, 1);
    } else {
        m_unavailable = unavailable(QStringLiteral("text.magnifyingglass"), QStringLiteral("选择要审查的 Git 项目"),
                                    QStringLiteral("查看工作树和暂存区的差异，或把行内意见带到聊天。"), m_localSide);
        local->addWidget(m_unavailable, 1);
    }
    m_layout->addWidget(m_localSide, 1);
}

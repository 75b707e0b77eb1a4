/*
 * Shows a project folder on one of three stacked pages: an unbound notice, a searchable file tree,
 * or the source of one file. The owner passes its data to apply(), which picks the page from the
 * directory and the current selection and then refreshes the widgets. Tree clicks go through
 * activate(), which folds a folder or selects a file and re-enters apply(); back() undoes the
 * selection the same way. Sources are read by a coroutine in load(), and a cancellation token
 * together with m_loadedPath keeps late or repeated reads from disturbing the page. Citations
 * leave through the anchor callback.
 */
#include "ui/studio/StudioProjectFiles.h"
#include "ui/kit/PlainText.h"

#include "base/Async.h"
#include "base/TextControls.h"
#include "ui/reply/OperationCodeViewer.h"
#include "ui/kit/Icons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Item data shared by refreshTree, which writes it, and RowDelegate, which reads it. statusRole
// holds an empty string when the entry has no status, and closedRole only picks the chevron's
// direction.
enum Role { pathRole = Qt::UserRole + 1, statusRole, folderRole, closedRole };

// Builds a centred notice as rich text, so both strings are HTML-escaped before they go into the
// markup. An empty description leaves its block out altogether.
QLabel* placeholder(const QString& title, const QString& description, const SkinPalette& ink, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    label->setStyleSheet(QStringLiteral("color: %1; padding: 24px;").arg(ink.muted.name()));
    QString html = QStringLiteral("<div style='font-size:28px'>🗀</div><div style='font-size:14px; font-weight:600; color:%1'>%2</div>")
                       .arg(ink.text.name(), title.toHtmlEscaped());
    if (!description.isEmpty())
        html += QStringLiteral("<div style='font-size:12px'>%1</div>").arg(description.toHtmlEscaped());
    label->setText(html);
    return label;
}

// One tree row: chevron, kind icon, name (struck through when deleted) and badge.
class RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(SkinPalette ink, QObject* parent) : QStyledItemDelegate(parent), m_ink(std::move(ink)) {}

    // The same size for each row, which is what lets buildTree turn on uniform item sizes. The
    // name plays no part in it, because paint() elides the name to the width the row really has.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, 28}; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The pen, font and antialiasing set below would otherwise carry over to whatever the view
        // paints next with this painter; restore() at the end undoes them.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Leaves the bottom pixel unpainted, so the hover fills of neighbouring rows don't touch.
        const QRect row = option.rect.adjusted(0, 0, 0, -1);
        const bool enabled = option.state & QStyle::State_Enabled;
        // Rows of deleted files are disabled in refreshTree, so they get no hover fill and look as
        // inert as they are.
        if (enabled && (option.state & QStyle::State_MouseOver)) {
            QPainterPath path;
            path.addRoundedRect(QRectF(row), 6, 6);
            painter->fillPath(path, m_ink.isClassic() ? QColor(0xEE, 0xEC, 0xE7)
                                                      : SkinPalette::withAlpha(m_ink.selected, 0.65));
        }
        const QString path = index.data(pathRole).toString();
        const QString status = index.data(statusRole).toString();
        const bool folder = index.data(folderRole).toBool();
        // Icons are requested at the device's pixel ratio so that they stay sharp on scaled
        // screens.
        const qreal ratio = painter->device()->devicePixelRatioF();
        int x = row.left() + StudioProjectFiles::indent(path);
        const int middle = row.center().y();
        if (folder) {
            const QString chevron = index.data(closedRole).toBool() ? QStringLiteral("chevron.right")
                                                                    : QStringLiteral("chevron.down");
            if (icons::exists(chevron))
                painter->drawPixmap(x, middle - 4, icons::pixmap(chevron, 9, m_ink.text, ratio));
        }
        // The chevron's space is taken for files too, which lines up file and folder icons of the
        // same depth. A name therefore starts 16 + 21 = 37 pixels after the indent: at depth 3
        // that is 30 + 37 = 67 from the row's left edge.
        x += 10 + 6;
        const QString kind = folder ? QStringLiteral("folder") : QStringLiteral("doc.text");
        if (icons::exists(kind))
            painter->drawPixmap(x, middle - 7, icons::pixmap(kind, 14, m_ink.muted, ratio));
        x += 15 + 6;
        // Tracks the right limit left for the name. With row.right() at 299 it starts at 289; a
        // badge whose text is 7 wide takes 9, and a gap of 6 follows, so the name must end by 274.
        int right = row.right() - 10;
        if (!status.isEmpty()) {
            QFont badge = option.font;
            badge.setPixelSize(11);
            badge.setWeight(QFont::DemiBold);
            badge.setStyleHint(QFont::Monospace);
            painter->setFont(badge);
            painter->setPen(StudioProjectFiles::badgeColor(status));
            const int width = QFontMetrics(badge).horizontalAdvance(status) + 2;
            painter->drawText(QRect(right - width, row.top(), width, row.height()), Qt::AlignCenter, status);
            right -= width + 6;
        }
        QFont font = option.font;
        font.setPixelSize(12);
        font.setStrikeOut(status == QStringLiteral("D"));
        painter->setFont(font);
        painter->setPen(enabled ? m_ink.text : m_ink.muted);
        // Shows only the last path segment, "a.cpp" for "src/ui/a.cpp"; a path ending in a slash
        // would give an empty name. Eliding in the middle keeps the extension readable, and the
        // lower bound of 0 avoids a negative width when a deep indent meets a narrow list.
        const QString name = QFontMetrics(font).elidedText(text::escapedLayoutControls(path.section(u'/', -1)), Qt::ElideMiddle, std::max(0, right - x));
        painter->drawText(QRect(x, row.top(), std::max(0, right - x), row.height()), Qt::AlignVCenter | Qt::AlignLeft, name);
        painter->restore();
    }

private:
    SkinPalette m_ink;
};

}  // namespace

// Counts non-empty path segments, so doubled or trailing slashes add no depth. "src/ui/a.cpp" has
// 3 and gives 4 + 13 × 2 = 30. An empty path counts as depth 1 and gives 4, while depth 9 and
// beyond stay at 108 so that deep trees leave room for names.
int StudioProjectFiles::indent(const QString& path)
{
    const qsizetype depth = path.split(u'/', Qt::SkipEmptyParts).size();
    return 4 + 13 * int(std::min<qsizetype>(std::max<qsizetype>(depth, 1), 9) - 1);
}

// The order of the tests decides the message. Outside a Git repository the change filter can't
// match, so that reason wins over the query; the query matters only once the filter is on and the
// folder is a repository.
QString StudioProjectFiles::emptyTitle(bool changesOnly, bool isGit, const QString& query)
{
    if (!changesOnly)
        return QStringLiteral("没有匹配的项目文件");
    if (!isGit)
        return QStringLiteral("当前目录不是 Git 仓库");
    return query.isEmpty() ? QStringLiteral("没有可显示的改动") : QStringLiteral("没有匹配的项目文件");
}

// Compares the whole string, so a status that merely contains one of these letters falls through
// to green.
QColor StudioProjectFiles::badgeColor(const QString& status)
{
    if (status == QStringLiteral("D"))
        return QColor(255, 59, 48);
    if (status == QStringLiteral("M"))
        return QColor(255, 149, 0);
    return QColor(52, 199, 89);
}

StudioProjectFiles::StudioProjectFiles(Actions actions, SkinPalette ink, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)), m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("StudioProjectFiles"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The order of the three addWidget calls fixes the page numbers that apply() and the shows…
    // methods use: 0 unbound, 1 tree, 2 source. Inserting or reordering a page means changing
    // those numbers too.
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(placeholder(QStringLiteral("尚未绑定项目"), QStringLiteral("在输入框的添加菜单中选择项目目录。"), m_ink, m_pages));
    m_pages->addWidget(buildTree());
    m_pages->addWidget(buildSource());
    column->addWidget(m_pages);
    // Empty inputs have no directory, so this selects page 0 and returns before refreshing the
    // tree, whose widgets are first filled by an apply() that brings a directory.
    apply({});
}

// A read may still be pending. Its coroutine tests both the token and a QPointer to this widget
// after resuming, and so drops the result.
StudioProjectFiles::~StudioProjectFiles()
{
    m_load.cancel();
}

QWidget* StudioProjectFiles::buildTree()
{
    auto* page = new QWidget(m_pages);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* search = new QFrame(page);
    search->setObjectName(QStringLiteral("StudioFilesSearch"));
    search->setFixedHeight(30);
    search->setStyleSheet(QStringLiteral("#StudioFilesSearch { background: %1; border: 1px solid %2; border-radius: 8px; }")
                              .arg((m_ink.isClassic() ? QColor(Qt::white) : m_ink.surface).name(), m_ink.line.name()));
    auto* searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(9, 0, 9, 0);
    searchRow->setSpacing(7);
    auto* glass = new QLabel(search);
    if (icons::exists(QStringLiteral("magnifyingglass")))
        glass->setPixmap(icons::pixmap(QStringLiteral("magnifyingglass"), 12, m_ink.muted, devicePixelRatioF()));
    searchRow->addWidget(glass);
    m_search = new QLineEdit(search);
    m_search->setObjectName(QStringLiteral("StudioFilesQuery"));
    m_search->setPlaceholderText(QStringLiteral("搜索项目文件…"));
    m_search->setFrame(false);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; font-size: 12px; color: %1; }").arg(m_ink.text.name()));
    searchRow->addWidget(m_search, 1);
    m_clear = new QToolButton(search);
    m_clear->setObjectName(QStringLiteral("StudioFilesClear"));
    m_clear->setAutoRaise(true);
    m_clear->setText(QStringLiteral("✕"));
    m_clear->hide();
    searchRow->addWidget(m_clear);
    auto* searchHolder = new QWidget(page);
    auto* holder = new QVBoxLayout(searchHolder);
    holder->setContentsMargins(10, 10, 10, 10);
    holder->addWidget(search);
    column->addWidget(searchHolder);
    // The one place m_query changes. The clear button merely empties the field, which lands here
    // as well and lets refreshTree hide the button again.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_query = text;
        refreshTree();
    });
    connect(m_clear, &QToolButton::clicked, m_search, &QLineEdit::clear);

    auto* bar = new QWidget(page);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(13, 0, 13, 9);
    m_toggle = new QCheckBox(QStringLiteral("仅看 Git 改动"), bar);
    m_toggle->setObjectName(QStringLiteral("StudioFilesChangesOnly"));
    m_toggle->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(m_ink.muted.name()));
    // Runs for clicks by the user; refreshTree sets the box with signals blocked. The local copy
    // changes before the owner is told, so the tree filters at once instead of waiting for the
    // next apply().
    connect(m_toggle, &QCheckBox::toggled, this, [this](bool on) {
        if (on == m_inputs.changesOnly)
            return;
        m_inputs.changesOnly = on;
        if (m_actions.setChangesOnly)
            m_actions.setChangesOnly(on);
        refreshTree();
    });
    barRow->addWidget(m_toggle);
    barRow->addStretch(1);
    m_spinner = new QLabel(QStringLiteral("◌"), bar);
    m_spinner->setStyleSheet(QStringLiteral("color: %1;").arg(m_ink.muted.name()));
    barRow->addWidget(m_spinner);
    auto* reload = new QToolButton(bar);
    reload->setObjectName(QStringLiteral("StudioFilesRefresh"));
    reload->setAutoRaise(true);
    reload->setToolTip(QStringLiteral("刷新项目文件"));
    if (icons::exists(QStringLiteral("arrow.clockwise")))
        reload->setIcon(QIcon(icons::pixmap(QStringLiteral("arrow.clockwise"), 12, m_ink.muted, devicePixelRatioF())));
    else
        reload->setText(QStringLiteral("↻"));
    // Only asks the owner to scan again. The new index and the loading flag come back through
    // apply().
    connect(reload, &QToolButton::clicked, this, [this] {
        if (m_actions.refresh)
            m_actions.refresh();
    });
    barRow->addWidget(reload);
    column->addWidget(bar);

    auto* line = new QFrame(page);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(m_ink.line.name()));
    column->addWidget(line);

    const QString caption = QStringLiteral("color: %1; font-size: 11px; padding: 8px;").arg(m_ink.muted.name());
    m_capped = new QLabel(QStringLiteral("项目较大，仅显示部分文件"), page);
    m_capped->setStyleSheet(caption);
    column->addWidget(m_capped);
    m_indexError = plaintext::label(QString(), page);
    m_indexError->setStyleSheet(caption);
    m_indexError->setWordWrap(true);
    column->addWidget(m_indexError);

    m_model = new QStandardItemModel(this);
    m_list = new QListView(page);
    m_list->setObjectName(QStringLiteral("StudioFilesTree"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new RowDelegate(m_ink, m_list));
    // Without mouse tracking, moves arrive only while a button is held, and the delegate's hover
    // fill depends on them.
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; padding: 6px; }"));
    // The row number is used as an index into m_rows, so the model must hold exactly one item per
    // entry in the same order, as refreshTree builds it.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { activate(index.row()); });
    column->addWidget(m_list, 1);
    // Shares the stretch with the list. refreshTree shows one of the two at a time, so the visible
    // one fills the rest of the page.
    m_emptyTitle = new QLabel(page);
    m_emptyTitle->setObjectName(QStringLiteral("StudioFilesEmpty"));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyTitle->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; padding: 24px;").arg(m_ink.muted.name()));
    column->addWidget(m_emptyTitle, 1);
    return page;
}

QWidget* StudioProjectFiles::buildSource()
{
    auto* page = new QWidget(m_pages);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(page);
    header->setFixedHeight(39);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    auto* backButton = new QToolButton(header);
    backButton->setObjectName(QStringLiteral("StudioFilesBack"));
    backButton->setAutoRaise(true);
    backButton->setFixedSize(20, 28);
    backButton->setToolTip(QStringLiteral("返回项目文件"));
    if (icons::exists(QStringLiteral("chevron.left")))
        backButton->setIcon(QIcon(icons::pixmap(QStringLiteral("chevron.left"), 12, m_ink.text, devicePixelRatioF())));
    else
        backButton->setText(QStringLiteral("‹"));
    connect(backButton, &QToolButton::clicked, this, [this] { back(); });
    row->addWidget(backButton);
    m_path = plaintext::label(QString(), header);
    m_path->setObjectName(QStringLiteral("StudioFilesPath"));
    m_path->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(m_ink.muted.name()));
    m_path->setMinimumWidth(40);
    row->addWidget(m_path, 1);
    m_cite = new QPushButton(QStringLiteral("引用到输入框"), header);
    m_cite->setObjectName(QStringLiteral("StudioFilesCite"));
    m_cite->setFlat(true);
    if (icons::exists(QStringLiteral("sparkle")))
        m_cite->setIcon(QIcon(icons::pixmap(QStringLiteral("sparkle"), 12, m_ink.text, devicePixelRatioF())));
    m_cite->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_cite, &QPushButton::clicked, this, [this] { citeFile(); });
    row->addWidget(m_cite);
    column->addWidget(header);
    auto* line = new QFrame(page);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(m_ink.line.name()));
    column->addWidget(line);
    // The figure is fixed caption text. refreshSource shows the note according to the preview's
    // isTruncated flag; no limit is applied here.
    m_truncated = new QLabel(QStringLiteral("部分源码 · 前 120,000 字"), page);
    m_truncated->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; padding: 6px;").arg(m_ink.muted.name()));
    column->addWidget(m_truncated);
    auto* content = new QWidget(page);
    // Holds the failure text and the spinner from the start, and the code viewer once a preview
    // exists. refreshSource decides which of them is seen, and the layout is kept in a member so
    // that it can add the viewer later.
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_failure = new QLabel(content);
    m_failure->setObjectName(QStringLiteral("StudioFilesFailure"));
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    m_failure->setStyleSheet(QStringLiteral("color: %1; padding: 24px;").arg(m_ink.muted.name()));
    m_content->addWidget(m_failure);
    m_sourceSpinner = new QLabel(QStringLiteral("◌"), content);
    m_sourceSpinner->setAlignment(Qt::AlignCenter);
    m_content->addWidget(m_sourceSpinner);
    column->addWidget(content, 1);
    return page;
}

// Also the internal way to redraw: activate() and back() pass m_inputs itself. Taking the
// parameter by value makes that work, because the copy is complete before m_inputs is assigned.
void StudioProjectFiles::apply(Inputs inputs)
{
    m_inputs = std::move(inputs);
    // The selection survives the loss of the directory, so a later apply() that brings one goes
    // straight to the source page, and the cleared m_loadedPath makes it read the file again.
    if (!m_inputs.directory) {
        m_pages->setCurrentIndex(0);
        m_loadedPath.reset();
        return;
    }
    if (m_selection) {
        m_pages->setCurrentIndex(2);
        refreshSource();
    } else {
        m_pages->setCurrentIndex(1);
    }
    refreshTree();
}

bool StudioProjectFiles::showsUnbound() const { return m_pages->currentIndex() == 0; }
bool StudioProjectFiles::showsTree() const { return m_pages->currentIndex() == 1; }
bool StudioProjectFiles::showsSource() const { return m_pages->currentIndex() == 2; }

// Rebuilds the rows and all tree controls from m_inputs, m_query and m_collapsed. It can be called
// after any change to those three, since nothing is updated incrementally.
void StudioProjectFiles::refreshTree()
{
    const StudioProjectIndex& index = m_inputs.index;
    m_rows = index.filtered(m_query, m_inputs.changesOnly, m_collapsed);
    m_clear->setVisible(!m_query.isEmpty());
    {
        // Stops setChecked from firing the toggled handler, so mirroring the owner's value isn't
        // reported back as a user's choice.
        const QSignalBlocker block(m_toggle);
        m_toggle->setChecked(m_inputs.changesOnly);
    }
    // Outside a repository the filter can't be turned on, but if it is already on the box stays
    // usable, so that the user can turn it off again.
    m_toggle->setEnabled(index.isGit || m_inputs.changesOnly);
    m_spinner->setVisible(m_inputs.loading);
    m_capped->setVisible(index.capped);
    m_indexError->setVisible(index.error.has_value());
    m_indexError->setText(index.error.value_or(QString()));
    m_model->clear();
    for (const StudioProjectIndex::Entry& entry : m_rows) {
        auto* item = new QStandardItem;
        item->setData(entry.path, pathRole);
        item->setData(entry.status.value_or(QString()), statusRole);
        item->setData(entry.isFolder, folderRole);
        // During a search folders are drawn open whatever m_collapsed holds. The set isn't
        // cleared, so the folds show again once the query is empty.
        item->setData(m_query.isEmpty() && m_collapsed.contains(entry.path), closedRole);
        item->setToolTip(plaintext::toolTip(entry.path));
        // An entry without a status compares unequal here, so only deleted files are disabled,
        // which also mutes their text in the delegate.
        if (entry.status == QStringLiteral("D"))
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        m_model->appendRow(item);
    }
    // While a scan runs, an empty list stays visible in place of the message, so "nothing found"
    // isn't announced before the result is in.
    const bool listed = !m_rows.isEmpty() || m_inputs.loading;
    m_list->setVisible(listed);
    m_emptyTitle->setVisible(!listed);
    m_emptyTitle->setText(emptyTitle(m_inputs.changesOnly, index.isGit, m_query));
}

// Opens a file or toggles a folder by its index in m_rows. Out-of-range rows and deleted files do
// nothing, whoever calls it.
void StudioProjectFiles::activate(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // A copy, not a reference, because the refreshes below replace m_rows.
    const StudioProjectIndex::Entry entry = m_rows[row];
    if (entry.isFolder) {
        // remove() returns true if the path was in the set, so one call both tests and unfolds;
        // otherwise the folder was open and is folded now.
        if (!m_collapsed.remove(entry.path))
            m_collapsed.insert(entry.path);
        refreshTree();
        return;
    }
    if (entry.status == QStringLiteral("D"))
        return;
    // An error from a file opened earlier would make refreshSource show the failure text instead
    // of the spinner.
    m_error.reset();
    m_selection = entry.path;
    apply(m_inputs);
}

// Drops everything tied to the open file before calling apply(), which shows the tree only when no
// selection is left. Clearing m_loadedPath means that opening the same file again reads it afresh.
void StudioProjectFiles::back()
{
    m_load.cancel();
    m_selection.reset();
    m_preview.reset();
    m_selectedLine.reset();
    m_loadedPath.reset();
    if (m_viewer) {
        // Deletion waits for the event loop, so the viewer isn't destroyed in the middle of an
        // event it may be handling. The pointer is cleared at once, because refreshSource builds a
        // viewer only when it is null.
        m_viewer->deleteLater();
        m_viewer = nullptr;
    }
    apply(m_inputs);
}

// Needs a selection. It runs from apply() and again when a read ends, and shows one of three
// states: the viewer once there is a preview, the failure text if there is only an error, the
// spinner if there is neither.
void StudioProjectFiles::refreshSource()
{
    // The text is fitted to the label's current width, which may still be tiny before the first
    // layout; 40 matches the label's minimum width.
    m_path->setText(m_path->fontMetrics().elidedText(text::escapedLayoutControls(*m_selection), Qt::ElideMiddle, std::max(40, m_path->width())));
    m_path->setToolTip(plaintext::toolTip(*m_selection));
    if (m_loadedPath != m_selection)
        load();
    m_cite->setVisible(m_actions.anchor && m_preview.has_value());
    m_truncated->setVisible(m_preview && m_preview->isTruncated.value_or(false));
    m_failure->setVisible(!m_preview && m_error.has_value());
    // The markup makes the label treat its text as rich text, so the error message has to be
    // escaped.
    m_failure->setText(QStringLiteral("<b>无法预览</b><br>") + m_error.value_or(QString()).toHtmlEscaped());
    m_sourceSpinner->setVisible(!m_preview && !m_error);
    // One viewer per opened file. Later refreshes keep it, and with it whatever state the viewer
    // holds; back() removes it.
    if (m_preview && !m_viewer) {
        OperationCodeViewer::Options options;
        options.fillsPane = true;
        options.showFullSource = true;
        options.selectedLine = m_selectedLine;
        if (m_actions.anchor)
            options.onSelectLine = [this](qsizetype line, const QString& text) { citeLine(line, text); };
        ThinkingInk ink;
        ink.look.skin = m_ink;
        m_viewer = new OperationCodeViewer(*m_preview, false, std::nullopt, ink, options, this);
        m_content->addWidget(m_viewer, 1);
    }
}

void StudioProjectFiles::load()
{
    m_load.cancel();
    // A cancelled token stays cancelled, so the new read needs its own or its result would be
    // dropped as well.
    m_load = CancellationToken();
    // Set before the read begins, so a refresh in the meantime doesn't start a second one. A
    // failed read counts as loaded too and isn't retried until the path is cleared.
    m_loadedPath = m_selection;
    const CancellationToken token = m_load;
    const QString path = *m_selection;
    const QString folder = m_inputs.directory->toLocalFile();
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine's frame. Captures would live in the temporary lambda object, which is gone by the
    // time the coroutine resumes.
    async::launch([](QPointer<StudioProjectFiles> self, QString path, QString folder, CancellationToken token) -> QCoro::Task<> {
        std::optional<OperationCodePreview> preview;
        std::optional<QString> error;
        try {
            preview = co_await StudioProjectIndex::source(path, folder);
        } catch (...) {
            error = async::describe(std::current_exception());
        }
        // While the read was awaited the widget may have been destroyed, or the user may have gone
        // back or opened another file. In each case the result must not touch the members.
        if (!self || token.isCancelled())
            co_return;
        if (preview)
            self->m_preview = std::move(preview);
        else
            self->m_error = error;
        self->refreshSource();
    }(QPointer<StudioProjectFiles>(this), path, folder, token));
}

// Cites the file as a whole, with neither line nor text. It repeats the condition under which the
// button is visible, because it can also be called directly.
void StudioProjectFiles::citeFile()
{
    if (m_actions.anchor && m_selection && m_preview)
        m_actions.anchor({*m_selection, std::nullopt, std::nullopt});
}

// Remembers and highlights the line before telling the owner, so the widget is already up to date
// when the callback runs.
void StudioProjectFiles::citeLine(qsizetype line, const QString& text)
{
    if (!m_actions.anchor || !m_selection)
        return;
    m_selectedLine = line;
    if (m_viewer)
        m_viewer->setSelectedLine(line);
    m_actions.anchor({*m_selection, line, text});
}

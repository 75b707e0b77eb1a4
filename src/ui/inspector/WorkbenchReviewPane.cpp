/*
 * Shows the changed files as a strip of tabs above the document of the selected one, or an empty
 * state with shortcuts. apply() stores the inputs, lets the selection rule pick a file and calls
 * showFiles() or showEmpty(). Both widgets are reused where possible: the strip while the list of
 * file keys is the same, the document while file and slot are. Clicks and document events go out
 * through the actions, and the tabs follow with the next apply().
 */
#include "ui/inspector/WorkbenchReviewPane.h"
#include "ui/kit/PlainText.h"

#include "base/TextControls.h"
#include "ui/inspector/InspectorCounts.h"
#include "ui/kit/Icons.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A file tab: icon, name and line counts; the selected one on a framed card.
class FileTab : public QAbstractButton {
public:
    FileTab(const InspectorFileItem& item, const QString& symbol, const SkinPalette& ink, QWidget* parent)
        : QAbstractButton(parent), m_ink(ink)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(5);
        auto* icon = new QLabel(this);
        icon->setPixmap(icons::pixmap(symbol, 12, ink.muted, devicePixelRatioF()));
        m_name = plaintext::label(QString(), this);
        QFont font = m_name->font();
        font.setPixelSize(12);
        font.setWeight(QFont::Medium);
        m_name->setFont(font);
        m_counts = new InspectorCounts(item.preview.addedLines, item.preview.removedLines, this);
        for (QWidget* part : {static_cast<QWidget*>(icon), static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_counts)}) {
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(part, 0, Qt::AlignVCenter);
        }
        // Fills the empty name label; its font has to be set by now, since the name is cut by that
        // font's metrics.
        showItem(item);
    }

    // A newer state of the same file: its name, path and counts.
    void showItem(const InspectorFileItem& item)
    {
        // A name's bytes that are not UTF-8 are shown as \xNN, as the steps show them.
        const QString name = text::escapedLayoutControls(item.preview.fileName);
        setToolTip(plaintext::toolTip(text::escapedLayoutControls(item.filePath)));
        setAccessibleName(name);
        // A long name is cut in its middle, so the tab keeps its start and type; the path is whole in the tooltip.
        m_name->setText(m_name->fontMetrics().elidedText(name, Qt::ElideMiddle, 220));
        m_counts->setCounts(item.preview.addedLines, item.preview.removedLines);
        // The tab's layout keeps the counts' old size until told.
        m_counts->updateGeometry();
        // The tab is fixed to its layout's size, so counts growing from 9 to 100 widen it, and the
        // row around it then has to be adjusted too.
        setFixedSize(layout()->sizeHint());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!isChecked())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35), 6, 6);
        painter.fillPath(shape, m_ink.selected);
        painter.setPen(QPen(m_ink.line, 0.7));
        painter.drawPath(shape);
    }

private:
    SkinPalette m_ink;
    QLabel* m_name;
    InspectorCounts* m_counts;
};

}  // namespace

WorkbenchReviewPane::WorkbenchReviewPane(InspectorFileRules rules, Actions actions, SkinPalette ink, QWidget* parent)
    : QWidget(parent), m_rules(std::move(rules)), m_actions(std::move(actions)), m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("WorkbenchReviewPane"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, m_ink.surface);
    setPalette(palette);
}

void WorkbenchReviewPane::apply(const Inputs& inputs)
{
    m_inputs = inputs;
    // The rule decides, not selectedPath alone: with no rule, or when it picks nothing, the empty
    // state appears even if files are listed.
    const std::optional<InspectorFileItem> selected =
        m_rules.selected ? m_rules.selected(inputs.files, inputs.selectedPath) : std::nullopt;
    if (selected)
        showFiles(*selected);
    else
        showEmpty();
}

void WorkbenchReviewPane::showFiles(const InspectorFileItem& selected)
{
    delete m_empty;
    const QString key = InspectorFileRules::key(selected);
    // Keys in display order: a, b becoming b, a rebuilds the strip, while new counts for a just
    // update its tab.
    QStringList order;
    order.reserve(m_inputs.files.size());
    for (const InspectorFileItem& item : m_inputs.files)
        order.append(InspectorFileRules::key(item));
    // The strip is rebuilt only when the listed files change; the scroll position stays.
    const bool rebuilt = !m_strip || order != m_order;
    if (rebuilt) {
        // The tabs are descendants of the strip and die with it, so the pointers in m_tabs have to
        // go in the same step.
        delete m_strip;
        m_tabs.clear();
        m_tabFacts.clear();
        m_order = order;
        auto* strip = new QWidget(this);
        auto* column = new QVBoxLayout(strip);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_scroll = new QScrollArea(strip);
        m_scroll->setObjectName(QStringLiteral("InspectorFileStrip"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The row keeps its own width, so many tabs scroll instead of being squeezed. In return
        // its size must be set by adjustSize(), here and after a tab has changed.
        m_scroll->setWidgetResizable(false);
        auto* tabs = new QWidget(m_scroll);
        auto* row = new QHBoxLayout(tabs);
        row->setContentsMargins(6, 6, 6, 6);
        row->setSpacing(4);
        for (qsizetype i = 0; i < m_inputs.files.size(); ++i)
            row->addWidget(makeTab(m_inputs.files[i], order[i], tabs));
        tabs->adjustSize();
        m_scroll->setWidget(tabs);
        m_scroll->setFixedHeight(tabs->sizeHint().height());
        column->addWidget(m_scroll);
        auto* divider = new QFrame(strip);
        divider->setFrameShape(QFrame::HLine);
        column->addWidget(divider);
        // Index 0 keeps the strip above a document that may already be in the layout.
        m_layout->insertWidget(0, strip);
        m_strip = strip;
    } else {
        // Only the tabs whose name, path or counts changed are shown again.
        bool replaced = false;
        for (qsizetype i = 0; i < m_inputs.files.size(); ++i) {
            const InspectorFileItem& item = m_inputs.files[i];
            const auto facts = m_tabFacts.constFind(order[i]);
            if (facts != m_tabFacts.cend() && *facts == TabFacts::of(item))
                continue;
            // The cast holds because makeTab() puts nothing but FileTab into m_tabs; order equals
            // m_order here, so the key was registered when the strip was built.
            static_cast<FileTab*>(m_tabs.value(order[i]))->showItem(item);
            m_tabFacts.insert(order[i], TabFacts::of(item));
            replaced = true;
        }
        if (replaced)
            m_scroll->widget()->adjustSize();
    }
    if (rebuilt) {
        // New tabs start unchecked and m_checkedKey may name one that is gone, so the whole map is
        // gone through.
        for (auto it = m_tabs.cbegin(); it != m_tabs.cend(); ++it)
            it.value()->setChecked(it.key() == key);
    } else {
        // A click toggles a tab itself: the shown one is checked again.
        if (key != m_checkedKey)
            if (QAbstractButton* before = m_tabs.value(m_checkedKey))
                before->setChecked(false);
        if (QAbstractButton* now = m_tabs.value(key))
            now->setChecked(true);
    }
    m_checkedKey = key;
    if (QAbstractButton* shown = m_tabs.value(key)) {
        // The strip can be rebuilt or deleted before the timer fires, hence the guarded pointers;
        // with the pane as context, nothing runs once it is destroyed.
        QPointer<QScrollArea> scroll(m_scroll);
        QPointer<QAbstractButton> tab(shown);
        // Only as far as needed, once the strip has its size.
        QTimer::singleShot(0, this, [scroll, tab] {
            if (scroll && tab)
                scroll->ensureWidgetVisible(tab, 0, 0);
        });
    }

    InspectorDocument::Inputs document;
    document.item = selected;
    document.roots = m_inputs.roots;
    // There are three states: none leaves the preview automatic, while a stored false asks for
    // text. value() alone would turn the first into the second.
    document.previewChoice = m_inputs.choices.contains(key) ? std::optional<bool>(m_inputs.choices.value(key)) : std::nullopt;
    document.canAnchor = m_inputs.canAnchor;
    document.restored = m_inputs.rolledBack.contains(key);
    // Waiting for approval concerns just the file being streamed; another selected file is shown
    // as usual.
    document.awaitingApproval = m_inputs.awaitingApproval && selected.isLiveStreaming;
    const QList<QUrl>& roots = m_inputs.roots;
    document.isNew = m_rules.isNew && m_rules.isNew(selected);
    document.existingFile = m_rules.existingFile ? m_rules.existingFile(selected) : std::nullopt;
    document.canRollback = m_rules.canRollback && m_rules.canRollback(selected, roots);
    document.previewFile = m_rules.previewFile ? m_rules.previewFile(selected, roots) : std::nullopt;
    document.prefersPreview = m_rules.prefersPreview && m_rules.prefersPreview(selected, roots);
    // The slot belongs to the identity because two candidates can hold the same path: key k gives
    // kA and kB, so changing the slot makes a new document.
    const QString identity = key + m_inputs.slot.value_or(QString());
    if (m_document && identity == m_documentIdentity) {
        m_document->apply(document);
        return;
    }
    delete m_document;
    InspectorDocument::Actions actions = m_actions.document;
    // Both callbacks add the file to what the document reports. They hold a copy of the item from
    // the document's creation, and apply() on a kept document does not renew it, so receivers
    // should go by its key.
    actions.setPreviewChoice = [this, selected](std::optional<bool> choice) {
        if (m_actions.setChoice)
            m_actions.setChoice(selected, choice);
    };
    actions.onRollback = [this, selected](const QString& message) {
        if (m_actions.rolledBack)
            m_actions.rolledBack(selected, message);
    };
    if (!m_inputs.canAnchor)
        actions.anchor = nullptr;
    m_document = new InspectorDocument(document, actions, m_ink, this);
    m_documentIdentity = identity;
    m_layout->addWidget(m_document, 1);
}

// Registers the tab under its key with the facts it was built from, so showFiles() skips it until
// they differ. A click passes on the key and leaves the selection to the receiver.
QAbstractButton* WorkbenchReviewPane::makeTab(const InspectorFileItem& item, const QString& key, QWidget* parent)
{
    auto* tab = new FileTab(item, m_rules.icon ? m_rules.icon(item) : QStringLiteral("doc.text"), m_ink, parent);
    connect(tab, &QAbstractButton::clicked, this, [this, key] {
        if (m_actions.select)
            m_actions.select(key);
    });
    m_tabs.insert(key, tab);
    m_tabFacts.insert(key, TabFacts::of(item));
    return tab;
}

// Takes down the strip and the document with the state that describes them, so the next
// showFiles() builds both anew. The deleted members are tested or deleted again later and
// therefore have to turn null with their widgets.
void WorkbenchReviewPane::showEmpty()
{
    delete m_strip;
    delete m_document;
    m_tabs.clear();
    m_tabFacts.clear();
    m_order.clear();
    m_documentIdentity.clear();
    // Made anew each time, since the text and buttons depend on hasFolder and isGit.
    delete m_empty;
    auto* empty = new QWidget(this);
    empty->setObjectName(QStringLiteral("InspectorEmptyState"));
    auto* column = new QVBoxLayout(empty);
    column->addStretch(1);
    auto* icon = new QLabel(empty);
    icon->setPixmap(icons::pixmap(QStringLiteral("doc.text.magnifyingglass"), 34, m_ink.muted, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("本回合暂无文件"), empty);
    QFont font = title->font();
    font.setPixelSize(17);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* description = new QLabel(m_inputs.hasFolder ? QStringLiteral("打开项目文件，或检查工作区中的未提交改动。")
                                                      : QStringLiteral("项目中的代码改动会显示在这里。"),
                                   empty);
    description->setObjectName(QStringLiteral("InspectorEmptyDescription"));
    description->setAlignment(Qt::AlignCenter);
    description->setWordWrap(true);
    QPalette muted = description->palette();
    muted.setColor(QPalette::WindowText, m_ink.muted);
    description->setPalette(muted);
    column->addWidget(description);
    if (m_inputs.hasFolder) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        auto* browse = new QPushButton(QStringLiteral("浏览项目文件"), empty);
        browse->setObjectName(QStringLiteral("BrowseProjectFiles"));
        // Queued, so the action runs after the button's click handling has returned: it may lead
        // to another apply(), which deletes this button.
        connect(browse, &QPushButton::clicked, this, [this] {
            if (m_actions.browse)
                m_actions.browse();
        }, Qt::QueuedConnection);
        row->addWidget(browse);
        // Nested in the folder's branch: isGit without a folder shows no button.
        if (m_inputs.isGit) {
            auto* git = new QPushButton(QStringLiteral("Git 未提交改动检查"), empty);
            git->setObjectName(QStringLiteral("GitChangesCheck"));
            connect(git, &QPushButton::clicked, this, [this] {
                if (m_actions.gitCheck)
                    m_actions.gitCheck();
            }, Qt::QueuedConnection);
            row->addWidget(git);
        }
        row->addStretch(1);
        column->addLayout(row);
    }
    // With 1 part above and 2 below, the content sits above the middle: of 300 spare pixels, 100
    // lie over it.
    column->addStretch(2);
    m_layout->addWidget(empty, 1);
    m_empty = empty;
}

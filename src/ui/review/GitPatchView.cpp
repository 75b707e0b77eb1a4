/*
 * Draws one file's diff from a state value that its owner pushes in through setState(). A change
 * in what is shown tears the body down and builds it again, while a change of the busy flag alone
 * just switches the recorded buttons. The first hunks become widgets at once and the rest wait as
 * placeholders of estimated height; two hashes keyed by anchor tell which is which. Commenting
 * goes through a separate dialog that works on a copied target, and results leave through the
 * callbacks in m_actions.
 */
#include "ui/review/GitPatchView.h"
#include "ui/kit/PlainText.h"

#include "base/RawName.h"
#include "base/TextControls.h"
#include "ui/review/GitCommentEditor.h"
#include "ui/review/LazyFill.h"
#include "ui/review/ReviewWidgets.h"
#include "ui/kit/Icons.h"
#include "ui/kit/ButtonText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace reviewwidgets;

namespace {

// Order matters, and only these three fields are compared. A caller that changes a section's other
// fields but not its raw text gets no redraw.
bool sameSections(const QList<GitPatchSection>& a, const QList<GitPatchSection>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].side != b[i].side || a[i].raw != b[i].raw || a[i].canReviewLines != b[i].canReviewLines)
            return false;
    return true;
}

}  // namespace

GitPatchView::GitPatchView(QString path, Actions actions, QWidget* parent)
    : QWidget(parent), m_path(std::move(path)), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("GitPatchView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    auto* title = new ElidedLabel(text::escapedLayoutControls(m_path), Qt::ElideMiddle, this);
    title->setObjectName(QStringLiteral("PatchPath"));
    title->setFont(sized(title->font(), 13, true));
    header->addWidget(title, 1);
    header->addSpacing(8);
    m_jump = new QToolButton(this);
    m_jump->setObjectName(QStringLiteral("JumpToHunk"));
    m_jump->setText(QStringLiteral("跳至改动"));
    m_jump->setPopupMode(QToolButton::InstantPopup);
    m_jump->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_jump->setMenu(new QMenu(m_jump));
    m_jump->hide();
    header->addWidget(m_jump);
    layout->addLayout(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: #e3e3e3;"));
    layout->addWidget(divider);

    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body, 1);
    // Draws the default state, so until the owner calls setState() the pane shows the text for an
    // empty diff.
    rebuild();
}

QString GitPatchView::applyTitle(GitPatchSide side)
{
    return side == GitPatchSide::index ? QStringLiteral("取消暂存此块") : QStringLiteral("暂存此块");
}

QList<std::pair<QString, HunkAnchor>> GitPatchView::jumpEntries(const QList<GitPatchSection>& sections)
{
    QList<std::pair<QString, HunkAnchor>> entries;
    for (const GitPatchSection& section : sections) {
        if (!section.canReviewLines)
            continue;
        for (const GitPatchHunk& hunk : section.hunks)
            entries.append({gitpatchside::label(section.side) + QStringLiteral(" · ") + hunk.position(),
                            HunkAnchor{section.side, hunk.id}});
    }
    return entries;
}

void GitPatchView::setState(State state)
{
    // This has to be worked out before the new state is moved in, as it compares the two. Busy is
    // left out so that starting an operation keeps the scroll position and the blocks already
    // built.
    const bool redraw = !m_built || state.loading != m_state.loading || state.error != m_state.error ||
                        !sameSections(state.sections, m_state.sections);
    m_state = std::move(state);
    if (redraw)
        rebuild();
    else
        applyBusy();
}

void GitPatchView::applyBusy()
{
    // Buttons are created enabled, so this must run again after any new block has added its
    // controls to the list.
    for (QWidget* control : std::as_const(m_busyControls))
        control->setEnabled(!m_state.busy);
}

void GitPatchView::rebuild()
{
    m_built = true;
    // The hashes and the control list hold pointers into the old body, so they are emptied before
    // its widgets go.
    m_blocks.clear();
    m_pending.clear();
    m_busyControls.clear();
    m_scroll = nullptr;
    m_fill = nullptr;
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater() waits for the event loop, so the old widgets are hidden now to keep
            // them from showing beside the new ones.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }

    const QList<std::pair<QString, HunkAnchor>> entries = jumpEntries(m_state.sections);
    QMenu* menu = m_jump->menu();
    menu->clear();
    for (const auto& [title, anchor] : entries) {
        // The menu entry outlives the local list of entries, so it needs its own copy of the
        // anchor.
        const HunkAnchor target = anchor;
        menu->addAction(buttontext::menuEntry(title, Qt::ElideMiddle), this, [this, target] { jumpTo(target); });
    }
    bool reviewable = false;
    for (const GitPatchSection& section : m_state.sections)
        reviewable = reviewable || section.canReviewLines;
    m_jump->setVisible(reviewable);

    // Loading wins over an error and an error over the sections, so a reload shows the spinner
    // even while older sections are still in the state.
    if (m_state.loading) {
        m_bodyLayout->addWidget(new ReviewSpinner(24, m_body), 1);
        return;
    }
    if (m_state.error) {
        auto* message = plaintext::label(*m_state.error, m_body);
        message->setObjectName(QStringLiteral("PatchError"));
        message->setWordWrap(true);
        message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        message->setStyleSheet(colourStyle(red()));
        message->setContentsMargins(12, 12, 12, 12);
        m_bodyLayout->addWidget(message, 0, Qt::AlignTop);
        m_bodyLayout->addStretch(1);
        return;
    }
    if (m_state.sections.isEmpty()) {
        auto* empty = new QLabel(QStringLiteral("当前没有文本差异"), m_body);
        empty->setObjectName(QStringLiteral("PatchEmpty"));
        empty->setStyleSheet(colourStyle(secondary()));
        empty->setContentsMargins(12, 12, 12, 12);
        m_bodyLayout->addWidget(empty, 0, Qt::AlignTop);
        m_bodyLayout->addStretch(1);
        return;
    }

    m_scroll = new QScrollArea(m_body);
    m_scroll->setObjectName(QStringLiteral("PatchScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_fill = new LazyFill(m_scroll);
    // The pixels of hunk blocks to build at once. The floor of 800 covers a pane that is still
    // small or not laid out: a height of 300 gives 1600, one of 1000 gives 2000.
    int ahead = 2 * std::max(800, height());
    bool reckoned = false;
    const QFontMetrics metrics(monospaced());
    int lineHeight = metrics.lineSpacing();
    // A code block's height includes room for its horizontal scroll bar; this is taken off below
    // to get the height of the lines alone.
    const int codeFrame = QScrollBar(Qt::Horizontal).sizeHint().height();
    int around = 0;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    for (const GitPatchSection& section : std::as_const(m_state.sections)) {
        auto* side = new QLabel(gitpatchside::label(section.side), content);
        side->setObjectName(QStringLiteral("SectionSide"));
        side->setFont(sized(side->font(), 12, true));
        side->setStyleSheet(colourStyle(secondary()));
        column->addWidget(side);
        if (!section.canReviewLines) {
            // Such a section has no hunk actions and no jump entry; its raw output appears as one
            // block and is not charged against the budget.
            column->addWidget(codeBlock(rawname::readable(section.raw), content));
            continue;
        }
        if (section.modeChange)
            column->addWidget(codeBlock(*section.modeChange, content));
        for (const GitPatchHunk& hunk : section.hunks) {
            const HunkAnchor anchor{section.side, hunk.id};
            // The blocks of about two screens are built at once, the others when they come into view:
            // thousands of hunk blocks hold the window.
            if (ahead > 0 || !reckoned) {
                QWidget* block = hunkWidget(section, hunk, content);
                m_blocks.insert(anchor, block);
                column->addWidget(block);
                const int height = block->sizeHint().height();
                // A block is built whole while anything is left. From 1600, blocks of 700 leave
                // 900, 200 and -500, so three are built and the fourth waits.
                ahead -= height;
                if (!reckoned) {
                    const QWidget* code = block->findChild<QWidget*>(QStringLiteral("CodeBlock"));
                    // The block's code holds every line, those past the first piece as stand-ins.
                    const int lines = int(hunk.body.count(QLatin1Char('\n')));
                    // The first block serves as the measure for the placeholders. Ten lines in a
                    // code block of 175 with a bar of 15 give 16 per line; if the whole block is
                    // 215 high, 55 lie around the lines, and a later hunk of 30 lines is reckoned
                    // at 55 + 480 = 535.
                    lineHeight = std::max(1, code ? (code->height() - codeFrame) / std::max(1, lines) : lineHeight);
                    around = height - lines * lineHeight;
                    reckoned = true;
                }
                continue;
            }
            const int lines = int(hunk.body.count(QLatin1Char('\n')));
            // Section and hunk are captured as copies because setState() replaces m_state even
            // when it does not redraw. Building moves the anchor from m_pending to m_blocks, and
            // applyBusy() then brings the new buttons into line.
            auto* pending = new PendingPiece(
                around + lines * lineHeight,
                [this, section, hunk, anchor](QWidget* holder) {
                    QWidget* block = hunkWidget(section, hunk, holder);
                    m_blocks.insert(anchor, block);
                    m_pending.remove(anchor);
                    return block;
                },
                [this](QWidget*) { applyBusy(); }, content);
            m_pending.insert(anchor, pending);
            column->addWidget(pending);
        }
    }
    column->addStretch(1);
    m_scroll->setWidget(content);
    m_bodyLayout->addWidget(m_scroll, 1);
    applyBusy();
    // Started only once the content is in the scroll area and all placeholders are registered.
    m_fill->schedule();
}

QWidget* GitPatchView::hunkWidget(const GitPatchSection& section, const GitPatchHunk& hunk, QWidget* parent)
{
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("HunkBlock"));
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* row = new QHBoxLayout;
    auto* position = plaintext::label(hunk.position(), block);
    position->setObjectName(QStringLiteral("HunkPosition"));
    position->setFont(sized(position->font(), 12));
    row->addWidget(position);
    row->addStretch(1);
    row->addSpacing(4);
    if (section.applyHeader) {
        auto* apply = new QPushButton(applyTitle(section.side), block);
        apply->setObjectName(QStringLiteral("ApplyHunk"));
        // The handlers keep their own section and hunk, so a click still names what the block
        // shows after m_state has been replaced.
        connect(apply, &QPushButton::clicked, this, [this, section, hunk] {
            if (m_actions.apply)
                m_actions.apply(section, hunk);
        });
        // Recording the button does not apply the busy state; whoever calls hunkWidget() must see
        // that applyBusy() follows.
        m_busyControls.append(apply);
        row->addWidget(apply);
    }
    auto* more = new QToolButton(block);
    more->setObjectName(QStringLiteral("MoreHunkActions"));
    more->setIcon(icons::icon(QStringLiteral("ellipsis"), 16, secondary()));
    more->setAutoRaise(true);
    more->setPopupMode(QToolButton::InstantPopup);
    more->setAccessibleName(QStringLiteral("更多改动操作"));
    more->setToolTip(QStringLiteral("更多改动操作"));
    auto* menu = new QMenu(more);
    menu->addAction(QStringLiteral("添加行内意见…"), this, [this, section, hunk] { openComment(section, hunk); });
    menu->addAction(QStringLiteral("审查此块"), this, [this, section, hunk] {
        if (m_actions.review)
            m_actions.review(section, hunk);
    });
    more->setMenu(menu);
    m_busyControls.append(more);
    row->addWidget(more);
    layout->addLayout(row);
    layout->addWidget(codeBlock(hunk.body, block));
    return block;
}

void GitPatchView::jumpTo(const HunkAnchor& anchor)
{
    QWidget* block = m_blocks.value(anchor);
    // A placeholder is built on demand, since only a real block gives a position to scroll to. An
    // anchor in neither hash makes the call do nothing.
    if (!block && m_pending.value(anchor))
        block = m_pending.value(anchor)->buildNow();
    if (!block || !m_scroll || !m_scroll->widget())
        return;
    // A block built just now may differ from its estimated height, so positions are settled before
    // they are read.
    m_scroll->widget()->layout()->activate();
    // The block's y within the content is the scroll value itself. The scroll bar limits it to its
    // range, so a hunk near the end may stay below the top edge.
    m_scroll->verticalScrollBar()->setValue(block->mapTo(m_scroll->widget(), QPoint(0, 0)).y());
}

void GitPatchView::openComment(const GitPatchSection& section, const GitPatchHunk& hunk)
{
    if (m_editor) {
        // Cut off first, so that closing the old editor does not run its finished handler here.
        m_editor->disconnect(this);
        m_editor->close();
        m_editor->deleteLater();
    }
    // The fresh id ties the target to one editor: the finished handler below clears the target
    // only if it still carries the id that handler was made with.
    m_commentTarget = GitCommentTarget{QUuid::createUuid(), section, hunk, hunk.changedLines()};
    const QUuid id = m_commentTarget->id;
    m_editor = new GitCommentEditor(m_path, *m_commentTarget, [this](const GitChangedLine& line, const QString& comment) {
        submitted(line, comment);
    }, this);
    // The editor deletes itself once closed; m_editor is a QPointer and turns null then.
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_editor, &QDialog::finished, this, [this, id] {
        if (m_commentTarget && m_commentTarget->id == id)
            m_commentTarget.reset();
    });
    m_editor->open();
}

void GitPatchView::submitted(const GitChangedLine& line, const QString& comment)
{
    // No target means the comment was already handed over or the editor was dismissed, so a second
    // submit has no effect.
    if (!m_commentTarget)
        return;
    const GitCommentTarget target = *m_commentTarget;
    // Copied and cleared before accept(), whose finished signal would reset the target anyway. The
    // line and comment are locals of submitNow(), so they remain valid after the dialog closes.
    m_commentTarget.reset();
    if (m_editor)
        m_editor->accept();
    if (m_actions.submitComment)
        m_actions.submitComment(target.section, target.hunk, line, comment);
}

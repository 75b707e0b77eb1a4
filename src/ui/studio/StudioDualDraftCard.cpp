/*
 * Shows two draft candidates side by side and forwards opening, adopting and fusing to callbacks
 * given by the owner. A changed result or failure goes through rebuild(), which throws away the
 * whole body and creates it anew, so pointers to inner widgets last only until the next change.
 * adopt() clears the old failure, runs the callback as a coroutine and shows an error if it
 * throws. Success changes nothing here by itself: the adopted look appears when setResult()
 * delivers a result with adoptedSlot set.
 */
#include "ui/studio/StudioDualDraftCard.h"

#include "ui/kit/ElidedLabel.h"
#include "base/Async.h"
#include "base/Errors.h"
#include "studio/StudioDraftRules.h"
#include "trace/TurnChangedFiles.h"
#include "ui/studio/StudioStyle.h"
#include "ui/kit/Icons.h"
#include "ui/reply/ReplyTextLayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The candidate's column: its own rounded card with an adopted ring in teal.
class Column : public QWidget {
public:
    Column(SkinPalette ink, bool adopted) : m_ink(std::move(ink)), m_adopted(adopted) {}
    QColor ring() const { return m_adopted ? studiostyle::teal() : m_ink.line; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        studiostyle::roundedCard(painter, QRectF(rect()), 11, studiostyle::card(m_ink), ring(), 0.8);
    }

private:
    SkinPalette m_ink;
    bool m_adopted;
};

// Tones that have no colour of their own fall back to the muted ink.
QColor toneColour(StudioVerification::Tone tone, const SkinPalette& ink)
{
    if (const std::optional<QRgb> rgb = StudioVerification::rgb(tone, false))
        return QColor(*rgb);
    return ink.muted;
}

QLabel* countsLabel(qint64 added, qint64 removed)
{
    auto* counts = new QLabel;
    counts->setObjectName(QStringLiteral("InspectorCounts"));
    counts->setTextFormat(Qt::RichText);
    // The font style is joined in before arg() runs, so it must not contain a %1 or %2 of its own.
    counts->setText((QStringLiteral("<span style=\"") + ReplyTextLayout::codeFamilyStyle() +
                     QStringLiteral("font-size:11px\"><span style=\"color:#128346\">+%1</span>"
                                    "&nbsp;<span style=\"color:#BE3A42\">\u2212%2</span></span>"))
                        .arg(added)
                        .arg(removed));
    // This label sits on top of the open button, and a rich text label can take mouse events
    // itself; letting them through keeps the counts clickable as part of the button.
    counts->setAttribute(Qt::WA_TransparentForMouseEvents);
    return counts;
}

}  // namespace

StudioDualDraftCard::StudioDualDraftCard(StudioDualDraftResult result, Actions actions, SkinPalette ink, QWidget* parent)
    : QFrame(parent), m_result(std::move(result)), m_actions(std::move(actions)), m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("StudioDualDraftCard"));
    // Must exist before rebuild(), which adds the body through layout().
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// Gates adopting and fusing alike: a candidate needs at least one staged write and no error. One
// that finished without writes can still be opened, but its adopt button is disabled.
bool StudioDualDraftCard::usable(const StudioDraftCandidate& candidate)
{
    return !candidate.error && !candidate.stagedWrites.isEmpty();
}

void StudioDualDraftCard::setResult(const StudioDualDraftResult& result)
{
    // An equal result leaves the widgets alone, so repeated updates do not destroy a button the
    // user is pressing.
    if (result == m_result)
        return;
    m_result = result;
    rebuild();
}

void StudioDualDraftCard::setFailure(const std::optional<QString>& message)
{
    if (message == m_failure)
        return;
    m_failure = message;
    rebuild();
}

void StudioDualDraftCard::adopt(const QString& slot)
{
    // A new attempt starts clean: an earlier failure must not stand beside its success.
    setFailure(std::nullopt);
    // The task is not awaited, so adopt() can return while the adoption is still in progress.
    if (m_actions.adopt)
        runAdoption(this, m_actions.adopt, slot);
}

// The arguments are taken by value, so the coroutine owns its callback and slot across the
// suspension. The card is held through a QPointer because it may be deleted before the adoption
// ends.
QCoro::Task<> StudioDualDraftCard::runAdoption(QPointer<StudioDualDraftCard> card,
                                               std::function<QCoro::Task<>(const QString&)> adopt, QString slot)
{
    std::optional<QString> failure;
    try {
        co_await adopt(slot);
    } catch (...) {
        // Turns the exception into text here, since nobody awaits this task and the error would
        // otherwise go unseen.
        failure = async::describe(std::current_exception());
    }
    if (card && failure)
        card->setFailure(failure);
}

void StudioDualDraftCard::rebuild()
{
    // Deleted at once rather than later: the new widgets reuse the same object names, and a
    // lingering old body would let the findChild() lookups return stale ones. It also means that a
    // slot running inside one of these buttons must not get here directly.
    delete m_body;
    m_body = new QWidget(this);
    layout()->addWidget(m_body);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->addWidget(studiostyle::symbol(QStringLiteral("rectangle.split.2x1"), 13, m_ink.text, true));
    header->addWidget(studiostyle::text(QStringLiteral("双稿探索"), 13, QFont::DemiBold, m_ink.text));
    header->addStretch(1);
    m_fuse = new QPushButton(QStringLiteral("融合两家优点"));
    m_fuse->setObjectName(QStringLiteral("StudioDraftFuse"));
    m_fuse->setFlat(true);
    m_fuse->setIcon(icons::icon(QStringLiteral("sparkles"), 12, m_ink.text));
    m_fuse->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:%1;font-size:11.5px;}"
                                         "QPushButton:disabled{color:%2;}")
                              .arg(m_ink.text.name(), m_ink.muted.name()));
    m_fuse->setEnabled(usable(m_result.candidateA) && usable(m_result.candidateB));
    connect(m_fuse, &QPushButton::clicked, this, [this] {
        if (m_actions.fuse)
            m_actions.fuse();
    });
    header->addWidget(m_fuse);
    column->addLayout(header);

    auto* candidates = new QHBoxLayout;
    candidates->setSpacing(8);
    candidates->addWidget(candidate(m_result.candidateA), 1, Qt::AlignTop);
    candidates->addWidget(candidate(m_result.candidateB), 1, Qt::AlignTop);
    column->addLayout(candidates);

    // The previous label went away with the old body, so the pointer is cleared even when there is
    // no failure to show.
    m_failureLabel = nullptr;
    if (m_failure) {
        m_failureLabel = studiostyle::text(*m_failure, 11.5, QFont::Normal, studiostyle::red());
        m_failureLabel->setObjectName(QStringLiteral("StudioDraftFailure"));
        m_failureLabel->setWordWrap(true);
        column->addWidget(m_failureLabel);
    }
    // A child created under a parent that is already visible starts hidden, which is the case on
    // each rebuild after the card is on screen.
    m_body->show();
}

QWidget* StudioDualDraftCard::candidate(const StudioDraftCandidate& c)
{
    const QList<TurnChangedFile> files = turnchangedfiles::from(c.operations, std::nullopt);
    // Decides between three endings of the column. With no slot adopted, both columns offer an
    // adopt button; after one is adopted, its column shows the confirmation row and teal ring, and
    // the other shows neither.
    const bool adopted = m_result.adoptedSlot && *m_result.adoptedSlot == c.slot;
    auto* box = new Column(m_ink, adopted);
    box->setObjectName(QStringLiteral("StudioDraftColumn:") + c.slot);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(11, 11, 11, 11);
    column->setSpacing(9);

    auto* open = new QPushButton;
    open->setObjectName(QStringLiteral("StudioDraftOpen:") + c.slot);
    open->setFlat(true);
    open->setCursor(Qt::PointingHandCursor);
    open->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;text-align:left;}"));
    open->setToolTip(QStringLiteral("在工作台查看 ") + c.slot + QStringLiteral(" 稿"));
    // The layout is installed on the button itself, so title, counts, verification and summary
    // together form one click target.
    auto* face = new QVBoxLayout(open);
    face->setContentsMargins(0, 0, 0, 0);
    face->setSpacing(9);
    auto* title = new QHBoxLayout;
    title->setSpacing(5);
    // A long model name is cut in its middle, whose end tells models apart.
    auto* name = new ElidedLabel(c.slot + QStringLiteral(" 稿 · ") + c.displayName, Qt::ElideMiddle, nullptr);
    studiostyle::style(name, 12.5, QFont::DemiBold, m_ink.text);
    name->setObjectName(QStringLiteral("StudioDraftTitle"));
    title->addWidget(name, 1);
    title->addSpacing(2);
    title->addWidget(studiostyle::symbol(QStringLiteral("chevron.right"), 10, m_ink.muted));
    face->addLayout(title);
    auto* counts = new QHBoxLayout;
    qint64 added = 0;
    qint64 removed = 0;
    for (const TurnChangedFile& f : files) {
        added += f.added;
        removed += f.removed;
    }
    QLabel* fileCount = studiostyle::text(QStringLiteral("%1 个文件").arg(files.size()), 11.5, QFont::Normal, m_ink.muted);
    fileCount->setObjectName(QStringLiteral("StudioDraftFiles"));
    counts->addWidget(fileCount);
    counts->addWidget(countsLabel(added, removed));
    counts->addStretch(1);
    face->addLayout(counts);
    auto* check = new QHBoxLayout;
    check->setSpacing(4);
    if (const std::optional<StudioVerification> v = studiodraft::verification(c)) {
        const QColor colour = toneColour(v->color(), m_ink);
        check->addWidget(studiostyle::symbol(v->icon(), 12, colour));
        QLabel* summary = studiostyle::text(v->summary(), 11.5, QFont::Normal, colour);
        summary->setObjectName(QStringLiteral("StudioDraftVerification"));
        check->addWidget(summary);
    } else {
        check->addWidget(studiostyle::symbol(QStringLiteral("circle.dashed"), 12, m_ink.muted));
        QLabel* summary = studiostyle::text(QStringLiteral("尚未验证"), 11.5, QFont::Normal, m_ink.muted);
        // Same object name as in the branch above, so a lookup finds the verification text in
        // either state.
        summary->setObjectName(QStringLiteral("StudioDraftVerification"));
        check->addWidget(summary);
    }
    check->addStretch(1);
    face->addLayout(check);
    const bool failed = c.error.has_value();
    QLabel* summary = studiostyle::text(failed ? *c.error : c.summaryText, 12, QFont::Normal, failed ? studiostyle::red() : m_ink.text);
    summary->setObjectName(QStringLiteral("StudioDraftSummary"));
    summary->setWordWrap(true);
    summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int lines = summary->fontMetrics().lineSpacing() + 2;
    // Room for three lines regardless of the text, which keeps the adopt buttons of both columns
    // level. A line spacing of 16 gives 18 per line and 54 in all; longer text is cut off.
    summary->setFixedHeight(lines * 3);
    face->addWidget(summary);
    // The slot is copied because c refers into m_result, which may have been replaced by the time
    // of a click.
    connect(open, &QPushButton::clicked, this, [this, slot = c.slot] {
        if (m_actions.open)
            m_actions.open(slot);
    });
    // QPushButton computes its size from its own text and icon and ignores the layout inside it,
    // so without this the contents would be squashed into the height of an empty button.
    open->setMinimumHeight(face->sizeHint().height());
    column->addWidget(open);

    if (!m_result.adoptedSlot) {
        auto* adoptButton = new QPushButton(QStringLiteral("采纳 ") + c.slot + QStringLiteral(" 稿落盘"));
        adoptButton->setObjectName(QStringLiteral("StudioDraftAdopt:") + c.slot);
        adoptButton->setFixedHeight(26);
        adoptButton->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:7px;background:%1;color:%2;font-size:11.5px;font-weight:500;}"
                                                  "QPushButton:disabled{color:%3;}")
                                       .arg(m_ink.panel.name(), m_ink.text.name(), m_ink.muted.name()));
        adoptButton->setEnabled(usable(c));
        // Queued because adopt() may clear a failure, and that rebuild deletes this very button. A
        // direct call would destroy the sender while it is still emitting clicked.
        connect(adoptButton, &QPushButton::clicked, this, [this, slot = c.slot] { adopt(slot); }, Qt::QueuedConnection);
        column->addWidget(adoptButton);
    } else if (adopted) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        row->addWidget(studiostyle::symbol(QStringLiteral("checkmark.circle.fill"), 12, studiostyle::teal()));
        QLabel* done = studiostyle::text(QStringLiteral("已采纳 ") + c.slot + QStringLiteral(" 稿"), 11.5, QFont::Medium, studiostyle::teal());
        done->setObjectName(QStringLiteral("StudioDraftAdopted:") + c.slot);
        row->addWidget(done);
        row->addStretch(1);
        column->addLayout(row);
    }
    column->addStretch(1);
    return box;
}

// Like the lookups below, this searches by the name candidate() composed from the slot and yields
// null when no such widget was built. The pointer must not be kept across a rebuild.
QWidget* StudioDualDraftCard::column(const QString& slot) const
{
    return findChild<QWidget*>(QStringLiteral("StudioDraftColumn:") + slot);
}

QAbstractButton* StudioDualDraftCard::openButton(const QString& slot) const
{
    return findChild<QPushButton*>(QStringLiteral("StudioDraftOpen:") + slot);
}

// Null for both slots once either has been adopted, as the buttons are then no longer created.
QPushButton* StudioDualDraftCard::adoptButton(const QString& slot) const
{
    return findChild<QPushButton*>(QStringLiteral("StudioDraftAdopt:") + slot);
}

// Non-null only for the adopted slot.
QLabel* StudioDualDraftCard::adoptedLabel(const QString& slot) const
{
    return findChild<QLabel*>(QStringLiteral("StudioDraftAdopted:") + slot);
}

void StudioDualDraftCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    studiostyle::roundedCard(painter, QRectF(rect()), 15, m_ink.panel, m_ink.line, 0.8);
}

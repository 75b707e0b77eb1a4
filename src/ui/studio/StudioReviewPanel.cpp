/*
 * Shows the state of a cross review below a turn: nothing, the running reviewer with a cancel
 * button, or the stored verdict with its summary and an optional fix button. The constructor picks
 * the state once from the actions and builds only the widgets it needs. The result's header is
 * built in a wide and a narrow form, and the accessors return the parts of whichever form is
 * showing. User actions leave through the callbacks in m_actions.
 */
#include "ui/studio/StudioReviewPanel.h"
#include "ui/kit/PlainText.h"

#include "ui/reply/ActivityArc.h"
#include "ui/reply/ResponseText.h"
#include "ui/studio/StudioFitChoice.h"
#include "ui/studio/StudioReviewButton.h"
#include "ui/studio/StudioStyle.h"
#include "ui/kit/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using Verdict = StudioCrossReview::Verdict;

// The switch has no default, so a compiler can warn when a verdict is added and not handled; the
// same goes for the two functions below. The final return covers values outside the enumeration.
QString StudioReviewPanel::badgeText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::approved: return QStringLiteral("逻辑严密通过");
    case Verdict::suggestions: return QStringLiteral("边界优化建议");
    case Verdict::issuesFound: return QStringLiteral("发现潜在缺陷");
    }
    return {};
}

QString StudioReviewPanel::badgeSymbol(Verdict verdict)
{
    switch (verdict) {
    case Verdict::approved: return QStringLiteral("checkmark");
    case Verdict::suggestions: return QStringLiteral("exclamationmark.triangle");
    case Verdict::issuesFound: return QStringLiteral("xmark");
    }
    return {};
}

QColor StudioReviewPanel::badgeColour(Verdict verdict)
{
    switch (verdict) {
    case Verdict::approved: return QColor::fromRgbF(0.06f, 0.46f, 0.29f);
    case Verdict::suggestions: return QColor::fromRgbF(0.6f, 0.28f, 0.03f);
    case Verdict::issuesFound: return QColor::fromRgbF(0.69f, 0.18f, 0.24f);
    }
    return {};
}

// An approved review offers no fix even if it carries a prompt, and an issuesFound review with a
// missing or empty prompt offers none either. buildResult relies on this before it dereferences
// the prompt.
bool StudioReviewPanel::offersFix(const StudioCrossReview& review)
{
    return review.verdict != Verdict::approved && review.suggestedFixPrompt && !review.suggestedFixPrompt->isEmpty();
}

StudioReviewPanel::StudioReviewPanel(StudioReviewActions actions, ReplyAppearance look, bool reduceMotion, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)), m_look(std::move(look))
{
    setObjectName(QStringLiteral("StudioReviewPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A running review wins over a stored one, so while a turn is being reviewed again the earlier
    // verdict isn't shown.
    if (m_actions.active)
        m_shows = Shows::progress;
    else if (m_actions.review)
        m_shows = Shows::result;
    // Leaves before any child is built, so a panel with nothing to show is hidden and has no
    // header; shownHeader() allows for that.
    if (m_shows == Shows::nothing) {
        hide();
        return;
    }
    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(m_look.skin.line.name()));
    column->addWidget(divider);
    m_body = new QWidget;
    column->addWidget(m_body);
    if (m_shows == Shows::progress)
        buildProgress(reduceMotion);
    else
        buildResult();
}

// Needs m_actions.active, which the constructor has checked by choosing the progress state.
void StudioReviewPanel::buildProgress(bool reduceMotion)
{
    const SkinPalette& ink = m_look.skin;
    m_body->setObjectName(QStringLiteral("StudioReviewProgress"));
    auto* row = new QHBoxLayout(m_body);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(7);
    row->addWidget(new ActivityArc(ThinkingInk{m_look}, 13, reduceMotion), 0, Qt::AlignVCenter);
    m_progressText = studiostyle::text(QStringLiteral("正在由 ") + *m_actions.active + QStringLiteral(" 交叉审阅本轮 Diff…"), 12,
                                       QFont::Normal, ink.text);
    m_progressText->setWordWrap(true);
    // Room for two lines of wrapped text plus 4 pixels: with a line spacing of 15 that is 34.
    m_progressText->setMaximumHeight(m_progressText->fontMetrics().lineSpacing() * 2 + 4);
    // The label's own width hint is ignored, so a long reviewer name wraps within the space the
    // row has left instead of forcing the panel wider.
    m_progressText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_progressText, 1, Qt::AlignVCenter);
    m_cancel = new QPushButton(QStringLiteral("取消"));
    m_cancel->setObjectName(QStringLiteral("StudioReviewCancel"));
    // Keeps the caption from being squeezed when the text beside it wants the space.
    m_cancel->setMinimumWidth(m_cancel->sizeHint().width());
    m_cancel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_actions.cancel)
            m_actions.cancel();
    });
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);
}

// Needs m_actions.review, which is present whenever the constructor chose the result state. The
// local reference points into m_actions, so it stays valid for the whole build.
void StudioReviewPanel::buildResult()
{
    const SkinPalette& ink = m_look.skin;
    const StudioCrossReview& review = *m_actions.review;
    m_body->setObjectName(QStringLiteral("StudioReviewResult"));
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    // Makes a complete header, with its own title, badge and button, because a widget can sit in
    // only one parent and so the two arrangements can't share parts. Both copies carry the same
    // object names, so a search by name can find the hidden one; title(), badge() and
    // reviewButton() pick the right copy.
    const auto arrangement = [&](bool oneRow) {
        Header h;
        h.title = new QWidget;
        h.title->setObjectName(QStringLiteral("StudioReviewTitle"));
        auto* title = new QHBoxLayout(h.title);
        title->setContentsMargins(0, 0, 0, 0);
        title->setSpacing(5);
        title->addWidget(studiostyle::symbol(QStringLiteral("bolt.fill"), 12, QColor::fromRgbF(0.72f, 0.39f, 0.08f)));
        title->addWidget(studiostyle::text(review.reviewerDisplayName + QStringLiteral(" 交叉审查"), 12.5, QFont::DemiBold, ink.text));
        h.title->setToolTip(plaintext::toolTip(review.connectionName));
        h.title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

        const QColor colour = badgeColour(review.verdict);
        h.badge = new QWidget;
        h.badge->setObjectName(QStringLiteral("StudioReviewBadge"));
        h.badge->setAttribute(Qt::WA_StyledBackground);
        // The tint is the badge colour at 9 percent opacity. HexArgb is needed because the default
        // colour name leaves out the alpha and would give a solid fill.
        h.badge->setStyleSheet(QStringLiteral("#StudioReviewBadge{background:%1;border-radius:10px;}")
                                   .arg(SkinPalette::withAlpha(colour, 0.09).name(QColor::HexArgb)));
        h.badge->setFixedHeight(21);
        auto* badge = new QHBoxLayout(h.badge);
        badge->setContentsMargins(7, 0, 7, 0);
        badge->setSpacing(4);
        badge->addWidget(studiostyle::symbol(badgeSymbol(review.verdict), 11, colour));
        QLabel* badgeWords = studiostyle::text(badgeText(review.verdict), 11, QFont::Medium, colour);
        badgeWords->setObjectName(QStringLiteral("StudioReviewBadgeText"));
        badge->addWidget(badgeWords);
        h.badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        h.button = new StudioReviewButton(m_actions, ink);

        h.box = new QWidget;
        if (oneRow) {
            auto* row = new QHBoxLayout(h.box);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(7);
            row->addWidget(h.title, 0, Qt::AlignVCenter);
            row->addWidget(h.badge, 0, Qt::AlignVCenter);
            // The stretch takes up the spare width and pushes the review button to the right edge.
            row->addStretch(1);
            row->addWidget(h.button, 0, Qt::AlignVCenter);
        } else {
            auto* column = new QVBoxLayout(h.box);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(6);
            column->addWidget(h.title, 0, Qt::AlignLeft);
            auto* rest = new QHBoxLayout;
            rest->addWidget(h.badge, 0, Qt::AlignVCenter);
            rest->addStretch(1);
            rest->addWidget(h.button, 0, Qt::AlignVCenter);
            column->addLayout(rest);
        }
        return h;
    };
    m_wide = arrangement(true);
    m_narrow = arrangement(false);
    // Holds both arrangements and reports through showsWide() which one is on display.
    m_header = new StudioFitChoice(m_wide.box, m_narrow.box);
    m_header->setObjectName(QStringLiteral("StudioReviewHeader"));
    column->addWidget(m_header);

    m_summary = new ResponseText(m_look);
    m_summary->setText(review.summary, false);
    column->addWidget(m_summary);

    if (offersFix(review)) {
        m_fix = new QPushButton(QStringLiteral("一键填入此修复要求"));
        m_fix->setObjectName(QStringLiteral("ApplyReviewFix"));
        m_fix->setIcon(icons::icon(QStringLiteral("arrow.right"), 12, ink.text));
        // Reversing the direction puts the arrow after the words instead of before them.
        m_fix->setLayoutDirection(Qt::RightToLeft);
        m_fix->setFixedHeight(27);
        m_fix->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_fix->setToolTip(plaintext::toolTip(*review.suggestedFixPrompt));
        m_fix->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:0.7px solid %2;border-radius:7px;padding:0 10px;"
                                            "color:%3;font-size:12px;font-weight:500;}")
                                 .arg(ink.panel.name(), ink.line.name(), ink.text.name()));
        // Hands over the whole review, not just the prompt, and leaves it to the callback what to
        // do with it.
        connect(m_fix, &QPushButton::clicked, this, [this] {
            if (m_actions.apply && m_actions.review)
                m_actions.apply(*m_actions.review);
        });
        // Qt mirrors a widget's alignment by that widget's own direction. As the button is set
        // right to left, a plain AlignLeft would place it at the right edge; AlignAbsolute keeps
        // it on the left.
        column->addWidget(m_fix, 0, Qt::AlignLeft | Qt::AlignAbsolute);
    }
}

// Null unless a result is shown. The answer can change when the header switches arrangement, so
// callers should ask again instead of keeping the pointer.
const StudioReviewPanel::Header* StudioReviewPanel::shownHeader() const
{
    if (!m_header)
        return nullptr;
    return m_header->showsWide() ? &m_wide : &m_narrow;
}

QWidget* StudioReviewPanel::title() const
{
    const Header* h = shownHeader();
    return h ? h->title : nullptr;
}

QWidget* StudioReviewPanel::badge() const
{
    const Header* h = shownHeader();
    return h ? h->badge : nullptr;
}

StudioReviewButton* StudioReviewPanel::reviewButton() const
{
    const Header* h = shownHeader();
    return h ? h->button : nullptr;
}

// Also true when there is no header at all, so it doesn't prove that a result is on display.
bool StudioReviewPanel::headerInOneRow() const
{
    return !m_header || m_header->showsWide();
}

// Only the progress state has a background of its own. The fill starts one pixel down, leaving the
// divider's line at the top uncovered.
void StudioReviewPanel::paintEvent(QPaintEvent*)
{
    if (m_shows != Shows::progress)
        return;
    QPainter painter(this);
    painter.fillRect(rect().adjusted(0, 1, 0, 0), m_look.skin.panel);
}

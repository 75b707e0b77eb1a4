/*
 * Builds the whole header once in the constructor from a report that is not changed afterwards.
 * The static functions turn the report's verdict and error into colour, symbol and tooltip, and
 * resultLabel() joins them with the outcome text. That label is built twice, as the end of the
 * step row and as the narrow alternative, and a StudioFitChoice picks between the two by width.
 * Height therefore depends on width and is left to the column layout.
 */
#include "ui/studio/StudioHarmonyHeader.h"

#include "ui/integrity/IntegrityShieldButton.h"
#include "ui/kit/PlainText.h"
#include "ui/studio/StudioFitChoice.h"
#include "ui/studio/StudioRings.h"
#include "ui/studio/StudioStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

using Verdict = StudioCrossReview::Verdict;

// The final verdict, once there is one, replaces the initial verdict for colour, symbol and the
// passed test.
Verdict shown(const StudioHarmonyReport& report)
{
    return report.finalVerdict.value_or(report.initialVerdict);
}

// Returns a widget without a parent; the caller must put it into a layout or another widget that
// takes ownership. The trailing stretch keeps symbol and words together on the left, and an empty
// toolTip sets none.
QWidget* label(const QString& symbol, const QString& text, const QColor& colour, const QString& toolTip = {})
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(studiostyle::symbol(symbol, 12, colour), 0, Qt::AlignVCenter);
    QLabel* words = studiostyle::text(text, 11.5, QFont::Medium, colour);
    words->setObjectName(QStringLiteral("StudioLabelText"));
    row->addWidget(words, 0, Qt::AlignVCenter);
    row->addStretch(1);
    if (!toolTip.isEmpty())
        box->setToolTip(plaintext::toolTip(toolTip));
    box->setProperty("colour", colour);
    return box;
}

}  // namespace

bool StudioHarmonyHeader::passed(const StudioHarmonyReport& report)
{
    return shown(report) == Verdict::approved && !report.reviewError;
}

// Red is kept for found issues; whatever else did not pass is orange. An approved verdict with a
// reviewError, for example, fails passed(), is not issuesFound, and so comes out orange with the
// exclamation mark.
QColor StudioHarmonyHeader::resultColor(const StudioHarmonyReport& report)
{
    if (passed(report))
        return studiostyle::passedReview();
    return shown(report) == Verdict::issuesFound ? studiostyle::red() : studiostyle::orange();
}

QString StudioHarmonyHeader::resultSymbol(const StudioHarmonyReport& report)
{
    return passed(report) ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.circle");
}

// An error hides the summary, so the tooltip explains why an approved review is not shown as
// passed.
QString StudioHarmonyHeader::resultToolTip(const StudioHarmonyReport& report)
{
    return report.reviewError.value_or(report.reviewSummary);
}

ModelVendor StudioHarmonyHeader::vendor(const std::optional<QString>& id)
{
    return modelvendor::fromRaw(id.value_or(QString())).value_or(ModelVendor::generic);
}

// Makes a new widget on each call because a widget can have only one parent, and the outcome is
// needed in both arrangements.
QWidget* StudioHarmonyHeader::resultLabel() const
{
    QWidget* result = label(resultSymbol(m_report), m_report.outcome(), resultColor(m_report), resultToolTip(m_report));
    result->setObjectName(QStringLiteral("StudioHarmonyResult"));
    return result;
}

StudioHarmonyHeader::StudioHarmonyHeader(StudioHarmonyReport report, std::optional<ExecutionIntegrityReceipt> receipt,
                                         Connections* connections, SkinPalette ink, QWidget* parent)
    : QFrame(parent), m_report(std::move(report)), m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("StudioHarmonyHeader"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* title = new QHBoxLayout;
    title->setSpacing(7);
    m_rings = new StudioRings(vendor(m_report.creatorVendor), vendor(m_report.reviewerVendor), 23, m_ink);
    title->addWidget(m_rings, 0, Qt::AlignVCenter);
    title->addWidget(studiostyle::text(QStringLiteral("合璧协作交付"), 13, QFont::DemiBold, m_ink.text), 0, Qt::AlignVCenter);
    title->addStretch(1);
    title->addSpacing(2);
    // Without a receipt or without connections m_shield stays null, so callers of shield() must
    // check it.
    if (receipt && connections) {
        m_shield = new IntegrityShieldButton(*receipt, *connections, m_ink);
        title->addWidget(m_shield, 0, Qt::AlignVCenter);
    }
    column->addLayout(title);

    m_names = studiostyle::text(QStringLiteral("主创 ") + m_report.creatorDisplayName + QStringLiteral("  ×  把关 ")
                                    + m_report.reviewerDisplayName,
                                12, QFont::Medium, m_ink.text);
    m_names->setObjectName(QStringLiteral("StudioHarmonyNames"));
    m_names->setWordWrap(true);
    // Caps the wrapped names at two lines plus 4 pixels: a line spacing of 16 gives 16 * 2 + 4 =
    // 36. The label does not grow past that for longer names.
    m_names->setMaximumHeight(m_names->fontMetrics().lineSpacing() * 2 + 4);
    column->addWidget(m_names);

    m_steps = new QWidget;
    m_steps->setObjectName(QStringLiteral("StudioHarmonySteps"));
    auto* steps = new QHBoxLayout(m_steps);
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(8);
    steps->addWidget(label(QStringLiteral("checkmark"), QStringLiteral("主创完成实现"), m_ink.muted));
    steps->addWidget(studiostyle::symbol(QStringLiteral("arrow.right"), 11, m_ink.muted), 0, Qt::AlignVCenter);
    steps->addWidget(label(QStringLiteral("checkmark"), QStringLiteral("独立复核"), m_ink.muted));
    steps->addWidget(studiostyle::symbol(QStringLiteral("arrow.right"), 11, m_ink.muted), 0, Qt::AlignVCenter);
    steps->addWidget(resultLabel());
    // Holds the row at its size hint, so it is not stretched when StudioFitChoice gives it the
    // full width.
    steps->setSizeConstraint(QLayout::SetFixedSize);
    m_result = resultLabel();
    // StudioFitChoice becomes the parent of both widgets, which have none until here.
    m_line = new StudioFitChoice(m_steps, m_result);
    column->addWidget(m_line);
}

bool StudioHarmonyHeader::showsSteps() const
{
    return m_line->showsWide();
}

// The total includes the margins: a width of 300 leaves 300 - 24 = 276 for the content, and 24 is
// added to the content's height. Both the wrapping names and the switch to the outcome alone can
// change the result.
int StudioHarmonyHeader::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

void StudioHarmonyHeader::setCornerRadius(double radius)
{
    // The radius is read only while painting, so a repaint is enough and no new layout is needed.
    m_radius = radius;
    update();
}

void StudioHarmonyHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    studiostyle::roundedCard(painter, QRectF(rect()), m_radius, studiostyle::card(m_ink), Qt::transparent, 0);
}

/*
 * Turns the inputs into phases and the phases into label widgets, which it places by hand instead
 * of through a layout. rebuild() replaces the labels when the inputs change, and arrange() either
 * measures or places them, on one line if their natural widths fit, else in a grid. Size hints and
 * resizing go through arrange() too, so the height reported for a width matches the placement at
 * that width. Titles are elided on placement, and the full text is kept beside them for the next
 * one.
 */
#include "ui/studio/StudioMilestones.h"

#include "ui/studio/StudioStyle.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

constexpr int kLineSpacing = 10;
constexpr int kCellMinimum = 120;
constexpr int kColumnSpacing = 8;
constexpr int kRowSpacing = 5;

// Pending leaves the switch and takes the skin's muted colour; the other two states have fixed
// colours of their own.
QColor stateColour(StudioMilestonePhase::State state, const SkinPalette& ink)
{
    switch (state) {
    case StudioMilestonePhase::State::done: return studiostyle::milestoneDone();
    case StudioMilestonePhase::State::failed: return studiostyle::milestoneFailed();
    case StudioMilestonePhase::State::pending: break;
    }
    return ink.muted;
}

}  // namespace

QString StudioMilestones::stateSymbol(StudioMilestonePhase::State state)
{
    switch (state) {
    case StudioMilestonePhase::State::done: return QStringLiteral("checkmark.circle.fill");
    case StudioMilestonePhase::State::pending: return QStringLiteral("circle.dashed");
    case StudioMilestonePhase::State::failed: return QStringLiteral("xmark.circle.fill");
    }
    return {};
}

StudioMilestones::StudioMilestones(Inputs inputs, SkinPalette ink, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("StudioMilestones"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    rebuild();
}

bool StudioMilestones::setInputs(const Inputs& inputs)
{
    if (inputs == m_inputs)
        return false;
    m_inputs = inputs;
    rebuild();
    return true;
}

void StudioMilestones::rebuild()
{
    // The labels belong to no layout, so they are deleted here and the list is cleared before new
    // ones are added.
    qDeleteAll(m_labels);
    m_labels.clear();
    m_phases = studiomilestones::phases(m_inputs.rows, m_inputs.directory, m_inputs.manual);
    for (const StudioMilestonePhase& phase : m_phases) {
        auto* label = new QWidget(this);
        label->setObjectName(QStringLiteral("StudioMilestone"));
        auto* row = new QHBoxLayout(label);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(studiostyle::symbol(stateSymbol(phase.state), 12, stateColour(phase.state, m_ink)), 0, Qt::AlignVCenter);
        QLabel* title = studiostyle::text(phase.title, 11.5, QFont::Medium, m_ink.muted);
        title->setObjectName(QStringLiteral("StudioMilestoneTitle"));
        // The visible text may be cut by fitTitle(), so widths are measured from this copy and a
        // wider strip can show the whole title again.
        title->setProperty("fullText", phase.title);
        // No minimum and an ignored horizontal hint let the row make the title narrower than its
        // text.
        title->setMinimumWidth(0);
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(title, 1, Qt::AlignVCenter);
        // A child added to a parent that is already visible stays hidden until it is shown.
        label->show();
        m_labels.append(label);
    }
    // Showing needs a parent, because show() on a widget without one would open it as a window.
    if (m_phases.isEmpty())
        hide();
    else if (isHidden() && parentWidget())
        show();
    updateGeometry();
    // New labels have no geometry yet, and the strip's own size may stay the same, so no resize
    // event can be relied on to place them.
    arrange(width(), true);
}

// The 16 taken off is the 12 pixel symbol plus the 4 pixel spacing of the row.
static void fitTitle(QWidget* label, int width)
{
    auto* title = label->findChild<QLabel*>(QStringLiteral("StudioMilestoneTitle"));
    if (!title)
        return;
    const QString full = title->property("fullText").toString();
    title->setText(title->fontMetrics().elidedText(full, Qt::ElideRight, qMax(0, width - 16)));
}

// Symbol, spacing and full title with one spare pixel. A title 50 wide gives 12 + 4 + 51 = 67,
// from which fitTitle() leaves 51, so nothing is elided.
static int naturalWidth(const QWidget* label)
{
    const auto* title = label->findChild<QLabel*>(QStringLiteral("StudioMilestoneTitle"));
    const int words = title ? title->fontMetrics().horizontalAdvance(title->property("fullText").toString()) + 1 : 0;
    return 12 + 4 + words;
}

// Gaps lie only between labels: three labels of 67 need 201 + 2 * 10 = 221.
int StudioMilestones::lineWidth() const
{
    int total = 0;
    for (const QWidget* label : m_labels)
        total += naturalWidth(label);
    return total + kLineSpacing * qMax<qsizetype>(m_labels.size() - 1, 0);
}

// With apply false this only measures and writes nothing, which heightForWidth() relies on; with
// apply true it also sets m_inLine, geometries and titles.
int StudioMilestones::arrange(int width, bool apply)
{
    if (m_labels.isEmpty())
        return 0;
    int rowHeight = 0;
    for (const QWidget* label : m_labels)
        rowHeight = qMax(rowHeight, label->sizeHint().height());
    const bool line = lineWidth() <= width;
    if (apply)
        m_inLine = line;
    if (line) {
        if (apply) {
            int x = 0;
            for (QWidget* label : m_labels) {
                const int w = naturalWidth(label);
                label->setGeometry(x, 0, w, rowHeight);
                fitTitle(label, w);
                x += w + kLineSpacing;
            }
        }
        return rowHeight;
    }
    // Adding one spacing to the width counts n cells with n - 1 gaps. At width 300, 308 / 128
    // gives 2 columns and each cell is (300 - 8) / 2 = 146; five labels take 3 rows, so 16 pixel
    // rows need 48 + 10 = 58. Below 120 there is still one column, with a 120 wide cell.
    const int columns = qMax(1, (width + kColumnSpacing) / (kCellMinimum + kColumnSpacing));
    const int cell = qMax(kCellMinimum, (width - kColumnSpacing * (columns - 1)) / columns);
    const int rows = int((m_labels.size() + columns - 1) / columns);
    if (apply) {
        for (qsizetype i = 0; i < m_labels.size(); ++i) {
            const int c = int(i % columns);
            const int r = int(i / columns);
            // A short label keeps its natural width; a longer one is held to the cell and its
            // title elided.
            const int w = qMin(naturalWidth(m_labels[i]), cell);
            m_labels[i]->setGeometry(c * (cell + kColumnSpacing), r * (rowHeight + kRowSpacing), w, rowHeight);
            fitTitle(m_labels[i], w);
        }
    }
    return rows * rowHeight + (rows - 1) * kRowSpacing;
}

QSize StudioMilestones::sizeHint() const
{
    if (m_labels.isEmpty())
        return {0, 0};
    return {lineWidth(), heightForWidth(lineWidth())};
}

QSize StudioMilestones::minimumSizeHint() const
{
    return {0, m_labels.isEmpty() ? 0 : heightForWidth(kCellMinimum)};
}

int StudioMilestones::heightForWidth(int width) const
{
    return const_cast<StudioMilestones*>(this)->arrange(width, false);
}

void StudioMilestones::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange(width(), true);
    // Asks the parent layout again only while the height does not match the new width, so requests
    // end once it does.
    if (heightForWidth(width()) != height())
        updateGeometry();
}

/*
 * Shows a finished run as a header button with either a closed form, a strip of code chips, or an
 * opened timeline of its steps. The header, strip and milestones are made once; rebuild() replaces
 * the chips and the body from m_in whenever inputs, disclosure or selection change. What the user
 * opened or selected is kept in members, not in widgets, so it outlives each rebuild.
 */
#include "ui/live/CompletedThinkingTrace.h"
#include "ui/kit/PlainText.h"

#include "ui/live/ChipStrip.h"
#include "ui/live/CompletedTraceSummary.h"
#include "ui/reply/OperationCodeViewer.h"
#include "ui/reply/ReplyTextLayout.h"
#include "ui/live/ThinkingNoteRow.h"
#include "ui/live/ThinkingTimelineContainer.h"
#include "ui/studio/StudioMilestones.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CompletedThinkingTrace::CompletedThinkingTrace(Inputs inputs, const ThinkingInk& ink, OpenInspectorFile open,
                                               std::function<void()> disclosureChanged, QWidget* parent)
    : QWidget(parent), m_in(std::move(inputs)), m_ink(ink), m_open(std::move(open)),
      m_disclosureChanged(std::move(disclosureChanged))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    auto* headerRow = new QWidget;
    auto* h = new QHBoxLayout(headerRow);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    m_header = new QPushButton;
    m_header->setObjectName(QStringLiteral("LiveActivityButton"));
    m_header->setFlat(true);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setStyleSheet(QStringLiteral("QPushButton{border:none;text-align:left;font-size:12.5px;font-weight:500;padding:2px 0;color:%1;}"
                                           "QPushButton:hover{color:%2;}")
                                .arg(m_ink.muted().name(), ThinkingInk::rgba(m_ink.textAt(0.82))));
    connect(m_header, &QPushButton::clicked, this, [this] {
        // Told before anything changes, while the old body is still in place.
        if (m_disclosureChanged)
            m_disclosureChanged();
        setExpanded(!expanded());
    });
    h->addWidget(m_header);
    m_strip = new ChipStrip;
    h->addWidget(m_strip);
    h->addStretch(1);
    m_column->addWidget(headerRow);
    m_milestones = new StudioMilestones({m_in.rows, m_in.directory, m_in.manual}, m_ink.look.skin);
    m_column->addWidget(m_milestones);
    // Must come last: rebuild() writes to the header, the strip and the milestones, and appends
    // the body below them in the column.
    rebuild();
}

// Disclosure is tied to one run and its finish. If run A was opened and setInputs() brings run B,
// the stored pair no longer matches and the trace is closed without an explicit reset.
bool CompletedThinkingTrace::expanded() const
{
    return m_opened && m_opened->first == m_in.run.id && m_opened->second == m_in.finish;
}

void CompletedThinkingTrace::setExpanded(bool expanded)
{
    if (expanded)
        m_opened = std::pair{m_in.run.id, m_in.finish};
    else
        m_opened.reset();
    rebuild();
}

bool CompletedThinkingTrace::setInputs(const Inputs& inputs)
{
    // Equal inputs leave the widgets alone; the result tells the caller whether the trace was
    // rebuilt.
    if (inputs == m_in)
        return false;
    m_in = inputs;
    // Goes before rebuild(), which reads the milestones' phases to decide whether to show them.
    m_milestones->setInputs({m_in.rows, m_in.directory, m_in.manual});
    rebuild();
    return true;
}

void CompletedThinkingTrace::rebuild()
{
    namespace S = CompletedTraceSummary;
    const bool opened = expanded();
    m_header->setText(S::headerTitle(m_in.run, m_in.finish, m_in.rows) + (opened ? QStringLiteral("  ⌄") : QStringLiteral("  ›")));
    m_header->setToolTip(opened ? QStringLiteral("收起思考与操作过程") : QStringLiteral("展开思考与操作过程"));
    // The old chips and body leave at once and are deleted later: a click on one of them may have led here.
    auto drop = [](QWidget* widget) {
        // deleteLater() waits for the event loop, so without hiding, the old widget would stay
        // drawn beside its replacement.
        widget->hide();
        widget->deleteLater();
    };
    while (auto* item = m_strip->layout()->takeAt(0)) {
        if (QWidget* chip = item->widget())
            drop(chip);
        // takeAt() hands the item over to the caller, and deleting a layout item does not delete
        // its widget, hence the separate drop.
        delete item;
    }
    if (m_body) {
        m_column->removeWidget(m_body);
        drop(m_body);
        m_body = nullptr;
        // The button was placed in the old body's timeline, so its pointer is cleared together
        // with the body's.
        m_earlier = nullptr;
    }
    m_body = new QWidget;
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    m_milestones->setVisible(!opened && !m_milestones->phases().isEmpty());
    if (!opened) {
        // The loop below dereferences codePreview unchecked, so codeRows() must return only rows
        // that have one.
        const QList<ChatOperation> code = S::codeRows(m_in.rows, m_in.directory);
        // At most the last four rows, last first: with 6 rows i runs 5, 4, 3, 2. The index is
        // signed, so an empty list starts at -1 and makes no chip.
        for (qsizetype i = code.size() - 1; i >= 0 && i >= code.size() - 4; --i) {
            const ChatOperation& op = code[i];
            const bool selected = m_selectedCode == op.id;
            auto* chip = new QPushButton;
            chip->setObjectName(QStringLiteral("RecordedCodePreviewButton"));
            chip->setFlat(true);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setToolTip(plaintext::toolTip(op.codePreview->filePath.value_or(op.codePreview->fileName)));
            auto* lay = new QHBoxLayout(chip);
            lay->setContentsMargins(8, 3, 8, 3);
            lay->setSpacing(5);
            auto* label = new QLabel;
            // A long name is cut in its middle, as on the live chip, so its start and end still tell it apart.
            const QString name = QFontMetrics(ReplyTextLayout::codeFont(12)).elidedText(S::fileLabel(*op.codePreview, code), Qt::ElideMiddle, 260);
            // The label renders rich text, so the name is escaped or a "<" in it would be read as
            // a tag. One arg() call fills all three places in a single pass, so a "%2" inside a
            // file name is not replaced in turn.
            label->setText((QStringLiteral("<span style=\"") + ReplyTextLayout::codeFamilyStyle() + QStringLiteral("font-size:11.5px\">%1</span> %2 %3"))
                                         .arg(name.toHtmlEscaped(),
                                              changeCountsHtml(op, m_ink),
                                              selected ? QStringLiteral("⌃") : QStringLiteral("⌄")));
            label->setStyleSheet(QStringLiteral("color:%1;background:transparent;border:none;").arg(ThinkingInk::rgba(m_ink.textAt(0.78))));
            // Lets clicks and hovering pass through the label to the button under it.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            lay->addWidget(label);
            // A push button's own size hint counts its text and icon, not a layout placed inside
            // it. ChipStrip takes the larger of hint and minimum width, so this gives the chip its
            // real width; the label must be in the layout first.
            chip->setMinimumSize(lay->sizeHint());
            chip->setStyleSheet(QStringLiteral("QPushButton{%1}").arg(m_ink.filePillStyle(selected ? 0.09 : 0.05)));
            const QUuid id = op.id;
            // Copied for the click handler, since op refers into a list that ends with this call.
            const OperationCodePreview preview = *op.codePreview;
            connect(chip, &QPushButton::clicked, this, [this, id, preview] {
                if (m_open) {
                    m_open(preview);
                    return;
                }
                // Reached only without an opener: clicking the selected chip clears the selection,
                // clicking another moves it, and the rebuild shows or removes the viewer.
                m_selectedCode = m_selectedCode == id ? std::nullopt : std::optional<QUuid>(id);
                rebuild();
            });
            m_strip->layout()->addWidget(chip);
        }
        // New chips need not cause a resize, so the strip is fitted by hand.
        m_strip->fit();
        if (m_selectedCode) {
            // Searches all the code rows, not just the four with chips, so a selected preview
            // stays shown after newer rows push its chip out.
            for (const auto& op : code) {
                if (op.id == *m_selectedCode && op.codePreview)
                    body->addWidget(new OperationCodeViewer(*op.codePreview, false, op.state, m_ink));
            }
        }
    } else {
        auto* timeline = new ThinkingTimelineContainer(m_ink);
        const QList<GatewayRetryNote> notes = S::speakerRetryNotes(m_in.run, m_in.speakerID);
        // Also the index of the first row shown: with 3 hidden of 10, the loop below covers rows 3
        // to 9.
        const qsizetype hidden = S::hiddenSteps(m_in.rows.size(), m_showAllSteps);
        auto note = [&](const QString& text, bool summary) {
            auto* row = new ThinkingNoteRow(m_ink, false, summary, m_disclosureChanged);
            row->setText(text);
            timeline->addRow(row);
        };
        if (hidden >= 1) {
            m_earlier = new QPushButton(QStringLiteral("查看更早的 %1 步操作").arg(hidden));
            m_earlier->setObjectName(QStringLiteral("EarlierThinkingSteps"));
            m_earlier->setFlat(true);
            m_earlier->setStyleSheet(QStringLiteral("QPushButton{border:none;text-align:left;font-size:11px;color:%1;}").arg(m_ink.muted().name()));
            connect(m_earlier, &QPushButton::clicked, this, [this] {
                if (m_disclosureChanged)
                    m_disclosureChanged();
                // Not set back on closing, so a reopened trace still lists every step.
                m_showAllSteps = true;
                rebuild();
            });
            timeline->addRow(m_earlier);
        }
        for (qsizetype k = hidden; k < m_in.rows.size(); ++k) {
            // Retry notes are asked for by position: k puts them ahead of row k, and the call
            // after the loop, with the row count, gets those that follow the last row. That call
            // also runs when there are no rows.
            for (const auto& n : S::notesAfter(notes, k, m_in.rows.size()))
                note(n.text, false);
            const ChatOperation& op = m_in.rows[k];
            // Reasoning and note go above the step they belong to; blank ones are skipped so they
            // leave no empty row.
            if (op.reasoning() && !op.reasoning()->trimmed().isEmpty())
                note(op.reasoning()->trimmed(), true);
            if (op.note() && !op.note()->trimmed().isEmpty())
                note(op.note()->trimmed(), false);
            timeline->addRow(new ThinkingStepRow(op, false, false, std::nullopt, m_ink, m_open));
        }
        for (const auto& n : S::notesAfter(notes, m_in.rows.size(), m_in.rows.size()))
            note(n.text, false);
        const auto thought = S::finalThought(m_in.run, m_in.rows, m_in.inlineThought);
        if (thought)
            note(*thought, false);
        if (m_in.run.progressNote())
            note(*m_in.run.progressNote(), false);
        // Retry notes do not count here: a run with no rows, thought or progress note gets the
        // fallback texts even if retries were listed above.
        if (m_in.rows.isEmpty() && !thought && !m_in.run.progressNote()) {
            for (const auto& text : S::fallbackNotes(m_in.run))
                note(text, false);
        }
        body->addWidget(timeline);
    }
    m_column->addWidget(m_body);
    // In a shown trace the closed body (a few chips) shows now, so the layout
    // counts it at once; the opened one, which may hold long notes, shows once
    // the layout has given it its width, as the toolkit shows a child added to
    // a shown parent: shown at once it would be laid out at a width it never has.
    if (!opened && isVisible())
        m_body->show();
}

/*
 * Shows one operation of a trace as a header line with optional parts below it: an apply note, the
 * printed output and the code. The constructor builds the header from the operation and makes
 * buttons only for what it carries; the static helpers choose the words. Clicks flip
 * m_showingOutput or m_showingCode and call refresh, which brings labels and visibility in line
 * with those flags and makes the output and code widgets when they are first needed.
 */
#include "ui/live/ThinkingStepRow.h"
#include "base/TextControls.h"

#include "ui/kit/ApplyNoteBlock.h"
#include "ui/reply/OperationCodeViewer.h"
#include "ui/reply/ReplyTextLayout.h"
#include "ui/kit/ButtonText.h"
#include "ui/kit/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// A count of zero is left out: 12 added and 0 removed lines give "+12", while 12 and 3 give both,
// joined by a space that does not break. With nothing to count the result is empty, which callers
// use to leave out the label.
QString changeCountsHtml(const OperationCodePreview& preview, const ThinkingInk& ink)
{
    QStringList parts;
    if (preview.addedLines >= 1)
        parts.append(QStringLiteral("<span style=\"color:%1\">+%2</span>").arg(ink.look.pick(0x74D59E, 0x18814B).name()).arg(preview.addedLines));
    if (preview.removedLines >= 1)
        parts.append(QStringLiteral("<span style=\"color:%1\">\u2212%2</span>").arg(ink.look.pick(0xFF9B9B, 0xB03943).name()).arg(preview.removedLines));
    if (parts.isEmpty())
        return QString();
    return (QStringLiteral("<span style=\"") + ReplyTextLayout::codeFamilyStyle() + QStringLiteral("font-size:10px\">%1</span>")).arg(parts.join(QStringLiteral("&nbsp;")));
}

// A failed or interrupted operation gets no counts even when it carries a preview.
QString changeCountsHtml(const ChatOperation& operation, const ThinkingInk& ink)
{
    if (!operation.codePreview || operation.state == ChatOperation::State::failed ||
        operation.state == ChatOperation::State::interrupted)
        return QString();
    return changeCountsHtml(*operation.codePreview, ink);
}

// The approval case has to come first, because such a row also meets the second test and would
// then be said to be writing code. Rows that are not active, or have no code, use the action of
// their resolved display.
QString ThinkingStepRow::title(const ChatOperation& row, bool active, bool awaitingApproval)
{
    // A write that waits on its card has written nothing yet.
    if (active && awaitingApproval && row.codePreview)
        return QStringLiteral("等待批准，尚未写入");
    if (active && row.codePreview)
        return row.codePreview->kind == OperationCodePreview::Kind::edit ? QStringLiteral("正在修改代码")
                                                                          : QStringLiteral("正在编写代码");
    return row.resolvedDisplay().action;
}

// Picks the status by priority: a terminal status, then the result label when there is no output,
// then a fixed label for the output. pill may be null; it is set to false only for the result
// label, which is drawn as plain text.
std::optional<QString> ThinkingStepRow::status(const ChatOperation& row, bool* pill)
{
    if (pill)
        *pill = true;
    if (const auto terminal = row.terminalStatus())
        return terminal;
    if (!row.outputPreview) {
        if (pill)
            *pill = false;
        return row.resultLabel();
    }
    return QStringLiteral("终端输出");
}

int ThinkingStepRow::outputHeight(const QString& output)
{
    // Each line counts 15 px, and 16 px cover the margins of 8 above and below. Three lines give
    // 61; eleven would give 181 and are held at 175. An empty output counts as one line, and a
    // final line feed adds one.
    const qsizetype lines = output.count(u'\n') + 1;
    return int(qMin<qsizetype>(lines * 15 + 16, 175));
}

QString ThinkingStepRow::codeButtonTitle(const OperationCodePreview& preview, bool showing)
{
    if (showing)
        return QStringLiteral("收起代码");
    return preview.kind == OperationCodePreview::Kind::edit ? QStringLiteral("查看改动") : QStringLiteral("查看代码");
}

// Parts are added from left to right, each only when the operation has it. The click handlers read
// the member m_row, since the row parameter is a reference that need not outlive the constructor.
ThinkingStepRow::ThinkingStepRow(const ChatOperation& row, bool active, bool awaitingApproval,
                                 const std::optional<QString>& extraBadge, const ThinkingInk& ink,
                                 OpenInspectorFile openInspectorFile, QWidget* parent)
    : QWidget(parent), m_row(row), m_active(active), m_ink(ink), m_open(std::move(openInspectorFile))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* header = new QWidget;
    // A failed call's error text, as the model was given it, below the technical line.
    header->setObjectName(QStringLiteral("StepHeader"));
    const QString hover = row.hoverText();
    header->setToolTip(plaintext::toolTip(hover));
    header->setAccessibleDescription(text::shortened(hover, plaintext::toolTipLongest));
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    const QString muted = m_ink.muted().name();
    if (active) {
        h->addWidget(new ActivityArc(m_ink, 10));
    } else {
        // The tick is the default, so it stands for each inactive state not named below.
        QString mark = QStringLiteral("✓");
        if (row.state == ChatOperation::State::draft)
            mark = QStringLiteral("✎");
        else if (row.state == ChatOperation::State::failed)
            mark = QStringLiteral("!");
        else if (row.state == ChatOperation::State::interrupted)
            mark = QStringLiteral("‖");
        auto* l = new QLabel(mark);
        l->setStyleSheet(QStringLiteral("font-size:10px;color:%1;").arg(muted));
        h->addWidget(l);
    }
    const auto display = row.resolvedDisplay();
    auto* titleLabel = plaintext::label(text::escapedLayoutControls(title(row, active, awaitingApproval)));
    titleLabel->setStyleSheet(QStringLiteral("font-size:12px;color:%1;%2").arg(muted, active ? QStringLiteral("font-weight:500;") : QString()));
    h->addWidget(titleLabel);
    // The file name of the code takes precedence over the target of the display.
    const std::optional<QString> target = row.codePreview ? std::optional<QString>(row.codePreview->fileName) : display.target;
    if (target && !target->isEmpty()) {
        // Cut to the label's width: a file keeps its start and end, so its name and type still show.
        const QString shown = QFontMetrics(ReplyTextLayout::codeFont(12))
                                  .elidedText(text::escapedLayoutControls(*target),
                                              row.codePreview ? Qt::ElideMiddle : Qt::ElideRight, 360);
        auto* t = plaintext::label(shown);
        t->setObjectName(QStringLiteral("StepTarget"));
        t->setStyleSheet((ReplyTextLayout::codeFamilyStyle() + QStringLiteral("font-size:11.5px;color:%1;")).arg(ThinkingInk::rgba(m_ink.textAt(0.86))));
        // The same 360 as in the cut above; the two need to change together, or the label clips
        // text that was measured to fit.
        t->setMaximumWidth(360);
        h->addWidget(t);
    }
    bool pill = false;
    if (const auto s = status(row, &pill)) {
        // Made empty, because refresh writes the text and, for rows with output, an arrow that
        // changes with the fold. Only the style is settled here.
        m_statusLabel = plaintext::label(QString());
        h->addWidget(m_statusLabel);
        if (pill) {
            // An exit code of 0 gets the green fill, other pills the red one. Alpha 31 of 255 is
            // about 12 percent, so the background still shows through.
            const QColor fill = row.exitCode == 0 ? QColor(0, 160, 70, 31) : QColor(220, 40, 40, 31);
            m_statusLabel->setStyleSheet(QStringLiteral("font-size:10px;padding:2px 6px;border-radius:8px;background:%1;color:%2;")
                                             .arg(fill.name(QColor::HexArgb), m_ink.text().name()));
        } else {
            m_statusLabel->setStyleSheet(QStringLiteral("font-size:10.5px;color:%1;").arg(m_ink.look.secondary().name()));
        }
    }
    // The handler below dereferences the snapshot, so the button exists only when there is one,
    // with an image, and the ink offers a preview.
    if (row.visualSnapshot() && row.visualSnapshot()->image && m_ink.visualActivity.preview) {
        m_pictureButton = new QPushButton(QStringLiteral("查看画面"));
        m_pictureButton->setObjectName(QStringLiteral("StepPictureButton"));
        m_pictureButton->setFlat(true);
        m_pictureButton->setCursor(Qt::PointingHandCursor);
        m_pictureButton->setStyleSheet(
            QStringLiteral("QPushButton{border:none;padding:0;font-size:11px;color:%1;}").arg(muted));
        connect(m_pictureButton, &QPushButton::clicked, this,
                [this] { m_ink.visualActivity.showPreview(*m_row.visualSnapshot()); });
        h->addWidget(m_pictureButton);
    }
    if (extraBadge && !extraBadge->isEmpty()) {
        auto* b = plaintext::label(*extraBadge);
        b->setStyleSheet(QStringLiteral("font-size:11px;color:%1;").arg(muted));
        h->addWidget(b);
    }
    if (row.codePreview) {
        const QString counts = changeCountsHtml(row, m_ink);
        if (!counts.isEmpty())
            h->addWidget(new QLabel(counts));
        m_codeButton = new QPushButton;
        m_codeButton->setFlat(true);
        m_codeButton->setCursor(Qt::PointingHandCursor);
        m_codeButton->setStyleSheet(QStringLiteral("QPushButton{font-size:11px;font-weight:500;color:%1;padding:2px 7px;%2}")
                                        .arg(ThinkingInk::rgba(m_ink.textAt(0.75)), m_ink.filePillStyle(0.055)));
        connect(m_codeButton, &QPushButton::clicked, this, [this] {
            // The pane opens the turn's changes; code that was never written unfolds here, said as such.
            if (m_open && !ChatOperation::changedNothing(m_row.state, *m_row.codePreview)) {
                // Returning here skips the toggle, so m_showingCode does not change and the button
                // keeps its title.
                m_open(*m_row.codePreview);
                return;
            }
            m_showingCode = !m_showingCode;
            refresh();
        });
        h->addWidget(m_codeButton);
    }
    h->addStretch(1);
    // With output, the whole header is placed inside a flat button, so the line itself becomes the
    // control that folds the output. Without output it goes into the column directly.
    if (row.outputPreview) {
        m_outputButton = new QPushButton;
        m_outputButton->setObjectName(QStringLiteral("TerminalOutputDisclosure"));
        m_outputButton->setFlat(true);
        m_outputButton->setStyleSheet(QStringLiteral("QPushButton{border:none;text-align:left;}"));
        auto* wrap = new QHBoxLayout(m_outputButton);
        wrap->setContentsMargins(0, 0, 0, 0);
        wrap->addWidget(header);
        // A push button takes its size hint from its own text and icon, not from a layout placed
        // in it. Without this minimum the header could be cut off.
        m_outputButton->setMinimumHeight(header->sizeHint().height());
        connect(m_outputButton, &QPushButton::clicked, this, [this] {
            m_showingOutput = !m_showingOutput;
            refresh();
        });
        column->addWidget(m_outputButton);
        addApplyNote(column);
        // The place just below the header and the note: 1 without a note, 2 with one. It is stored
        // because the code viewer may be appended first, and the output must still go above it.
        m_outputAt = column->count();
    } else {
        column->addWidget(header);
        addApplyNote(column);
    }
    // Fills in the texts left empty above, so it has to follow the creation of the labels and
    // buttons.
    refresh();
}

// Adds at most one widget. The constructor calls it before reading the column's count, so that the
// output lands under the note.
void ThinkingStepRow::addApplyNote(QVBoxLayout* column)
{
    // What the apply of a confined command's layer told, shown whether or not its output is.
    if (!m_row.applyNote() || m_row.applyNote()->trimmed().isEmpty())
        return;
    auto* block = new ApplyNoteBlock(m_row.applyNote()->trimmed(), m_row.keptVersions().value_or(QString()), m_ink.text(), m_ink.muted());
    block->setContentsMargins(16, 0, 0, 0);
    column->addWidget(block);
}

// Needs m_row.outputPreview to be set; refresh checks this before the call.
QWidget* ThinkingStepRow::makeOutput() const
{
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("TerminalOutputPreview"));
    // What the command printed, never read as markup.
    auto* text = new QLabel;
    text->setTextFormat(Qt::PlainText);
    text->setText(*m_row.outputPreview);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setContentsMargins(8, 8, 8, 8);
    text->setStyleSheet((ReplyTextLayout::codeFamilyStyle() + QStringLiteral("font-size:11px;color:%1;")).arg(m_ink.text().name()));
    // Text, margins and font are set before this line, because the scroll area sizes the label
    // from its hint here. The area does not resize its widget, so long lines stay whole and scroll
    // sideways.
    area->setWidget(text);
    area->setFixedHeight(outputHeight(*m_row.outputPreview));
    area->setStyleSheet(QStringLiteral("#TerminalOutputPreview{background:%1;border:none;border-radius:5px;}")
                            .arg(ThinkingInk::rgba(m_ink.textAt(0.045))));
    return area;
}

// Can be called any number of times: it reads the flags and changes none of them. A widget made
// here is kept and only hidden when folded, so it is not built twice.
void ThinkingStepRow::refresh()
{
    bool pill = false;
    if (m_statusLabel) {
        QString s = status(m_row, &pill).value_or(QString());
        // The arrow needs an output, since a pill that only tells a terminal status has nothing to
        // unfold.
        if (pill && m_row.outputPreview)
            s += m_showingOutput ? QStringLiteral(" ⌃") : QStringLiteral(" ⌄");
        m_statusLabel->setText(text::escapedLayoutControls(s));
    }
    if (m_outputButton)
        m_outputButton->setAccessibleDescription(m_showingOutput ? QStringLiteral("已展开") : QStringLiteral("已收起"));
    // The output is made when first unfolded.
    if (m_showingOutput && !m_output && m_row.outputPreview) {
        m_output = makeOutput();
        static_cast<QVBoxLayout*>(layout())->insertWidget(m_outputAt, m_output);
    }
    if (m_output)
        m_output->setVisible(m_showingOutput);
    // The button is created only for a row with a code preview, so the dereference has a value.
    if (m_codeButton)
        m_codeButton->setText(buttontext::literal(codeButtonTitle(*m_row.codePreview, m_showingCode)) + (m_showingCode ? QStringLiteral(" ⌃") : QStringLiteral(" ›")));
    if (m_showingCode && !m_viewer && m_row.codePreview) {
        // Made as finished code, not live. The state is passed on because the viewer offers its
        // file button only for an applied operation.
        m_viewer = new OperationCodeViewer(*m_row.codePreview, false, m_row.state, m_ink);
        static_cast<QVBoxLayout*>(layout())->addWidget(m_viewer);
    }
    if (m_viewer)
        m_viewer->setVisible(m_showingCode);
}

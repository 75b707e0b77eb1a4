/*
 * Shows a piece of reasoning in one label that moves between the row's own layout and a scroll
 * area. setText picks the form from the text's length and the two flags, caps what the label has
 * to lay out, and lets rebuild place the label and set the button. When a bounded text changes its
 * byte length, followTail scrolls to the end, at once or through a timer. The button flips
 * m_expanded, which matters to the summary form and to text selection.
 */
#include "ui/live/ThinkingNoteRow.h"
#include "ui/kit/PlainText.h"

#include "base/Clock.h"
#include "base/Text.h"
#include "ui/kit/ButtonText.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

ThinkingNoteRow::ThinkingNoteRow(const ThinkingInk& ink, bool boundedLiveScroll, bool autoCollapsedSummary,
                                 std::function<void()> disclosureChanged, QWidget* parent)
    : QWidget(parent), m_ink(ink), m_bounded(boundedLiveScroll), m_summary(autoCollapsedSummary),
      m_disclosureChanged(std::move(disclosureChanged))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    m_button = new QPushButton(this);
    m_button->setFlat(true);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setStyleSheet(QStringLiteral("QPushButton{border:none;text-align:left;font-size:12px;color:%1;}")
                                .arg(m_ink.muted().name()));
    m_label = plaintext::label(QString());
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::NoTextInteraction);
    m_label->setAttribute(Qt::WA_Hover);
    m_label->installEventFilter(this);
    m_label->setStyleSheet(QStringLiteral("font-size:12.5px;color:%1;").arg(ThinkingInk::rgba(m_ink.textAt(0.76))));
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    m_area = new QScrollArea(this);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setWidgetResizable(true);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is hidden but still has a range and a value, which followTail uses to scroll.
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setStyleSheet(QStringLiteral("background:transparent;"));
    column->addWidget(m_button);
    column->addWidget(m_area);
    connect(m_button, &QPushButton::clicked, this, [this] {
        // The callback runs before the flip, so it still finds the row in its old state and size.
        if (m_disclosureChanged)
            m_disclosureChanged();
        m_expanded = !m_expanded;
        rebuild();
        updateSelectable();
    });
}

bool ThinkingNoteRow::selectable() const
{
    return m_label->textInteractionFlags() & Qt::TextSelectableByMouse;
}

bool ThinkingNoteRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_label && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        m_hovering = event->type() == QEvent::Enter;
        updateSelectable();
    }
    return QWidget::eventFilter(watched, event);
}

void ThinkingNoteRow::updateSelectable()
{
    // Both reasons are combined here, so leaving the label with the pointer does not end selection
    // in an opened row.
    m_label->setTextInteractionFlags(m_hovering || m_expanded ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
}

ThinkingNoteRow::~ThinkingNoteRow()
{
    // The scheduled callback captures this, so a pending one must not outlive the row.
    if (m_tailTimer)
        Clock::current().cancel(m_tailTimer);
}

// Summary is tested first and wins when both flags are set: a text of 500 characters is then a
// summary, not a bounded area. A text exactly at a limit is not over it.
ThinkingNoteRow::Form ThinkingNoteRow::form(const QString& text, bool bounded, bool summary)
{
    // Clusters counted only as far as the limits.
    auto longer = [&](qsizetype limit) { return text::graphemeOffset(text, limit) < text.size(); };
    if (summary && longer(260))
        return Form::summary;
    if (bounded && longer(480))
        return Form::bounded;
    return Form::text;
}

QString ThinkingNoteRow::summaryTitle(const QString& text, bool expanded)
{
    if (expanded)
        return QStringLiteral("收起本轮推理过程");
    return QStringLiteral("查看本轮思考推理（%1 段）").arg(text.count(u'\n') + 1);
}

// Cuts by lines first, then by characters. The bounded form keeps the end of the text, the others
// its start, and an ellipsis marks the side where lines were dropped.
QString ThinkingNoteRow::shownText(const QString& text, Form form)
{
    const bool tail = form == Form::bounded;
    QStringView lines = text;
    qsizetype feeds = 0;
    if (tail) {
        // Walks back over the line feeds and keeps what follows the 400th from the end. The test
        // at > 0 ends the walk at the first character: a start position of -1 means the last
        // character to lastIndexOf, so the search would begin again from the end.
        for (qsizetype at = text.size(); (at = text.lastIndexOf(u'\n', at - 1)) >= 0 && at > 0;)
            if (++feeds == mostLinesShown) {
                lines = QStringView(text).mid(at + 1);
                break;
            }
    } else {
        for (qsizetype at = -1; (at = text.indexOf(u'\n', at + 1)) >= 0;)
            if (++feeds == mostLinesShown) {
                lines = QStringView(text).left(at);
                break;
            }
    }
    const QChar ellipsis(0x2026);
    const QString kept = lines.size() == text.size() ? text
                         : tail                      ? ellipsis + lines.toString()
                                                     : lines.toString() + ellipsis;
    return text::measurable(kept, tail ? Qt::ElideLeft : Qt::ElideRight, longestShown);
}

void ThinkingNoteRow::setText(const QString& text)
{
    // m_utf8Length starts at -1, so the first call goes through even with an empty text, which
    // equals the initial m_text.
    if (text == m_text && m_utf8Length >= 0)
        return;
    m_text = text;
    m_label->setText(shownText(text, form(text, m_bounded, m_summary)));
    rebuild();
    const qsizetype length = text::utf8Size(text);
    // Comes after rebuild, because the test below needs the form of the new text.
    if (length != m_utf8Length) {
        m_utf8Length = length;
        if (m_form == Form::bounded)
            followTail();
    }
}

void ThinkingNoteRow::rebuild()
{
    m_form = form(m_text, m_bounded, m_summary);
    m_button->setVisible(m_form == Form::summary);
    m_button->setText(QStringLiteral("≡  ") + buttontext::literal(summaryTitle(m_text, m_expanded)) + (m_expanded ? QStringLiteral("  ⌄") : QStringLiteral("  ›")));
    const bool inArea = m_form == Form::bounded || (m_form == Form::summary && m_expanded);
    if (inArea) {
        if (m_area->widget() != m_label) {
            layout()->removeWidget(m_label);
            m_area->setWidget(m_label);
        }
        m_area->setVisible(true);
        // The label's wrapped height is used up to the cap, so 90 px stay 90 and 300 px become 168
        // in the bounded form. The width is taken as at least 100, as a row not yet laid out may
        // be narrower.
        m_area->setFixedHeight(qMin(m_label->heightForWidth(qMax(100, width())), m_form == Form::bounded ? 168 : 170));
    } else {
        // takeWidget detaches the label without deleting it, so it can be shown in the row again.
        if (m_area->widget() == m_label)
            m_area->takeWidget();
        m_area->setVisible(false);
        if (m_form == Form::text) {
            m_label->setParent(this);
            static_cast<QVBoxLayout*>(layout())->addWidget(m_label);
            // setParent hides a widget, so it has to be shown again.
            m_label->show();
        } else {
            m_label->hide();
        }
    }
}

// Scrolls to the end at most once in 120 ms. The first call scrolls at once; later ones replace
// the pending timer.
void ThinkingNoteRow::followTail()
{
    Clock& clock = Clock::current();
    auto scroll = [this] {
        m_tailTimer = 0;
        m_lastTailScroll = Clock::current().monotonicMs();
        ++m_tailScrolls;
        m_area->verticalScrollBar()->setValue(m_area->verticalScrollBar()->maximum());
    };
    if (m_tailTimer) {
        clock.cancel(m_tailTimer);
        m_tailTimer = 0;
    }
    if (!m_lastTailScroll) {
        scroll();
        return;
    }
    // The wait counts from the last scroll, not from now, so steady growth cannot keep putting it
    // off. After a scroll at 1000, a text at 1050 waits 70 ms and one at 1100 waits 20 ms; both
    // are due at 1120.
    const qint64 wait = *m_lastTailScroll + 120 - clock.monotonicMs();
    m_tailTimer = clock.schedule(qMax<qint64>(0, wait), scroll);
}

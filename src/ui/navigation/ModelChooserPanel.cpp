/*
 * Builds a floating panel listing the model choices, with an optional button for managing
 * connections. The constructor creates one ChoiceRow per entry from modelchooser::rows and keeps
 * them in m_rows. Rows report the pointer to hover(), which stores the hovered choice and has
 * restyle() recolour the rows. Clicks, Escape and the manage button end in the callbacks held in
 * m_actions, so the panel itself changes no selection and does not close itself.
 */
#include "ui/navigation/ModelChooserPanel.h"
#include "ui/kit/PlainText.h"

#include "ui/navigation/ModelChooserRows.h"
#include "ui/navigation/ModelVendorLogo.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/SettingsSymbols.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One row: the whole rectangle clicks and reports the pointer.
class ChoiceRow : public QPushButton {
public:
    ChoiceRow(ModelChoicePanel* panel, ModelChoice choice) : m_panel(panel), m_choice(std::move(choice))
    {
        setAttribute(Qt::WA_Hover);
        setFixedHeight(42);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // The highlight belongs to the panel, not the row, so that at most one choice is lit at a
    // time.
    void enterEvent(QEnterEvent* event) override
    {
        QPushButton::enterEvent(event);
        m_panel->hover(m_choice, true);
    }
    void leaveEvent(QEvent* event) override
    {
        QPushButton::leaveEvent(event);
        m_panel->hover(m_choice, false);
    }

private:
    // Not owned: the row sits in the panel's own widget tree.
    ModelChoicePanel* m_panel;
    ModelChoice m_choice;
};

}  // namespace

ModelChoicePanel::ModelChoicePanel(QList<ModelChoice> choices, std::optional<ModelChoice> current, Actions actions,
                                   SkinPalette ink, QWidget* parent)
    : QFrame(parent), m_choices(std::move(choices)), m_current(std::move(current)), m_actions(std::move(actions)), m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("ModelChoicePanel"));
    // The panel must be able to take keyboard focus, or keyPressEvent() would not see Escape.
    setFocusPolicy(Qt::StrongFocus);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 31));
    shadow->setBlurRadius(20);
    shadow->setOffset(0, 4);
    // The widget takes ownership of the effect, which follows the rounded shape drawn in
    // paintEvent().
    setGraphicsEffect(shadow);
    // Widgets created below without a parent get one when their layout is attached to a widget,
    // and are then deleted with the panel.
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 4, 0, 4);
    stack->setSpacing(0);
    const QString secondary = QStringLiteral("color:%1;").arg(m_ink.muted.name());
    auto* header = new QLabel(QStringLiteral("选择模型"));
    header->setFixedHeight(28);
    header->setContentsMargins(12, 0, 12, 0);
    header->setStyleSheet(secondary + QStringLiteral("font-size:13px;font-weight:500;"));
    stack->addWidget(header);
    if (m_choices.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("还没有配置模型"));
        none->setContentsMargins(12, 0, 12, 0);
        none->setStyleSheet(secondary + QStringLiteral("font-size:13px;"));
        stack->addWidget(none);
        stack->addStretch();
    } else {
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        // The list follows the viewport's width. With the horizontal bar off as well, long titles
        // are shortened instead of scrolled sideways.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Lets the surface painted by the panel show through the scroll area and its list.
        scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;} QScrollArea > QWidget > QWidget{background:transparent;}"));
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(4, 0, 4, 0);
        rows->setSpacing(0);
        auto* caption = new QLabel(QStringLiteral("已接入的模型"));
        caption->setFixedHeight(18);
        caption->setContentsMargins(8, 0, 8, 0);
        caption->setStyleSheet(secondary + QStringLiteral("font-size:11px;"));
        rows->addWidget(caption);
        const auto shown = modelchooser::rows(m_choices, m_actions.name);
        for (const modelchooser::Row& entry : shown) {
            auto* row = new ChoiceRow(this, entry.choice);
            row->setObjectName(QStringLiteral("ModelChoiceRow"));
            row->setToolTip(plaintext::toolTip(entry.help));
            row->setAccessibleName(entry.title);
            row->setAccessibleDescription(entry.subtitle);
            // The checked state exposes the current model to accessibility tools; restyle() gives
            // it no look of its own, so the tick added below is what the user sees.
            row->setCheckable(true);
            row->setChecked(m_current && *m_current == entry.choice);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(8, 0, 8, 0);
            line->setSpacing(8);
            line->addWidget(new ModelVendorLogoView(entry.choice, 15, m_ink));
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto* title = new ElidedLabel(entry.title, Qt::ElideRight, nullptr);
            title->setObjectName(QStringLiteral("ModelChoiceTitle"));
            title->setStyleSheet(QStringLiteral("font-size:13px;font-weight:500;color:%1;").arg(m_ink.text.name()));
            texts->addWidget(title);
            // An empty subtitle gets no label, so the title alone is centred in the row.
            if (!entry.subtitle.isEmpty()) {
                auto* subtitle = new ElidedLabel(entry.subtitle, Qt::ElideRight, nullptr);
                subtitle->setObjectName(QStringLiteral("ModelChoiceSubtitle"));
                subtitle->setStyleSheet(secondary + QStringLiteral("font-size:11px;"));
                texts->addWidget(subtitle);
            }
            line->addLayout(texts, 1);
            line->addSpacing(4);
            if (m_current && *m_current == entry.choice) {
                auto* tick = new QLabel;
                tick->setPixmap(settingssymbols::pixmap(QStringLiteral("checkmark"), 13, m_ink.muted));
                line->addWidget(tick);
            }
            // Runs after the layouts are filled, because only then are the labels children of the
            // row. The row, not a label lying on it, then receives clicks and pointer movement.
            for (QLabel* child : row->findChildren<QLabel*>())
                child->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Copied because entry refers to the local list, which is gone once the constructor
            // returns, while the click handler lives as long as the row.
            const ModelChoice choice = entry.choice;
            connect(row, &QPushButton::clicked, this, [this, choice] {
                if (m_actions.select)
                    m_actions.select(choice);
            });
            rows->addWidget(row);
            // Appended in the order of shown; restyle() pairs rows and choices by index.
            m_rows.append(row);
        }
        // Takes up spare height, so a short list stays at the top.
        rows->addStretch();
        scroll->setWidget(list);
        stack->addWidget(scroll, 1);
    }
    // The button exists only if the callback is set, so its handler calls it without a further
    // check.
    if (m_actions.manage) {
        auto* divider = new QFrame;
        divider->setFixedHeight(1);
        divider->setContentsMargins(10, 0, 10, 0);
        divider->setStyleSheet(QStringLiteral("background:%1;margin:0 10px;").arg(m_ink.line.name()));
        stack->addWidget(divider);
        auto* manage = new QPushButton(QStringLiteral("管理 API 连接…"));
        manage->setObjectName(QStringLiteral("ModelChoiceManage"));
        manage->setFixedHeight(30);
        manage->setFlat(true);
        manage->setCursor(Qt::PointingHandCursor);
        manage->setStyleSheet(secondary + QStringLiteral("font-size:13px;text-align:left;padding:0 12px;border:none;"));
        connect(manage, &QPushButton::clicked, this, [this] { m_actions.manage(); });
        stack->addWidget(manage);
    }
    // The rows have no style sheet until this first call.
    restyle();
}

// A leave clears the highlight only if that choice still holds it. When the pointer goes from A to
// B and B's enter arrives first, A's late leave does not clear B.
void ModelChoicePanel::hover(const ModelChoice& choice, bool entered)
{
    if (entered)
        m_hovered = choice;
    else if (m_hovered && *m_hovered == choice)
        m_hovered.reset();
    restyle();
}

void ModelChoicePanel::restyle()
{
    // Rebuilds the same list as the constructor, so shown[i] belongs to m_rows[i]. The choices and
    // their order must not change after construction, or a highlight would land on the wrong row
    // or the index run past the end.
    const auto shown = modelchooser::rows(m_choices, m_actions.name ? m_actions.name : [](const QString& id) { return id; });
    for (int i = 0; i < m_rows.size(); ++i) {
        const bool lit = m_hovered && *m_hovered == shown[i].choice;
        m_rows[i]->setStyleSheet(QStringLiteral("#ModelChoiceRow{border:none;border-radius:6px;background:%1;text-align:left;}")
                                     .arg(lit ? m_ink.selected.name() : QStringLiteral("transparent")));
    }
}

void ModelChoicePanel::placeAbove(const QRectF& anchor)
{
    // Without a parent the width is assumed to end 16 beyond the anchor: an anchor whose right
    // edge is at 300 gives 316.
    const qreal width = parentWidget() ? parentWidget()->width() : anchor.right() + 16;
    // Height follows from the number of choices, so the rows need not be laid out first.
    setGeometry(modelchooser::placement(anchor, width, m_choices.size()).toRect());
}

void ModelChoicePanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_actions.close)
            m_actions.close();
        // Escape stops here even without a close callback, so it does not travel on to the parent
        // widget.
        return;
    }
    QFrame::keyPressEvent(event);
}

void ModelChoicePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 0, 33), 0.5));
    painter.setBrush(m_ink.isClassic() ? QColor(Qt::white) : m_ink.surface);
    // Half of the 0.5 wide pen falls on each side of the path; the 0.25 inset keeps the whole
    // outline inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 15, 15);
}

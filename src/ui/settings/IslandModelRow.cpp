/*
 * Builds one model row and the switch at its end. Name, badge, buttons and switch position are
 * fixed at construction; a click only calls the matching function, so showing a new state takes a
 * new row. Afterwards only the opacity of the text buttons changes, driven by the pointer and by
 * the screen reader watch, both through showActions.
 */
#include "ui/settings/IslandModelRow.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/PlainText.h"

#include "provider/ModelNaming.h"
#include "ui/kit/ScreenReaderWatch.h"
#include "ui/navigation/ModelVendorLogo.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

ModelSwitch::ModelSwitch(bool on, SkinPalette ink, QWidget* parent) : QAbstractButton(parent), m_on(on), m_ink(std::move(ink))
{
    setFixedSize(27, 16);
    setCursor(Qt::PointingHandCursor);
}

void ModelSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_on ? m_ink.text : m_ink.selected);
    painter.drawRoundedRect(QRectF(0, 0, 27, 16), 8, 8);
    painter.setBrush(Qt::white);
    // The 12-pixel knob keeps a 2-pixel margin on either side: its left edge is at 13 when on and
    // at 2 when off.
    painter.drawEllipse(QRectF(m_on ? 27 - 2 - 12 : 2, 2, 12, 12));
}

QString IslandModelRow::subtitle(const ModelChoice& choice)
{
    QStringList parts;
    // Empty parts are skipped, so a model without a note ends after its id with no dangling
    // separator.
    for (const QString& part : {choice.connection.name, choice.model, modelnaming::settings(choice).note})
        if (!part.isEmpty())
            parts.append(part);
    return parts.join(QStringLiteral(" · "));
}

IslandModelRow::IslandModelRow(ModelChoice choice, bool current, std::function<void()> use, std::function<void()> edit,
                               std::function<void()> toggle, SkinPalette ink, QWidget* parent)
    : QWidget(parent)
{
    const ConnectionModelSettings settings = modelnaming::settings(choice);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(10);
    row->addWidget(new ModelVendorLogoView(choice, 16, ink));

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    // A long model name is cut in its middle, whose end tells models apart; whole in its tooltip.
    auto* name = new ElidedLabel(modelnaming::displayName(choice), Qt::ElideMiddle, nullptr);
    name->setObjectName(QStringLiteral("IslandModelName"));
    QFont nameFont = name->font();
    nameFont.setPixelSize(13);
    nameFont.setWeight(QFont::Medium);
    name->setFont(nameFont);
    name->setStyleSheet(QStringLiteral("color:%1;").arg(ink.text.name()));
    // Maximum lets the name shrink but not grow past its text, so the badge sits right beside it
    // and the stretch takes the spare width.
    name->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    nameLine->addWidget(name);
    if (current) {
        auto* badge = new QLabel(QStringLiteral("默认"));
        badge->setObjectName(QStringLiteral("IslandModelDefault"));
        QFont badgeFont = badge->font();
        badgeFont.setPixelSize(10);
        badge->setFont(badgeFont);
        badge->setStyleSheet(QStringLiteral("background:%1;border-radius:7px;padding:1px 5px;color:%2;")
                                 .arg(ink.selected.name(), ink.text.name()));
        nameLine->addWidget(badge);
    }
    nameLine->addStretch();
    column->addLayout(nameLine);
    auto* sub = new ElidedLabel(subtitle(choice), Qt::ElideMiddle, nullptr);
    sub->setObjectName(QStringLiteral("IslandModelSubtitle"));
    QFont subFont = sub->font();
    subFont.setPixelSize(11);
    sub->setFont(subFont);
    sub->setStyleSheet(QStringLiteral("color:%1;").arg(ink.muted.name()));
    column->addWidget(sub);
    row->addLayout(column, 1);

    const QString buttonStyle =
        QStringLiteral("QPushButton{border:none;background:transparent;color:%1;font-size:11px;padding:0 2px;}"
                       "QPushButton:hover{color:%2;}")
            .arg(ink.muted.name(), ink.text.name());
    // A disabled model can't be made the default and the current one already is, so in both cases
    // m_use stays null and useButton() returns null.
    if (settings.enabled && !current) {
        m_use = new QPushButton(QStringLiteral("设为默认"));
        m_use->setStyleSheet(buttonStyle);
        m_use->setCursor(Qt::PointingHandCursor);
        connect(m_use, &QPushButton::clicked, this, [use] { use(); });
        row->addWidget(m_use);
    }
    // An empty edit function leaves the button out, and editButton() then returns null. The use
    // and toggle functions are called without such a test, so the caller must supply them wherever
    // they can be clicked.
    if (edit) {
        m_edit = new QPushButton(QStringLiteral("编辑"));
        m_edit->setStyleSheet(buttonStyle);
        m_edit->setCursor(Qt::PointingHandCursor);
        connect(m_edit, &QPushButton::clicked, this, [edit] { edit(); });
        row->addWidget(m_edit);
    }
    m_switch = new ModelSwitch(settings.enabled, ink);
    m_switch->setAccessibleName(QStringLiteral("启用 ") + choice.model);
    // The switch isn't a checkable button, so its state is given to screen readers as text.
    m_switch->setAccessibleDescription(settings.enabled ? QStringLiteral("开") : QStringLiteral("关"));
    connect(m_switch, &QAbstractButton::clicked, this, [toggle] { toggle(); });
    row->addWidget(m_switch);
    setAttribute(Qt::WA_Hover);
    // Runs after the buttons exist, because it sets their first opacity; without it they would be
    // visible until the pointer first left the row. The connection below covers only later
    // changes.
    setActionsAlwaysVisible(ScreenReaderWatch::running());
    connect(&ScreenReaderWatch::shared(), &ScreenReaderWatch::runningChanged, this,
            &IslandModelRow::setActionsAlwaysVisible);
}

void IslandModelRow::setActionsAlwaysVisible(bool visible)
{
    m_always = visible;
    // When the screen reader stops while the pointer is over the row, the buttons stay visible
    // until it leaves.
    showActions(visible || underMouse());
}

// Fades the buttons instead of hiding them, so they keep their place in the layout and the row
// doesn't shift on hover. At zero opacity they still take clicks and keyboard focus.
void IslandModelRow::showActions(bool shown)
{
    for (QPushButton* button : {m_use, m_edit}) {
        if (!button)
            continue;
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
        if (!effect) {
            // Created on the first call and reused later; the button owns the effect.
            effect = new QGraphicsOpacityEffect(button);
            button->setGraphicsEffect(effect);
        }
        // m_always overrides the argument, so a pointer leaving the row can't hide the buttons
        // while a screen reader runs.
        effect->setOpacity(shown || m_always ? 1.0 : 0.0);
    }
}

void IslandModelRow::enterEvent(QEnterEvent*)
{
    showActions(true);
}

void IslandModelRow::leaveEvent(QEvent*)
{
    showActions(false);
}

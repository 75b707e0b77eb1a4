/*
 * Builds the button that starts a cross review, with a reviewer menu beside it when there is a
 * choice. The constructor takes its own copy of the actions and derives labels, icon, menu and
 * enabled state from it once, so a changed state needs a new widget. Clicks go straight to the
 * start callback, either with the chosen model or with none.
 */
#include "ui/studio/StudioReviewButton.h"

#include "provider/ModelNaming.h"
#include "ui/kit/ButtonText.h"
#include "ui/kit/PlainText.h"
#include "ui/studio/StudioStyle.h"
#include "ui/kit/Icons.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

QString StudioReviewButton::toolTip(const std::optional<ModelChoice>& preferred)
{
    if (!preferred)
        return QStringLiteral("设置可用的审查模型");
    return QStringLiteral("向「") + preferred->connection.name + QStringLiteral(" · ") + modelnaming::displayName(*preferred)
         + QStringLiteral("」发送本轮需求、代码变更和验证摘要进行只读审查");
}

QString StudioReviewButton::entryTitle(const ModelChoice& choice, const std::optional<ModelChoice>& preferred)
{
    QString title = modelnaming::displayName(choice) + QStringLiteral(" · ") + choice.connection.name;
    if (preferred && *preferred == choice)
        title += QStringLiteral("  \u2713");
    return title;
}

StudioReviewButton::StudioReviewButton(StudioReviewActions actions, SkinPalette ink, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)), m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("StudioReviewButton"));
    const bool running = m_actions.active.has_value();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    // Ties the widget's size to the layout's hint, so the capsule is as wide as its contents and
    // no wider.
    row->setSizeConstraint(QLayout::SetFixedSize);
    m_symbol = m_actions.review ? QStringLiteral("arrow.clockwise") : QStringLiteral("sparkles");
    m_main = new QPushButton(m_actions.review ? QStringLiteral("重新审查") : QStringLiteral("副模型交叉找茬"));
    m_main->setObjectName(QStringLiteral("StudioReviewStart"));
    m_main->setIcon(icons::icon(m_symbol, 12, m_ink.text));
    m_main->setIconSize(QSize(12, 12));
    m_main->setFlat(true);
    m_main->setCursor(Qt::PointingHandCursor);
    m_main->setFixedHeight(25);
    m_main->setToolTip(plaintext::toolTip(toolTip(m_actions.preferred)));
    const QString style = QStringLiteral("QPushButton,QToolButton{border:none;background:transparent;color:%1;font-size:11.5px;font-weight:500;padding:0;}"
                                         "QToolButton::menu-indicator{image:none;width:0;}")
                              .arg(m_ink.text.name());
    m_main->setStyleSheet(style);
    // An empty choice leaves the reviewer to the callback. The test for a running review backs up
    // the disabled state set at the end of the constructor.
    connect(m_main, &QPushButton::clicked, this, [this] {
        if (m_actions.start && !m_actions.active)
            m_actions.start(std::nullopt);
    });
    row->addWidget(m_main);
    // With fewer than two models there is nothing to pick, and menuButton() and menu() stay null;
    // callers must allow for that.
    if (m_actions.models.size() >= 2) {
        auto* divider = new QWidget;
        divider->setFixedSize(1, 12);
        divider->setAttribute(Qt::WA_StyledBackground);
        divider->setStyleSheet(QStringLiteral("background:%1;").arg(m_ink.line.name()));
        row->addWidget(divider, 0, Qt::AlignVCenter);
        m_menuButton = new QToolButton;
        m_menuButton->setObjectName(QStringLiteral("StudioReviewModels"));
        m_menuButton->setAccessibleName(QStringLiteral("选择审查模型"));
        m_menuButton->setPopupMode(QToolButton::InstantPopup);
        m_menuButton->setIcon(icons::icon(QStringLiteral("chevron.down"), 9, m_ink.text));
        m_menuButton->setIconSize(QSize(9, 9));
        m_menuButton->setFixedSize(14, 20);
        m_menuButton->setStyleSheet(style);
        m_menu = new QMenu(m_menuButton);
        // A disabled action serves as a caption: it tells what will be sent but can't be chosen.
        QAction* header = m_menu->addAction(QStringLiteral("向所选模型发送本轮需求、变更和验证摘要"));
        header->setEnabled(false);
        for (const ModelChoice& choice : m_actions.models) {
            QAction* entry = m_menu->addAction(buttontext::menuEntry(entryTitle(choice, m_actions.preferred), Qt::ElideMiddle));
            // The visible text has gone through menuEntry with middle eliding, so the full title
            // is kept as a property.
            entry->setProperty("plainTitle", entryTitle(choice, m_actions.preferred));
            // The choice is captured by value, so each entry keeps its own reviewer.
            connect(entry, &QAction::triggered, this, [this, choice] {
                if (m_actions.start && !m_actions.active)
                    m_actions.start(choice);
            });
        }
        m_menuButton->setMenu(m_menu);
        row->addWidget(m_menuButton, 0, Qt::AlignVCenter);
    }
    // Equals the main button's height; as the vertical margins are 0, the layout arrives at 25 as
    // well.
    setFixedHeight(25);
    // Disabling the parent disables both inner buttons with it.
    setEnabled(!running);
}

// Draws the card behind the inner buttons, whose style sheet leaves their backgrounds transparent.
void StudioReviewButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    studiostyle::roundedCard(painter, QRectF(rect()), 7, studiostyle::card(m_ink), m_ink.line, 0.8);
}

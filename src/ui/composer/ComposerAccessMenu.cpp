/*
 * Turns the access modes into a choice menu with a settings button beneath. Rows are built in the
 * order of modes(), and an index coming back from a click or the highlight is looked up in the
 * same list, so that order must stay the same while a menu lives. placeAbove() sizes and positions
 * the finished menu.
 */
#include "ui/composer/ComposerAccessMenu.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The raw value serves as the title and as the end of the object name. The description of the
// selected mode puts the tick into words for accessibility.
QList<ChoiceMenu::Choice> accessModes(Access current)
{
    QList<ChoiceMenu::Choice> choices;
    for (Access access : ComposerAccessMenu::modes())
        choices.append({QStringLiteral("AccessRow-") + accessRawValue(access), accessRawValue(access),
                        ComposerAccessMenu::description(access),
                        access == current ? QStringLiteral("已选中") : QString(), true});
    return choices;
}

}  // namespace

// A mode absent from modes() gives index -1, which ticks no row. The look leaves arrowKeys off, so
// of the keys the menu itself handles only Escape.
ComposerAccessMenu::ComposerAccessMenu(Access current, Actions actions, SkinPalette ink, QWidget* parent)
    : ChoiceMenu(QStringLiteral("本机与浏览器执行权限"), accessModes(current), int(modes().indexOf(current)),
                 Look{.headingHeight = 26, .spacing = 2, .rowHeight = 43, .titleTop = 5, .detailTop = 23},
                 ChoiceMenu::Actions{[select = actions.select](int index) {
                                         if (select)
                                             select(modes()[index]);
                                     },
                                     actions.close},
                 ink, parent)
{
    setObjectName(QStringLiteral("ComposerAccessMenu"));
    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; margin: 0 6px;").arg(ink.line.name(QColor::HexArgb)));
    column()->addWidget(divider);
    auto* settings = new QPushButton(QStringLiteral("系统权限与更多设置…"), this);
    settings->setObjectName(QStringLiteral("AccessSettings"));
    settings->setFlat(true);
    settings->setMinimumHeight(27);
    settings->setCursor(Qt::PointingHandCursor);
    settings->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; padding: 0 9px; border: none; }")
                                .arg(ink.muted.name(QColor::HexArgb)));
    // This button is not among rows(), so neither step() nor the hover highlight reaches it.
    connect(settings, &QPushButton::clicked, this, [open = actions.settings] {
        if (open)
            open();
    });
    m_settings = settings;
    column()->addWidget(settings);
}

QString ComposerAccessMenu::description(Access access)
{
    switch (access) {
    case Access::ask:
        return QStringLiteral("每次写入或执行前先询问");
    case Access::scoped:
        return QStringLiteral("工作目录内自动放行");
    case Access::full:
        return QStringLiteral("直接调用已获授权的工具");
    }
    return {};
}

std::optional<Access> ComposerAccessMenu::hovered() const
{
    const std::optional<int> index = highlightedIndex();
    return index ? std::optional<Access>(modes()[*index]) : std::nullopt;
}

// The anchor must be in the parent's coordinates, as setGeometry() is.
void ComposerAccessMenu::placeAbove(const QRect& anchor)
{
    const int windowWidth = parentWidget() ? parentWidget()->width() : 400;
    const int width = std::min(238, windowWidth - 16);
    const int height = sizeHint().height();
    // QRect::right() is one less than the true edge, so the 1 lines up the right edges: an anchor
    // at 300, 80 wide, has right() 379, and a width of 238 gives x = 142, ending at 380.
    int x = anchor.right() + 1 - width;
    // Keeps 8 pixels free on both sides; the width was capped at the window's less 16, so the
    // upper bound is never below 8.
    x = std::min(std::max(x, 8), windowWidth - 8 - width);
    // Five pixels above the anchor, but no higher than 1: a menu too tall for the space then
    // reaches down over the anchor.
    const int y = std::max(anchor.top() - 5 - height, 1);
    setGeometry(x, y, width, height);
}

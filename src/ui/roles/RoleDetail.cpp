#include "ui/roles/RoleDetail.h"

#include "ui/roles/RoleAvatar.h"
#include "base/Text.h"
#include "ui/kit/DestructiveConfirmation.h"
#include "ui/kit/PlainText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The most characters of a name the page shows, "…" after them.
constexpr qsizetype nameLongest = 60;
// The longest stretch of a name without a break chance: at the name's size a
// stretch of the summary's length is wider than the column.
constexpr qsizetype nameStretch = 16;

QLabel* textLabel(const QString& content, int pixelSize, QFont::Weight weight, QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    QFont font = label->font();
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    // Never shorter than its wrapped lines: the page scrolls instead.
    QSizePolicy policy = label->sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Minimum);
    label->setSizePolicy(policy);
    return label;
}

void dim(QLabel* label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
}

}  // namespace

QString RoleDetail::deletionTitle(const GPTProfile& profile)
{
    return QStringLiteral("删除「") + profile.name + QStringLiteral("」？");
}

RoleDetail::RoleDetail(std::optional<GPTProfile> profile, std::optional<RolePortraits> portraits, Actions actions,
                       QWidget* parent)
    : QScrollArea(parent), m_profile(std::move(profile)), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("RoleDetail"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget(this);
    holder->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    setWidget(holder);

    if (!m_profile) {
        auto* hint = new QWidget(holder);
        auto* lines = new QVBoxLayout(hint);
        lines->setSpacing(10);
        QLabel* heading = textLabel(QStringLiteral("角色资料"), 20, QFont::Bold, hint);
        heading->setObjectName(QStringLiteral("RoleDetailHint"));
        heading->setAlignment(Qt::AlignCenter);
        lines->addWidget(heading);
        QLabel* line = textLabel(QStringLiteral("从左侧选择一个角色，查看资料或发起对话"), 0, QFont::Normal, hint);
        line->setAlignment(Qt::AlignCenter);
        dim(line);
        lines->addWidget(line);
        centre->addWidget(hint, 1, Qt::AlignCenter);
        return;
    }

    const GPTProfile& role = *m_profile;
    auto* column = new QWidget(holder);
    column->setObjectName(QStringLiteral("RoleDetailColumn"));
    column->setMaximumWidth(columnWidth + 2 * 28);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(16);
    // Items start at the leading edge; the texts and the divider take the column's width.
    layout->addWidget(new RoleAvatar(role, portraits, 56, column), 0, Qt::AlignLeft);
    // A long word in the name or the summary wraps within the column; a long
    // name is cut after a few lines, whole in its tooltip.
    const QString shownName = text::shortened(role.name, nameLongest);
    QLabel* name = textLabel(text::longWordsBreakable(shownName, nameStretch), 28, QFont::Bold, column);
    name->setObjectName(QStringLiteral("RoleDetailName"));
    if (shownName != role.name)
        name->setToolTip(plaintext::toolTip(role.name));
    layout->addWidget(name);
    if (!role.summary.isEmpty()) {
        QLabel* summary = textLabel(text::longWordsBreakable(role.summary), 0, QFont::Normal, column);
        summary->setObjectName(QStringLiteral("RoleDetailSummary"));
        dim(summary);
        layout->addWidget(summary);
    }
    auto* buttons = new QHBoxLayout;
    auto* start = new QPushButton(QStringLiteral("开始聊天"), column);
    start->setObjectName(QStringLiteral("RoleStartChat"));
    start->setDefault(true);
    connect(start, &QPushButton::clicked, this, [this] { if (m_actions.start) m_actions.start(*m_profile); });
    buttons->addWidget(start);
    auto* edit = new QPushButton(QStringLiteral("编辑角色"), column);
    edit->setObjectName(QStringLiteral("RoleEdit"));
    connect(edit, &QPushButton::clicked, this, [this] { if (m_actions.edit) m_actions.edit(*m_profile); });
    buttons->addWidget(edit);
    auto* remove = new QPushButton(QStringLiteral("删除角色"), column);
    remove->setObjectName(QStringLiteral("RoleDelete"));
    remove->setStyleSheet(QStringLiteral("QPushButton#RoleDelete { color: #D72F2F; }"));
    connect(remove, &QPushButton::clicked, this, &RoleDetail::confirmDeletion);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addSpacing(4);
    auto* divider = new QFrame(column);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: rgba(0,0,0,0.1);"));
    layout->addWidget(divider);
    layout->addSpacing(4);
    layout->addWidget(textLabel(QStringLiteral("角色设定"), 0, QFont::DemiBold, column));
    auto* instructions = new QLabel(column);
    instructions->setObjectName(QStringLiteral("RoleDetailInstructions"));
    instructions->setTextFormat(Qt::RichText);
    instructions->setWordWrap(true);
    instructions->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    instructions->setText(QStringLiteral("<div style=\"line-height:130%\">")
                          + role.instructions.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))
                          + QStringLiteral("</div>"));
    layout->addWidget(instructions);
    // The column fills the page's height, its items at the top each as tall as its
    // wrapped lines: a column aligned to the top stood as tall as its hint, and cut them.
    layout->addStretch(1);
    // The column takes the pane's width up to its own limit and is centred
    // by the stretches on either side; wrapped text alone would hint it narrow.
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centre->addStretch(1);
    centre->addWidget(column, 1000);
    centre->addStretch(1);
}

void RoleDetail::confirmDeletion()
{
    if (!m_profile)
        return;
    const GPTProfile role = *m_profile;
    const DestructiveConfirmation box{QStringLiteral("RoleDeleteConfirmation"), deletionTitle(role), deletionTitle(role),
                                      QStringLiteral("角色会从列表中移除。已有对话和当时的角色设定会保留。"),
                                      QStringLiteral("删除"), QString()};
    box.open(this, [this, role] {
        if (m_actions.remove)
            m_actions.remove(role);
    });
}

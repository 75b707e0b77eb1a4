#include "ui/desktop/PermissionCard.h"

#include "base/TextControls.h"
#include "ui/kit/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The most characters the title and a line of the detail show, "…" after them.
constexpr qsizetype kTitleLongest = 160;
constexpr qsizetype kLineLongest = 300;
// Lines of the detail shown: a model's arguments may run to a hundred thousand.
constexpr qsizetype kLinesShown = 20;

QFont sized(QFont font, int pixels, QFont::Weight weight)
{
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

}  // namespace

PermissionCard::PermissionCard(const SkinPalette& skin, std::function<void()> decline, std::function<void()> accept,
                               QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("PermissionCard"));
    setMaximumWidth(520);
    const QColor fill = skin.isClassic() ? QColor(Qt::white) : skin.surface;
    setStyleSheet(QStringLiteral("#PermissionCard { background: %1; border: 1px solid %2; border-radius: 16px; }")
                      .arg(fill.name(QColor::HexArgb), skin.line.name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    m_context = new QLabel(this);
    m_context->setFont(sized(font(), 12, QFont::Medium));
    m_context->setStyleSheet(QStringLiteral("color: %1;").arg(skin.muted.name(QColor::HexArgb)));
    column->addWidget(m_context);
    m_title = new QLabel(this);
    m_title->setFont(sized(font(), 15, QFont::DemiBold));
    m_title->setWordWrap(true);
    m_title->setTextFormat(Qt::PlainText);
    column->addWidget(m_title);
    m_detail = new QLabel(this);
    m_detail->setFont(sized(font(), 13, QFont::Normal));
    m_detail->setStyleSheet(QStringLiteral("color: %1;").arg(skin.muted.name(QColor::HexArgb)));
    m_detail->setWordWrap(true);
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_detail);
    // Wrapped texts follow the card's width; their own hint would make it wider than a narrow column.
    for (QLabel* wrapped : {m_title, m_detail}) {
        wrapped->setMinimumWidth(1);
        wrapped->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 3, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    auto capsule = [&](bool primary) {
        auto* button = new QPushButton(this);
        button->setFont(sized(font(), 13, QFont::Medium));
        button->setMinimumHeight(30);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            primary ? QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 15px; "
                                     "padding: 0 13px; }")
                          .arg(skin.text.name(QColor::HexArgb))
                    : QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; "
                                     "border-radius: 15px; padding: 0 13px; }")
                          .arg(skin.text.name(QColor::HexArgb), fill.name(QColor::HexArgb),
                               skin.line.name(QColor::HexArgb)));
        row->addWidget(button);
        return button;
    };
    m_decline = capsule(false);
    m_accept = capsule(true);
    column->addLayout(row);
    connect(m_decline, &QPushButton::clicked, this, [decline = std::move(decline)] {
        if (decline)
            decline();
    });
    connect(m_accept, &QPushButton::clicked, this, [accept = std::move(accept)] {
        if (accept)
            accept();
    });
}

void PermissionCard::setText(const Text& text)
{
    m_text = text;
    m_context->setText(text.context);
    // What a tool names may not pass for more lines of the card, nor turn
    // the order of what follows it.
    const QString title = text::escapedLayoutControls(text.title);
    m_title->setText(text::longWordsBreakable(text::shortened(title, kTitleLongest)));
    m_title->setToolTip(title.size() > kTitleLongest ? plaintext::toolTip(title) : QString());
    // A long line (a page's title, a link) is cut and given break chances, and
    // a long detail (a model's arguments) after its first lines, so the card
    // stays a few lines tall with its buttons in sight; the whole is in the tooltip.
    const QString detail = text::escapedLayoutControls(text.detail, true);
    QStringList lines = detail.split(u'\n');
    bool cut = false;
    if (lines.size() > kLinesShown) {
        lines.resize(kLinesShown);
        lines.last() = QStringLiteral("…");
        cut = true;
    }
    for (QString& line : lines) {
        const QString shown = text::shortened(line, kLineLongest);
        cut = cut || shown.size() < line.size();
        line = text::longWordsBreakable(shown);
    }
    m_detail->setText(lines.join(u'\n'));
    m_detail->setToolTip(cut ? plaintext::toolTip(detail) : QString());
    m_decline->setText(text.declineLabel);
    m_accept->setText(text.acceptLabel);
}

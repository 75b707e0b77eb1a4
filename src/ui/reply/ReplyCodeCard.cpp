#include "ui/reply/ReplyCodeCard.h"

#include "ui/reply/CodeHtml.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

QString ReplyCodeCard::lookupName(const QString& key)
{
    static const QHash<QString, QString> names{
        {"html", "HTML"}, {"css", "CSS"}, {"js", "JavaScript"}, {"javascript", "JavaScript"},
        {"ts", "TypeScript"}, {"typescript", "TypeScript"}, {"json", "JSON"}, {"svg", "SVG"}, {"jsx", "JSX"},
        {"tsx", "TSX"}, {"rs", "Rust"}, {"go", "Go"}, {"xml", "XML"}, {"sql", "SQL"}, {"py", "Python"},
        {"python", "Python"}, {"swift", "Swift"}, {"sh", "Shell"}, {"bash", "Bash"}, {"csharp", "C#"},
        {"cpp", "C++"}, {"md", "Markdown"}};
    return names.value(key);
}

QString ReplyCodeCard::displayName(const QString& language)
{
    const QString listed = lookupName(language.toLower());
    if (!listed.isEmpty())
        return listed;
    return language.isEmpty() ? QStringLiteral("代码") : language;
}

ReplyCodeCard::ReplyCodeCard(QString language, QString source, bool expanded, const ReplyAppearance& look,
                             QWidget* parent)
    : QFrame(parent), m_language(std::move(language)), m_source(std::move(source)), m_expanded(expanded),
      m_look(look), m_copy([this] { refresh(); })
{
    setObjectName(QStringLiteral("ReplyCodeCard"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("ReplyCodeHeader"));
    header->setFixedHeight(34);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 0, 14, 0);
    m_toggle = new QToolButton(header);
    m_toggle->setObjectName(QStringLiteral("ReplyCodePreviewButton"));
    m_toggle->setAutoRaise(true);
    m_toggle->setCursor(Qt::PointingHandCursor);
    m_copyButton = new QToolButton(header);
    m_copyButton->setAutoRaise(true);
    m_copyButton->setToolTip(QStringLiteral("复制此代码块"));
    m_copyButton->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_toggle);
    row->addStretch(1);
    row->addWidget(m_copyButton);
    column->addWidget(header);
    m_divider = new QFrame(this);
    m_divider->setFixedHeight(1);
    column->addWidget(m_divider);
    m_area = new QScrollArea(this);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setWidgetResizable(true);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_code = new QLabel;
    m_code->setTextFormat(Qt::RichText);
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_code->setContentsMargins(14, 12, 14, 12);
    m_code->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_area->setWidget(m_code);
    m_area->viewport()->setAutoFillBackground(false);
    m_code->setAutoFillBackground(false);
    column->addWidget(m_area);

    const QColor line = warm() ? m_look.skin.line : SkinPalette::withAlpha(m_look.primary(), 0.09);
    const QColor fill = warm() ? QColor(Qt::white) : SkinPalette::withAlpha(m_look.primary(), 0.035);
    setStyleSheet(QStringLiteral("#ReplyCodeCard{background:%1;border:1px solid %2;border-radius:12px;}"
                                 "#ReplyCodeHeader{background:%3;border-top-left-radius:11px;border-top-right-radius:11px;}"
                                 "QToolButton{border:none;font-size:12px;color:%4;background:transparent;}")
                      .arg(fill.name(QColor::HexArgb), line.name(QColor::HexArgb),
                           warm() ? m_look.skin.panel.name() : QStringLiteral("transparent"),
                           m_look.secondary().name()));
    m_divider->setStyleSheet(QStringLiteral("background:%1;").arg(line.name(QColor::HexArgb)));
    connect(m_toggle, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    connect(m_copyButton, &QToolButton::clicked, this, [this] { m_copy.copy(m_source); });
    refresh();
}

void ReplyCodeCard::setSource(const QString& source)
{
    if (source == m_source)
        return;
    m_source = source;
    refresh();
}

void ReplyCodeCard::setExpanded(bool expanded)
{
    m_expanded = expanded;
    refresh();
}

void ReplyCodeCard::refresh()
{
    m_toggle->setText(QStringLiteral("</>  ") + displayName(m_language) + QStringLiteral("  ")
                      + (m_expanded ? QStringLiteral("收起代码") : QStringLiteral("查看代码")));
    QFont bold = m_toggle->font();
    bold.setPixelSize(12);
    bold.setWeight(QFont::DemiBold);
    m_toggle->setFont(bold);
    m_copyButton->setText(m_copy.copied() ? QStringLiteral("✓ 已复制") : QStringLiteral("❐ 复制代码"));
    m_copyButton->setEnabled(!m_source.isEmpty());
    m_divider->setVisible(m_expanded);
    m_area->setVisible(m_expanded);
    if (m_expanded && m_shownSource != m_source) {
        // Coloured only while shown; the highlighter's cache answers repeats.
        const auto doc = CodeSyntaxHighlighter::document(m_source, m_language);
        m_code->setText(QStringLiteral("<pre style=\"font-family:'DejaVu Sans Mono',monospace;font-size:13px;"
                                       "line-height:130%;color:%1;margin:0;\">%2</pre>")
                            .arg(m_look.primary().name(), CodeHtml::spans(doc->text(), doc->tokens(), m_look)));
        m_shownSource = m_source;
        m_area->setFixedHeight(m_code->sizeHint().height() + (m_code->sizeHint().width() > width() ? 12 : 0));
    }
}

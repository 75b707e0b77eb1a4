#include "ui/reply/ReplyCodeCard.h"

#include "ui/reply/CodeSyntaxHighlighter.h"
#include "ui/reply/ReplyCodeArea.h"
#include "ui/kit/ButtonText.h"

#include <QCache>
#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

namespace {

constexpr int kHeader = 34;
constexpr int kRadius = 12;
// The rows of the chrome's picture: the top down past the header's line and
// the corners, the bottom's corners, and the straight rows repeated between.
constexpr int kChromeTop = 2 + kHeader + kRadius;
constexpr int kChromeBottom = kRadius + 1;
constexpr int kChromeMiddle = 16;

// Drawn pictures shared by the cards, up to about 24 MB.
QCache<QString, QPixmap>& pictures()
{
    static QCache<QString, QPixmap> cache(24 * 1024);
    // Pixmaps go before the application that made them.
    static const bool cleared = [] {
        qAddPostRoutine([] { pictures().clear(); });
        return true;
    }();
    Q_UNUSED(cleared);
    return cache;
}

void keep(const QString& key, const QPixmap& picture)
{
    const qint64 kilobytes = qint64(picture.width()) * picture.height() * 4 / 1024;
    pictures().insert(key, new QPixmap(picture), qMax<qint64>(1, kilobytes));
}

QToolButton* headerButton(QWidget* parent, bool semibold, const QColor& color)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QFont font = button->font();
    font.setPixelSize(12);
    font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    button->setFont(font);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, color);
    button->setPalette(palette);
    return button;
}

// What a header button's size hint depends on.
struct ButtonLook {
    QString text;
    QFont font;
    const QStyle* style = nullptr;

    bool operator==(const ButtonLook&) const = default;
};

size_t qHash(const ButtonLook& look, size_t seed = 0)
{
    return qHashMulti(seed, look.text, look.font, quintptr(look.style));
}

// A header button's size hint, shared by the cards: measuring the label is
// most of what making a card costs, and a long reply makes dozens of them.
QSize headerButtonSize(const QToolButton* button)
{
    static QHash<ButtonLook, QSize> sizes;
    ButtonLook look{button->text(), button->font(), button->style()};
    if (const auto found = sizes.constFind(look); found != sizes.cend())
        return *found;
    if (sizes.size() >= 256)
        sizes.clear();
    const QSize size = button->sizeHint();
    sizes.insert(std::move(look), size);
    return size;
}

}  // namespace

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
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_toggle = headerButton(this, true, m_look.secondary());
    m_toggle->setObjectName(QStringLiteral("ReplyCodePreviewButton"));
    m_copyButton = headerButton(this, false, m_look.secondary());
    m_copyButton->setToolTip(QStringLiteral("复制此代码块"));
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

void ReplyCodeCard::setLanguage(const QString& language)
{
    if (language == m_language)
        return;
    m_language = language;
    m_shownSource.clear();
    refresh();
}

void ReplyCodeCard::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    refresh();
}

int ReplyCodeCard::heightFor(const QString& source, bool expanded)
{
    return 2 + kHeader + (expanded ? 1 + ReplyCodeArea::heightForLines(CodeSyntaxHighlighter::lineCount(source)) : 0);
}

int ReplyCodeCard::heightForWidth(int) const
{
    return 2 + kHeader + (m_expanded && m_area ? 1 + m_area->contentHeight() : 0);
}

QSize ReplyCodeCard::sizeHint() const
{
    return QSize(m_area && m_expanded ? m_area->contentWidth() + 2 : 320, heightForWidth(0));
}

QSize ReplyCodeCard::minimumSizeHint() const
{
    return QSize(0, heightForWidth(0));
}

void ReplyCodeCard::refresh()
{
    m_toggle->setText(QStringLiteral("</>  ") + buttontext::literal(displayName(m_language)) + QStringLiteral("  ")
                      + (m_expanded ? QStringLiteral("收起代码") : QStringLiteral("查看代码")));
    m_copyButton->setText(m_copy.copied() ? QStringLiteral("✓ 已复制") : QStringLiteral("❐ 复制代码"));
    m_copyButton->setEnabled(!m_source.isEmpty());
    if (m_expanded && !m_area) {
        m_area = new ReplyCodeArea(m_look, this);
        m_area->show();
    }
    if (m_area) {
        m_area->setVisible(m_expanded);
        // Coloured only while shown; the highlighter's cache answers repeats.
        if (m_expanded && m_shownSource != m_source) {
            m_area->setSource(m_source, m_language);
            m_shownSource = m_source;
        } else if (m_expanded && m_area->lineCount() == 0) {
            m_area->setSource(m_source, m_language);
        }
    }
    place();
    // The chrome shows the fold state only; the buttons and the code area
    // repaint themselves, so new source in a folded card paints nothing.
    if (m_chromeExpanded != m_expanded || m_chrome.isNull())
        update();
    if (heightForWidth(0) != m_height) {
        m_height = heightForWidth(0);
        updateGeometry();
        emit heightChanged();
    }
}

void ReplyCodeCard::resizeEvent(QResizeEvent*)
{
    place();
}

void ReplyCodeCard::place()
{
    const QSize toggle = headerButtonSize(m_toggle);
    m_toggle->setGeometry(14, 1 + (kHeader - toggle.height()) / 2, qMin(toggle.width(), qMax(0, width() - 120)),
                          toggle.height());
    const QSize copy = headerButtonSize(m_copyButton);
    m_copyButton->setGeometry(width() - 14 - copy.width(), 1 + (kHeader - copy.height()) / 2, copy.width(),
                              copy.height());
    if (m_area && m_expanded)
        m_area->setGeometry(1, 2 + kHeader, qMax(0, width() - 2), m_area->contentHeight());
}

void ReplyCodeCard::paintEvent(QPaintEvent* event)
{
    // The rounded chrome is costly to fill and stroke; it is drawn once per
    // size, state and colours, shared by the cards (the folded ones of a
    // streaming reply are all alike), and repaints copy it. A tall card's
    // picture is that of a short one: its top and bottom are the card's, and
    // the straight rows between are repeated down the card, so a long code
    // block costs no picture of its height.
    const qreal ratio = devicePixelRatioF();
    const QSize pictured(width(), chromePictureHeight(height()));
    if (m_chrome.size() != (QSizeF(pictured) * ratio).toSize() || m_chrome.devicePixelRatio() != ratio
        || m_chromeExpanded != m_expanded) {
        const QString key = QStringLiteral("chrome|") + QString::number(pictured.width()) + u'x'
                            + QString::number(pictured.height()) + u'@' + QString::number(ratio) + u'|'
                            + QString::number(int(m_expanded)) + u'|' + QString::number(int(warm())) + u'|'
                            + QString::number(m_look.primary().rgba(), 16) + u'|'
                            + QString::number(m_look.skin.line.rgba(), 16) + u'|'
                            + QString::number(m_look.skin.panel.rgba(), 16);
        if (const QPixmap* found = pictures().object(key)) {
            m_chrome = *found;
        } else {
            m_chrome = QPixmap((QSizeF(pictured) * ratio).toSize());
            m_chrome.setDevicePixelRatio(ratio);
            m_chrome.fill(Qt::transparent);
            QPainter cache(&m_chrome);
            paintChrome(cache, pictured);
            cache.end();
            keep(key, m_chrome);
        }
        m_chromeExpanded = m_expanded;
    }
    QPainter painter(this);
    if (pictured.height() == height()) {
        painter.drawPixmap(0, 0, m_chrome);
        return;
    }
    const int bottom = height() - kChromeBottom;
    const QRect seen = event->rect();
    auto part = [&](int top, int rows, int from) {
        const QRect target = QRect(0, top, width(), rows).intersected(seen);
        if (target.isEmpty())
            return;
        const QRectF source(0, from + target.top() - top, width(), target.height());
        painter.drawPixmap(QRectF(target), m_chrome, QRectF(source.topLeft() * ratio, source.size() * ratio));
    };
    part(0, kChromeTop, 0);
    part(bottom, kChromeBottom, pictured.height() - kChromeBottom);
    // The straight rows, each alike.
    const QRect middle = QRect(0, kChromeTop, width(), bottom - kChromeTop).intersected(seen);
    for (int y = middle.top(); y <= middle.bottom(); y += kChromeMiddle)
        part(y, qMin(kChromeMiddle, middle.bottom() + 1 - y), kChromeTop);
}

int ReplyCodeCard::chromePictureHeight(int height)
{
    return height > kChromeTop + 4 * kChromeMiddle + kChromeBottom ? kChromeTop + kChromeMiddle + kChromeBottom : height;
}

void ReplyCodeCard::paintChrome(QPainter& painter, QSize size) const
{
    const int width = size.width();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor line = warm() ? m_look.skin.line : SkinPalette::withAlpha(m_look.primary(), 0.09);
    const QColor fill = warm() ? QColor(Qt::white) : SkinPalette::withAlpha(m_look.primary(), 0.035);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(), size).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    painter.fillPath(shape, fill);
    if (warm()) {
        painter.save();
        painter.setClipPath(shape);
        painter.fillRect(QRect(0, 0, width, 1 + kHeader), m_look.skin.panel);
        painter.restore();
    }
    if (m_expanded)
        painter.fillRect(QRect(1, 1 + kHeader, width - 2, 1), line);
    painter.setPen(QPen(line, 1));
    painter.drawPath(shape);
}

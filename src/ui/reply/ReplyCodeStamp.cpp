#include "ui/reply/ReplyCodeStamp.h"

#include "ui/reply/ReplyCodeCard.h"

#include <QPainter>

ReplyCodeStamp::ReplyCodeStamp(ReplyAppearance look, QWidget* view) : m_look(std::move(look)), m_view(view) {}

ReplyCodeStamp::~ReplyCodeStamp()
{
    delete m_card;
}

void ReplyCodeStamp::paint(QPainter& painter, const QPoint& at, int width, const QString& language,
                           const QString& source)
{
    const QSize size(width, ReplyCodeCard::heightFor(source, false));
    const qreal ratio = m_view->devicePixelRatioF();
    if (size != m_picturesSize || ratio != m_picturesRatio) {
        m_pictures.clear();
        m_picturesSize = size;
        m_picturesRatio = ratio;
    }
    // The header shows the language's name and whether there is code to copy.
    const QString key = (source.isEmpty() ? u'0' : u'1') + language;
    auto found = m_pictures.constFind(key);
    if (found == m_pictures.cend()) {
        if (!m_card) {
            // A child of the view, so that it takes the view's style and
            // fonts; never shown, so that nothing else sees it.
            m_card = new ReplyCodeCard(language, source, false, m_look, m_view);
            m_card->setObjectName(QStringLiteral("ReplyCodeStamp"));
            m_card->hide();
        }
        m_card->setLanguage(language);
        m_card->setSource(source);
        m_card->setGeometry(0, 0, size.width(), size.height());
        QPixmap picture((QSizeF(size) * ratio).toSize());
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        m_card->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        if (m_pictures.size() >= 16)
            m_pictures.clear();
        found = m_pictures.insert(key, picture);
    }
    painter.drawPixmap(at, *found);
}

#pragma once

#include "ui/reply/CopyFeedback.h"
#include "ui/reply/ReplyAppearance.h"

#include <QFrame>
#include <QPixmap>

class QToolButton;
class ReplyCodeArea;

// A fenced code block of a reply: language header, show/hide toggle, copy
// button and the coloured source (built and coloured only once shown).
// The card draws its own chrome; its height is known without a layout.
class ReplyCodeCard : public QFrame {
    Q_OBJECT

public:
    ReplyCodeCard(QString language, QString source, bool expanded, const ReplyAppearance& look,
                  QWidget* parent = nullptr);

    // "Python" for py/PY, the tag itself when unlisted, "代码" when empty.
    static QString displayName(const QString& language);
    static QString lookupName(const QString& lowerCaseKey);

    void setSource(const QString& source);
    void setLanguage(const QString& language);
    const QString& language() const { return m_language; }
    const QString& source() const { return m_source; }
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    bool copied() const { return m_copy.copied(); }
    QToolButton* toggleButton() const { return m_toggle; }
    QToolButton* copyButton() const { return m_copyButton; }
    // The chrome's picture as last drawn (a short card's for a tall one).
    const QPixmap& chromePicture() const { return m_chrome; }
    // The code area, made when the card is first expanded.
    ReplyCodeArea* codeArea() const { return m_area; }

    // The height of a card of this source, without making one.
    static int heightFor(const QString& source, bool expanded);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The card's height changed (toggled, or new source while shown).
    void heightChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void place();
    void paintChrome(QPainter& painter, QSize size) const;
    // The height of the chrome's picture for a card of this height.
    static int chromePictureHeight(int height);
    bool warm() const { return m_look.skin.isClassic() && !m_look.dark; }

    QString m_language;
    QString m_source;
    bool m_expanded;
    ReplyAppearance m_look;
    CopyFeedback m_copy;
    QToolButton* m_toggle;
    QToolButton* m_copyButton;
    ReplyCodeArea* m_area = nullptr;
    QString m_shownSource;
    int m_height = 0;  // as last announced
    QPixmap m_chrome;
    bool m_chromeExpanded = false;
};

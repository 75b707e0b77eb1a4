#pragma once

#include "ui/reply/CopyFeedback.h"
#include "ui/reply/ReplyAppearance.h"

#include <QFrame>

class QLabel;
class QScrollArea;
class QToolButton;

// A fenced code block of a reply: language header, show/hide toggle, copy
// button and the coloured source (coloured only while shown).
class ReplyCodeCard : public QFrame {
    Q_OBJECT

public:
    ReplyCodeCard(QString language, QString source, bool expanded, const ReplyAppearance& look,
                  QWidget* parent = nullptr);

    // "Python" for py/PY, the tag itself when unlisted, "代码" when empty.
    static QString displayName(const QString& language);
    static QString lookupName(const QString& lowerCaseKey);

    void setSource(const QString& source);
    const QString& language() const { return m_language; }
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    bool copied() const { return m_copy.copied(); }
    QToolButton* toggleButton() const { return m_toggle; }
    QToolButton* copyButton() const { return m_copyButton; }

private:
    void refresh();
    bool warm() const { return m_look.skin.isClassic() && !m_look.dark; }

    QString m_language;
    QString m_source;
    bool m_expanded;
    ReplyAppearance m_look;
    CopyFeedback m_copy;
    QToolButton* m_toggle;
    QToolButton* m_copyButton;
    QFrame* m_divider;
    QScrollArea* m_area;
    QLabel* m_code;
    QString m_shownSource;
};

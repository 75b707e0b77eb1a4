#pragma once

#include "ui/reply/ReplyAppearance.h"
#include "ui/reply/ReplyElicitationParser.h"

#include <QWidget>
#include <functional>

class QBoxLayout;
class QPushButton;

// The follow-up prompts of a reply as chips (the first four). A chip hands
// its query to select, except a query that starts with "/": a command is
// never sent unseen, so such a chip only fills the composer's draft.
class ReplySuggestions : public QWidget {
    Q_OBJECT

public:
    using Action = std::function<void(const QString& query)>;

    ReplySuggestions(const ParsedReplyElicitations& parsed, Action select, Action fillDraft,
                     const ReplyAppearance& look, QWidget* parent = nullptr);

    // Whether choosing this query may send it (false for "/" commands).
    static bool maySend(const QString& query);
    QList<QPushButton*> chips() const { return m_chips; }
    void choose(const QString& query);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Action m_select;
    Action m_fillDraft;
    QList<QPushButton*> m_chips;
    QBoxLayout* m_pills;
};

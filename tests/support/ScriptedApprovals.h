#pragma once

#include "base/Errors.h"
#include "tools/ToolApprovals.h"
#include "tools/ToolHost.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace testsupport {

// One approval card as the user saw it.
struct ApprovalCard {
    QString action;
    QString target;
    QString icon;
    bool explicitChoice = false;
};

// The user, scripted: every card is kept and takes the next answer: "yes",
// "no" (declined), "always" (this card and every later one approved) or
// "steer" (steer runs, then the turn is redirected). A card with no answer
// left is approved when approveUnplanned is set and fails the run otherwise.
class ScriptedApprovals : public ToolApprovals {
public:
    QStringList answers;
    QList<ApprovalCard> cards;
    bool approveUnplanned = false;
    // Checked as the card opens, as the real cards do.
    ToolHost* host = nullptr;
    std::function<void()> onCard;  // runs while the card is open
    std::function<void()> steer;   // delivers the steering message of "steer"

    QStringList actions() const
    {
        QStringList list;
        for (const ApprovalCard& card : cards)
            list.append(card.action);
        return list;
    }
    QStringList targets() const
    {
        QStringList list;
        for (const ApprovalCard& card : cards)
            list.append(card.target);
        return list;
    }

    QCoro::Task<> allow(RunContext context, QString action, QString target, QString icon, bool explicitChoice, bool) override
    {
        if (host)
            host->checkActionBoundary(context);
        cards.append({action, target, icon, explicitChoice});
        if (onCard)
            onCard();
        if (m_always)
            co_return;
        if (answers.isEmpty()) {
            if (approveUnplanned)
                co_return;
            throw std::runtime_error("unexpected approval card: " + action.toStdString());
        }
        const QString answer = answers.takeFirst();
        if (answer == u"always")
            m_always = true;
        else if (answer == u"no")
            throw ApprovalDeclined(action);
        else if (answer == u"steer") {
            if (steer)
                steer();
            throw TurnRedirected();
        }
        co_return;
    }

private:
    bool m_always = false;
};

}  // namespace testsupport

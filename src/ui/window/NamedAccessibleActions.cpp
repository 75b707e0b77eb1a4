/*
 * Adds named actions to what a widget offers assistive technologies. add() stores them in a holder
 * child of the widget, and a factory installed on first use gives widgets with a holder an
 * interface that lists these actions after the standard ones and runs them by name.
 */
#include "ui/window/NamedAccessibleActions.h"

#include <QAccessibleWidget>
#include <QList>
#include <QObject>
#include <QWidget>
#include <utility>

namespace {

// Holds a widget's actions as its direct child.
class ActionHolder : public QObject {
public:
    using QObject::QObject;
    // Kept in the order added. A name added twice is listed twice, but doAction() runs the first.
    QList<std::pair<QString, std::function<void()>>> actions;
};

// ActionHolder has no Q_OBJECT, so only a dynamic_cast can tell it from other children.
ActionHolder* holderOf(QObject* object)
{
    for (QObject* child : object->children())
        if (auto* holder = dynamic_cast<ActionHolder*>(child))
            return holder;
    return nullptr;
}

class WithNamedActions : public QAccessibleWidget {
public:
    explicit WithNamedActions(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (const ActionHolder* holder = holderOf(widget()))
            for (const auto& [name, run] : holder->actions)
                names.append(name);
        return names;
    }
    void doAction(const QString& name) override
    {
        if (ActionHolder* holder = holderOf(widget()))
            for (const auto& [actionName, run] : holder->actions)
                if (actionName == name) {
                    // Copied because the action may delete the widget, and the holder with it,
                    // while it runs.
                    const std::function<void()> action = run;
                    action();
                    return;
                }
        QAccessibleWidget::doAction(name);
    }
};

// Returning null leaves other objects to Qt's remaining factories.
QAccessibleInterface* withNamedActions(const QString&, QObject* object)
{
    if (object && object->isWidgetType() && holderOf(object))
        return new WithNamedActions(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

namespace NamedAccessibleActions {

// Qt keeps an interface once it is made, so the first add() belongs before anything queries the
// widget.
void add(QWidget* widget, const QString& name, std::function<void()> run)
{
    static const bool installed = (QAccessible::installFactory(withNamedActions), true);
    Q_UNUSED(installed);
    ActionHolder* holder = holderOf(widget);
    if (!holder)
        holder = new ActionHolder(widget);
    holder->actions.append({name, std::move(run)});
}

}  // namespace NamedAccessibleActions

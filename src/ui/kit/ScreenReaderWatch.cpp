/*
 * Passes the toolkit's accessibility activation changes on as a Qt signal: the observer installed
 * by the shared object emits runningChanged, while running asks the toolkit directly.
 */
#include "ui/kit/ScreenReaderWatch.h"

#include <QAccessible>

namespace {

class Observer : public QAccessible::ActivationObserver {
public:
    explicit Observer(ScreenReaderWatch& watch) : m_watch(watch) {}
    void accessibilityActiveChanged(bool active) override { emit m_watch.runningChanged(active); }

private:
    ScreenReaderWatch& m_watch;
};

}  // namespace

ScreenReaderWatch& ScreenReaderWatch::shared()
{
    // Made on the first call and never deleted, so the reference the observer holds stays valid.
    static ScreenReaderWatch* watch = new ScreenReaderWatch;
    return *watch;
}

bool ScreenReaderWatch::running()
{
    return QAccessible::isActive();
}

ScreenReaderWatch::ScreenReaderWatch()
{
    // Lives as long as the program: the toolkit keeps the observer's address.
    QAccessible::installActivationObserver(new Observer(*this));
}

ScreenReaderWatch::~ScreenReaderWatch() = default;

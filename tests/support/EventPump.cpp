/*
 * Runs the calling thread's events in slices of up to 10 ms, testing the condition before each
 * slice.
 */
#include "support/EventPump.h"

#include <QCoreApplication>
#include <QElapsedTimer>

bool pumpUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

/*
 * Records visits like a browser's back and forward list and finds the next usable one; target()
 * only reports a position and leaves index unchanged.
 */
#include "ui/navigation/DesktopNavigationHistory.h"

void DesktopNavigationHistory::record(const DesktopDestination& destination)
{
    if (index >= 0 && index < visits.size() && visits.at(index) == destination)
        return;
    // With A, B, C and index 1, recording D leaves A, B, D.
    if (index < visits.size())
        visits = visits.mid(0, index + 1);
    visits.append(destination);
    if (visits.size() > limit)
        visits.removeFirst();
    index = visits.size() - 1;
}

std::optional<qsizetype> DesktopNavigationHistory::target(
    int step, const std::function<bool(const DesktopDestination&)>& exists) const
{
    if ((step != 1 && step != -1) || index < 0 || index >= visits.size())
        return std::nullopt;
    const DesktopDestination& current = visits.at(index);
    // In A, B, A with B gone, stepping back from the last A finds nothing.
    for (qsizetype k = index + step; k >= 0 && k < visits.size(); k += step)
        if (!(visits.at(k) == current) && exists(visits.at(k)))
            return k;
    return std::nullopt;
}

#pragma once

// What the benches that time rounds one after the other print beside their figures.
#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <vector>

namespace benchrounds {

// The middle of the rounds' times.
inline double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

// The machine's load averages as /proc/loadavg gives them.
inline QByteArray load()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("?");
}

}  // namespace benchrounds

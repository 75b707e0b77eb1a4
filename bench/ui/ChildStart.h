#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// What the start-up benches share that start programs in fresh processes and
// read the figures the programs print.
namespace childstart {

// The figure after tag on its line of a child's output; 0 when it has none.
inline double figureOf(const QByteArray& out, const char* tag)
{
    const qsizetype at = out.indexOf(tag);
    if (at < 0)
        return 0;
    const qsizetype from = at + qsizetype(std::strlen(tag));
    return out.mid(from, out.indexOf('\n', from) - from).trimmed().toDouble();
}

struct ChildStart {
    double paintMs = 0;
    double residentMB = 0;
    bool reported = false;  // both its paint and its memory
};

// A fresh process of program with arguments, from its start to the line
// "painted"; then its idle resident memory in MB, from its line "residentKB".
inline ChildStart start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(program, arguments);
    QByteArray out;
    while (!out.contains("painted") && child.waitForReadyRead(60000))
        out += child.readAllStandardOutput();
    ChildStart start;
    start.paintMs = double(clock.nsecsElapsed()) / 1e6;
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished(5000);
    }
    out += child.readAllStandardOutput();
    start.reported = out.contains("painted") && out.contains("residentKB ");
    start.residentMB = figureOf(out, "residentKB ") / 1024.0;
    return start;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The machine's load over the last minute, as the counter loadAverage.
inline void countLoadAverage(benchmark::State& state)
{
    double load[1] = {};
    if (getloadavg(load, 1) == 1)
        state.counters["loadAverage"] = load[0];
}

}  // namespace childstart

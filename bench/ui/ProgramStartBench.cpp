// The whole program from process start to its first painted window, as a user
// starts it (bin/Tamsel from its own main, over an empty home of its own),
// beside a bare widgets window started just before it in each round. Arg 0:
// 1 sets SSL_CERT_FILE and SSL_CERT_DIR to the system's bundle and folder (as
// corporate, container and Nix setups name theirs), 0 leaves both unset. Arg
// 1: 1 gives both programs a session bus of the bench's own, 0 none. The
// program sees its first paint through a toolkit plugin of the bench's
// (probe/FirstPaintProbe), which also reports its idle memory two seconds
// later. TAMSEL_BENCH_PROGRAM_BEFORE names another build of the program to
// start in the same rounds (the code before a change), reported as beforeMs.
// The bench holds a connection to the display, as a desktop's clients do.
#include "ChildSessionBus.h"
#include "ChildStart.h"
#include "DisplayHold.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using childstart::ChildStart;

// An empty home of the program's own: every XDG folder inside it.
QProcessEnvironment homeIn(const QString& folder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* sub : {".config", ".local/share", ".cache", "runtime", "Documents"})
        QDir().mkpath(folder + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(folder + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("HOME"), folder);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), folder + QStringLiteral("/Documents"));
    return environment;
}

void BM_ProgramStartVsBareWindow(benchmark::State& state)
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QString bare = dir + QStringLiteral("/tamsel_bare_window_probe");
    const QString program = QDir::cleanPath(dir + QStringLiteral("/../bin/Tamsel"));
    const QString before = qEnvironmentVariable("TAMSEL_BENCH_PROGRAM_BEFORE");
    if (!QFile::exists(bare) || !QFile::exists(program) || !QFile::exists(dir + QStringLiteral("/probe/generic"))) {
        state.SkipWithError("the program, the bare window or the paint probe is missing beside the bench");
        return;
    }
    QTemporaryDir home;
    QProcessEnvironment environment = ChildSessionBus::childEnvironment(homeIn(home.path()));
    environment.remove(QStringLiteral("SSL_CERT_FILE"));
    environment.remove(QStringLiteral("SSL_CERT_DIR"));
    if (state.range(0) != 0) {
        const QString file = qEnvironmentVariable("TAMSEL_BENCH_CERT_FILE", QStringLiteral("/etc/ssl/certs/ca-certificates.crt"));
        const QString folder = qEnvironmentVariable("TAMSEL_BENCH_CERT_DIR", QStringLiteral("/etc/ssl/certs"));
        if (!QFile::exists(file) || !QDir(folder).exists()) {
            state.SkipWithError("the system's certificate bundle or folder is missing");
            return;
        }
        environment.insert(QStringLiteral("SSL_CERT_FILE"), file);
        environment.insert(QStringLiteral("SSL_CERT_DIR"), folder);
    }
    std::optional<ChildSessionBus> bus;
    if (state.range(1) != 0 && !ChildSessionBus::startInto(bus, environment)) {
        state.SkipWithError("no session bus could be started (dbus-daemon)");
        return;
    }
    QProcessEnvironment probed = environment;
    probed.insert(QStringLiteral("QT_PLUGIN_PATH"), dir + QStringLiteral("/probe"));
    probed.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("tamselfirstpaint"));
    state.SetLabel((environment.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("default"))
                    + (state.range(0) ? QStringLiteral("/certVariables") : QStringLiteral("/noCertVariables"))
                    + (bus ? QStringLiteral("/sessionBus") : QStringLiteral("/noBus")))
                       .toStdString());
    // The first start in the fresh home makes its files; the rounds start over them.
    if (!childstart::start(program, {}, probed).reported) {
        state.SkipWithError("the program reported no paint (is the probe loaded?)");
        return;
    }
    std::vector<double> bareMs, appMs, beforeMs;
    double bareMB = 0, appMB = 0, beforeMB = 0;
    for (auto _ : state) {
        const ChildStart floor = childstart::start(bare, {}, environment);
        const ChildStart app = childstart::start(program, {}, probed);
        if (!floor.reported || !app.reported) {
            state.SkipWithError("a started program reported no paint or memory");
            return;
        }
        bareMs.push_back(floor.paintMs);
        appMs.push_back(app.paintMs);
        bareMB += floor.residentMB;
        appMB += app.residentMB;
        if (!before.isEmpty()) {
            const ChildStart old = childstart::start(before, {}, probed);
            beforeMs.push_back(old.paintMs);
            beforeMB += old.residentMB;
        }
    }
    const double runs = double(state.iterations());
    state.counters["bareMs"] = childstart::median(bareMs);
    state.counters["programMs"] = childstart::median(appMs);
    state.counters["programVsBare"] = childstart::median(appMs) / childstart::median(bareMs);
    state.counters["worstProgramMs"] = *std::max_element(appMs.begin(), appMs.end());
    // The goal holds in every round: each round's program beside the bare window started just before it.
    double worst = 0;
    for (size_t i = 0; i < appMs.size(); ++i)
        worst = std::max(worst, appMs[i] / bareMs[i]);
    state.counters["worstProgramVsBare"] = worst;
    state.counters["bareResidentMB"] = bareMB / runs;
    state.counters["programResidentMB"] = appMB / runs;
    if (!beforeMs.empty()) {
        state.counters["beforeMs"] = childstart::median(beforeMs);
        state.counters["beforeVsBare"] = childstart::median(beforeMs) / childstart::median(bareMs);
        state.counters["beforeResidentMB"] = beforeMB / runs;
        double worstBefore = 0;
        for (size_t i = 0; i < beforeMs.size(); ++i)
            worstBefore = std::max(worstBefore, beforeMs[i] / bareMs[i]);
        state.counters["worstBeforeVsBare"] = worstBefore;
    }
    childstart::countLoadAverage(state);
}
// The program's start under a session bus whose daemon is stopped (it takes
// the connections and never answers them) beside its start under one that
// answers, started one after the other in every round.
void BM_ProgramStartUnderSilentBus(benchmark::State& state)
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QString program = QDir::cleanPath(dir + QStringLiteral("/../bin/Tamsel"));
    if (!QFile::exists(program) || !QFile::exists(dir + QStringLiteral("/probe/generic"))) {
        state.SkipWithError("the program or the paint probe is missing beside the bench");
        return;
    }
    QTemporaryDir home;
    QProcessEnvironment environment = ChildSessionBus::childEnvironment(homeIn(home.path()));
    environment.remove(QStringLiteral("SSL_CERT_FILE"));
    environment.remove(QStringLiteral("SSL_CERT_DIR"));
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), dir + QStringLiteral("/probe"));
    environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("tamselfirstpaint"));
    QProcessEnvironment silentEnvironment = environment;
    std::optional<ChildSessionBus> answering, silent;
    if (!ChildSessionBus::startInto(answering, environment) || !ChildSessionBus::startInto(silent, silentEnvironment)
        || !silent->stop()) {
        state.SkipWithError("no session bus could be started or stopped (dbus-daemon)");
        return;
    }
    if (!childstart::start(program, {}, environment).reported) {
        state.SkipWithError("the program reported no paint (is the probe loaded?)");
        return;
    }
    std::vector<double> answeringMs, silentMs, extraMs;
    for (auto _ : state) {
        const ChildStart usual = childstart::start(program, {}, environment);
        const ChildStart held = childstart::start(program, {}, silentEnvironment);
        if (!usual.reported || !held.reported) {
            state.SkipWithError("a started program reported no paint or memory");
            return;
        }
        answeringMs.push_back(usual.paintMs);
        silentMs.push_back(held.paintMs);
        extraMs.push_back(held.paintMs - usual.paintMs);
    }
    state.counters["answeringBusMs"] = childstart::median(answeringMs);
    state.counters["silentBusMs"] = childstart::median(silentMs);
    state.counters["silentExtraMs"] = childstart::median(extraMs);
    state.counters["worstSilentExtraMs"] = *std::max_element(extraMs.begin(), extraMs.end());
    childstart::countLoadAverage(state);
}
BENCHMARK(BM_ProgramStartUnderSilentBus)->Unit(benchmark::kMillisecond)->Iterations(7);

BENCHMARK(BM_ProgramStartVsBareWindow)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const DisplayHold display;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

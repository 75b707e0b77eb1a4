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
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

double figureOf(const QByteArray& out, const QByteArray& name)
{
    const qsizetype at = out.indexOf(name);
    if (at < 0)
        return 0;
    return out.mid(at + name.size()).split('\n').first().trimmed().toDouble();
}

struct ChildStart {
    double paintMs = 0;
    double residentMB = 0;
    bool reported = false;
};

// A fresh process from its start to the line "painted", then its idle memory as reported.
ChildStart startChild(const QString& program, const QProcessEnvironment& environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(program, {});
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

class SessionBus {
public:
    SessionBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000))
            return;
        QByteArray out;
        while (!out.contains('\n') && m_daemon.waitForReadyRead(5000))
            out += m_daemon.readAllStandardOutput();
        m_address = QString::fromUtf8(out.trimmed());
    }
    ~SessionBus()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(5000);
        }
    }
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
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
    QProcessEnvironment environment = homeIn(home.path());
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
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
    std::optional<SessionBus> bus;
    if (state.range(1) != 0) {
        bus.emplace();
        if (bus->address().isEmpty()) {
            state.SkipWithError("no session bus could be started (dbus-daemon)");
            return;
        }
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
    }
    QProcessEnvironment probed = environment;
    probed.insert(QStringLiteral("QT_PLUGIN_PATH"), dir + QStringLiteral("/probe"));
    probed.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("tamselfirstpaint"));
    state.SetLabel((environment.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("default"))
                    + (state.range(0) ? QStringLiteral("/certVariables") : QStringLiteral("/noCertVariables"))
                    + (bus ? QStringLiteral("/sessionBus") : QStringLiteral("/noBus")))
                       .toStdString());
    // The first start in the fresh home makes its files; the rounds start over them.
    if (!startChild(program, probed).reported) {
        state.SkipWithError("the program reported no paint (is the probe loaded?)");
        return;
    }
    std::vector<double> bareMs, appMs, beforeMs;
    double bareMB = 0, appMB = 0, beforeMB = 0;
    for (auto _ : state) {
        const ChildStart floor = startChild(bare, environment);
        const ChildStart app = startChild(program, probed);
        if (!floor.reported || !app.reported) {
            state.SkipWithError("a started program reported no paint or memory");
            return;
        }
        bareMs.push_back(floor.paintMs);
        appMs.push_back(app.paintMs);
        bareMB += floor.residentMB;
        appMB += app.residentMB;
        if (!before.isEmpty()) {
            const ChildStart old = startChild(before, probed);
            beforeMs.push_back(old.paintMs);
            beforeMB += old.residentMB;
        }
    }
    const double runs = double(state.iterations());
    state.counters["bareMs"] = median(bareMs);
    state.counters["programMs"] = median(appMs);
    state.counters["programVsBare"] = median(appMs) / median(bareMs);
    state.counters["worstProgramMs"] = *std::max_element(appMs.begin(), appMs.end());
    state.counters["bareResidentMB"] = bareMB / runs;
    state.counters["programResidentMB"] = appMB / runs;
    if (!beforeMs.empty()) {
        state.counters["beforeMs"] = median(beforeMs);
        state.counters["beforeVsBare"] = median(beforeMs) / median(bareMs);
        state.counters["beforeResidentMB"] = beforeMB / runs;
    }
    double load[1] = {};
    if (getloadavg(load, 1) == 1)
        state.counters["loadAverage"] = load[0];
}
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

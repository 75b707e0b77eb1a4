// What the configuration read before a card-less run's apply costs when the
// user's ~/.gitconfig includes two files outside the working folder (and
// outside what the confined listing is shown, so the include walk has git
// read each of them, confined, on its own), beside the same read and the same
// run where ~/.gitconfig includes nothing. Two homes and two projects alike,
// HOME switched between them, so each keeps its own listing as one user's
// would. Measured round by round, one after the other: a card-less `pwd` as a
// model's run_command runs it (the whole call: the confinement prepared, the
// run, the read and the apply), the read alone with what was read kept (the
// usual case, a run after another), and the read afresh (every kept listing
// and include reading dropped, as at the first run after a start).
#include "ToolCallPath.h"
#include "shared/BenchRepository.h"
#include "shared/BenchRounds.h"

#include "base/Async.h"
#include "confined/ConfinedCommand.h"
#include "projects/git/GitListingCache.h"
#include "projects/git/IncludedConfiguration.h"
#include "projects/git/RepositoryGuards.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// One home and its project: with includes, ~/.gitconfig names two files in a folder beside both.
struct Setup {
    QString home;
    QString project;
};

struct Places {
    QTemporaryDir root{QDir::currentPath() + QStringLiteral("/include-walk-bench-XXXXXX")};
    Setup with;
    Setup without;

    Places()
    {
        const QString base = QDir(root.path()).canonicalPath();
        with = {base + QStringLiteral("/home-with"), base + QStringLiteral("/project-with")};
        without = {base + QStringLiteral("/home-without"), base + QStringLiteral("/project-without")};
        const QString team = base + QStringLiteral("/shared/team.gitconfig");
        const QString tools = base + QStringLiteral("/shared/tools.gitconfig");
        benchrepository::write(team, "[core]\n\thooksPath = " + QFile::encodeName(with.project) + "/team-hooks\n");
        benchrepository::write(tools, "[alias]\n\tst = status\n[pull]\n\trebase = true\n");
        benchrepository::write(with.home + QStringLiteral("/.gitconfig"), "[user]\n\tname = Bench\n\temail = bench@example.invalid\n[include]\n\tpath = " +
                                                                  QFile::encodeName(team) + "\n\tpath = " + QFile::encodeName(tools) + "\n");
        benchrepository::write(without.home + QStringLiteral("/.gitconfig"), "[user]\n\tname = Bench\n\temail = bench@example.invalid\n");
        for (const Setup& setup : {with, without}) {
            for (int i = 0; i < 100; ++i)
                benchrepository::write(setup.project + QStringLiteral("/src/file%1.txt").arg(i), "line\n");
            benchrepository::git(setup.project, {QStringLiteral("init"), QStringLiteral("-q")});
        }
        // What was written just now is not kept by the listing: let it settle.
        QThread::msleep(1200);
    }
};

Places& places()
{
    static Places made;
    return made;
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void use(const Setup& setup)
{
    qputenv("HOME", QFile::encodeName(setup.home));
}

QList<landingrule::Guard> readGuards(const Setup& setup)
{
    use(setup);
    return async::runBlocking(repositoryguards::read(setup.project, {}));
}

double readOnce(const Setup& setup, bool kept)
{
    if (!kept) {
        gitlisting::clear();
        includedconfiguration::clear();
    }
    const auto start = std::chrono::steady_clock::now();
    readGuards(setup);
    return seconds(start);
}

ToolCallPath& path()
{
    static ToolCallPath calls;
    return calls;
}

double toolCallOnce(const Setup& setup)
{
    use(setup);
    const ToolCallPath::Outcome outcome = path().run(setup.project, QStringLiteral("pwd"), Access::scoped);
    if (!outcome.report.startsWith(QStringLiteral("退出码 0\n"))) {
        std::fprintf(stderr, "confined run failed: %s\n", qPrintable(outcome.report));
        std::exit(1);
    }
    return outcome.seconds;
}

// The walk read the included files: the hooks path one of them names is guarded, and only there.
void checkTheWalkReads()
{
    const auto guards = [](const Setup& setup) {
        QStringList paths;
        for (const landingrule::Guard& guard : readGuards(setup))
            paths.append(QString::fromUtf8(guard.path) + QStringLiteral(" (") + guard.reason + u')');
        return paths;
    };
    const QStringList with = guards(places().with);
    const QStringList without = guards(places().without);
    const auto names = [](const QStringList& paths) {
        return std::any_of(paths.begin(), paths.end(), [](const QString& p) { return p.startsWith(QStringLiteral("team-hooks ")); });
    };
    if (!names(with) || names(without)) {
        std::fprintf(stderr, "the include walk did not read the included files: with [%s], without [%s]\n", qPrintable(with.join(u' ')),
                     qPrintable(without.join(u' ')));
        std::exit(1);
    }
}

// Args: includes (1) or none (0); what was read kept (1) or dropped before each read (0).
void BM_ConfigurationRead(benchmark::State& state)
{
    if (!async::runBlocking(confinedcommand::available())) {
        state.SkipWithError("bubblewrap cannot create user namespaces here");
        return;
    }
    const Setup& setup = state.range(0) ? places().with : places().without;
    readOnce(setup, true);
    for (auto _ : state)
        state.SetIterationTime(readOnce(setup, state.range(1) != 0));
}

BENCHMARK(BM_ConfigurationRead)->ArgsProduct({{0, 1}, {0, 1}})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

using benchrounds::load;
using benchrounds::median;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray home = qgetenv("HOME");
    if (!async::runBlocking(confinedcommand::available())) {
        std::fprintf(stderr, "bubblewrap cannot create user namespaces here\n");
        return 0;
    }
    checkTheWalkReads();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const int rounds = qEnvironmentVariableIntValue("TAMSEL_BENCH_ROUNDS") > 0 ? qEnvironmentVariableIntValue("TAMSEL_BENCH_ROUNDS") : 9;
    std::printf("\n%d rounds, load %s; ~/.gitconfig including two files outside the folder beside including none:\n", rounds,
                load().constData());
    const Places& p = places();
    // The caches of both made alike before the rounds.
    toolCallOnce(p.with);
    toolCallOnce(p.without);
    std::vector<double> callWith, callWithout, keptWith, keptWithout, freshWith, freshWithout;
    for (int round = 0; round < rounds; ++round) {
        // Each round in the other order, so that neither always goes first.
        const bool first = round % 2 == 0;
        for (const bool includes : {first, !first}) {
            const Setup& setup = includes ? p.with : p.without;
            (includes ? callWith : callWithout).push_back(toolCallOnce(setup));
            (includes ? keptWith : keptWithout).push_back(readOnce(setup, true));
        }
        for (const bool includes : {first, !first})
            (includes ? freshWith : freshWithout).push_back(readOnce(includes ? p.with : p.without, false));
        // The next round's kept reads find the listings again.
        readOnce(p.with, true);
        readOnce(p.without, true);
    }
    const auto line = [](const char* what, const std::vector<double>& with, const std::vector<double>& without) {
        const double w = median(with);
        const double n = median(without);
        std::printf("%s: %.1f ms with the includes, %.1f ms without (%+.1f ms, %.2fx)\n", what, w * 1000, n * 1000, (w - n) * 1000, w / n);
    };
    line("a card-less pwd, the whole call", callWith, callWithout);
    line("the apply's configuration read, what was read kept", keptWith, keptWithout);
    line("the apply's configuration read afresh (listing and include readings dropped)", freshWith, freshWithout);
    std::printf("load at the end %s\n", load().constData());
    qputenv("HOME", home);
    return 0;
}

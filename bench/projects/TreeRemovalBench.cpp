// Removing a layer's tree as the app removes it (fd-relative, links never
// followed) beside `rm -rf` of the same tree, its floor, one after the other
// round by round. 20,000 files each: the layer's shape (200 folders of 100
// files), one flat folder, and a chain of 2,000 folders 10 files each; on
// tmpfs (the walk alone) and in the current folder (on disk).
#include "confined/TreeRemoval.h"
#include "projects/process/DirectoryHandle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The numbers are the benchmark arguments: state.range(0) is cast straight to Shape, so they must
// match the {0, 1, 2} of the registrations.
enum class Shape { layer = 0, flat = 1, chain = 2 };

const char* shapeName(Shape shape)
{
    switch (shape) {
    case Shape::layer:
        return "200 folders of 100 files";
    case Shape::flat:
        return "one folder of 20,000 files";
    case Shape::chain:
        return "a chain of 2,000 folders, 10 files each";
    }
    return "";
}

// Writes two bytes, so removing the file frees data as well as a name. O_EXCL refuses a file that
// is already there, so root has to be fresh for each tree.
void touch(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        if (::write(fd, "x\n", 2) != 2)
            std::fprintf(stderr, "cannot write %s\n", path.constData());
        ::close(fd);
    }
}

// The tree of shape as root/tree.
void make(const QString& root, Shape shape)
{
    const QByteArray tree = QFile::encodeName(root) + "/tree";
    ::mkdir(tree.constData(), 0755);
    switch (shape) {
    case Shape::layer:
        for (int f = 0; f < 200; ++f) {
            const QByteArray folder = tree + "/m" + QByteArray::number(f);
            ::mkdir(folder.constData(), 0755);
            for (int i = 0; i < 100; ++i)
                touch(folder + "/file" + QByteArray::number(i) + ".py");
        }
        break;
    case Shape::flat:
        for (int i = 0; i < 20000; ++i)
            touch(tree + "/file" + QByteArray::number(i));
        break;
    case Shape::chain: {
        // Made relative to each folder: the chain is deeper than a path may be long.
        int fd = ::open(tree.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Each round fills the folder behind fd, makes a child "d" in it and steps down, so at
        // most two folder descriptors are open at a time however deep the chain gets. The last "d"
        // made stays empty: 2,000 rounds of 10 files already give the 20,000. A failed open leaves
        // fd at -1 and ends the loop.
        for (int d = 0; d < 2000 && fd >= 0; ++d) {
            for (int i = 0; i < 10; ++i) {
                const int file = ::openat(fd, ("f" + QByteArray::number(i)).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (file >= 0)
                    ::close(file);
            }
            ::mkdirat(fd, "d", 0755);
            const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            // fd now owns the child's descriptor, the parent's being closed already; the one left
            // after the last round is closed below the loop.
            fd = next;
        }
        if (fd >= 0)
            ::close(fd);
        break;
    }
    }
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Where the trees are made: tmpfs or the current folder.
QString place(bool disk)
{
    // QTemporaryDir replaces the XXXXXX with random letters, so trees of different rounds never
    // share a folder.
    return (disk ? QDir::currentPath() : QStringLiteral("/dev/shm")) + QStringLiteral("/removal-bench-XXXXXX");
}

// Only the removal is timed: the tree is made and its parent opened before the clock starts. The
// parent folder itself stays, and dir deletes it on return, after the time has been taken.
double appOnce(Shape shape, bool disk)
{
    QTemporaryDir dir(place(disk));
    make(dir.path(), shape);
    const DirectoryHandle parent(::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto start = std::chrono::steady_clock::now();
    // A removal that fails ends the program, so the time of a half-removed tree never enters the
    // figures.
    if (!treeremoval::remove(parent.fd(), "tree")) {
        std::fprintf(stderr, "the tree was not removed\n");
        std::exit(1);
    }
    return seconds(start);
}

// The same steps as appOnce with rm in place of the app's removal. The time includes starting the
// rm process, which weighs more the faster the tree goes.
double rmOnce(Shape shape, bool disk)
{
    QTemporaryDir dir(place(disk));
    make(dir.path(), shape);
    const auto start = std::chrono::steady_clock::now();
    // execute() gives rm's exit code, or a negative number if rm could not start or crashed, so
    // the one test against 0 covers all of these.
    if (QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), dir.filePath(QStringLiteral("tree"))}) != 0) {
        std::fprintf(stderr, "rm -rf failed\n");
        std::exit(1);
    }
    return seconds(start);
}

// Args: the shape, whether on disk.
void BM_LayerTreeRemoval(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(appOnce(Shape(state.range(0)), state.range(1) != 0));
}

void BM_RmRfFloor(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(rmOnce(Shape(state.range(0)), state.range(1) != 0));
}

// Three shapes times two places make six cases of three iterations each. Manual time reports what
// appOnce returns, which leaves out the making of the tree.
BENCHMARK(BM_LayerTreeRemoval)->ArgsProduct({{0, 1, 2}, {0, 1}})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RmRfFloor)->ArgsProduct({{0, 1, 2}, {0, 1}})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Takes a copy, so sorting leaves the caller's order alone. Five times give the third smallest; an
// even count gives the upper of the middle two, so four also give the third. times must not be
// empty, or at() throws.
double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // An unset, zero, negative or non-numeric value falls back to 5, so there is at least one
    // round and median has something to read.
    const int rounds = qEnvironmentVariableIntValue("TAMSEL_BENCH_ROUNDS") > 0 ? qEnvironmentVariableIntValue("TAMSEL_BENCH_ROUNDS") : 5;
    std::printf("\n20,000 files, %d rounds, the app's removal beside rm -rf:\n", rounds);
    for (const bool disk : {false, true}) {
        for (const Shape shape : {Shape::layer, Shape::flat, Shape::chain}) {
            std::vector<double> removal;
            std::vector<double> floor;
            // The two removals take turns within a round, so a slow drift of the machine falls on
            // both and mostly cancels in the ratio.
            for (int round = 0; round < rounds; ++round) {
                removal.push_back(appOnce(shape, disk));
                floor.push_back(rmOnce(shape, disk));
            }
            const double r = median(removal);
            const double f = median(floor);
            std::printf("%s, %s: removal %.1f ms, rm -rf (floor) %.1f ms, ratio %.2f\n", shapeName(shape), disk ? "on disk" : "on tmpfs",
                        r * 1000, f * 1000, r / f);
            // Shows each result as soon as it is there, even when the output goes to a pipe or
            // file and would be held in a buffer.
            std::fflush(stdout);
        }
    }
    return 0;
}

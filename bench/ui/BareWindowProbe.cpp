// The floor of the start-up bench: a bare widgets window of the app's opening
// size, linked to nothing but the toolkit. Prints "painted" at its first paint
// and its time since main, then its idle resident memory and its phases (the
// toolkit made, the window built, painted), and ends.
#include "PaintWatcher.h"
#include "ProcessStatus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    QApplication app(argc, argv);
    const double toolkit = double(sinceMain.nsecsElapsed()) / 1e6;
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("开始新的对话")));
    PaintWatcher watcher;
    window.installEventFilter(&watcher);
    window.resize(1220, 800);
    const double built = double(sinceMain.nsecsElapsed()) / 1e6;
    window.show();
    while (!watcher.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double painted = double(sinceMain.nsecsElapsed()) / 1e6;
    std::fputs("painted\n", stdout);
    std::fflush(stdout);
    // Ends at the first paint, for a profiler of the start alone.
    if (qEnvironmentVariableIsSet("TAMSEL_BENCH_CHILD_EXIT_AT_PAINT")) {
        std::printf("phases %.2f %.2f %.2f %.2f\n", toolkit, built, built, painted);
        std::fflush(stdout);
        std::_Exit(0);
    }
    QTimer::singleShot(2000, &app, &QCoreApplication::quit);
    app.exec();
    std::printf("residentKB %ld\n", processStatusKB());
    std::printf("phases %.2f %.2f %.2f %.2f\n", toolkit, built, built, painted);
    std::fflush(stdout);
    return 0;
}

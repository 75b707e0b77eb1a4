#pragma once

#include "platform/UserDefaults.h"
#include "ui/app/TamselApp.h"
#include "ui/kit/WebGraphics.h"

#include <QApplication>
#include <benchmark/benchmark.h>

// What the ui benches that time the windowed app share: its options over a
// bench's own defaults and history, and a main that sets up the toolkit as the
// app's main does before running the benchmarks.
namespace uibench {

// The windowed app's options over defaults and the history at historyPath, no update check.
inline TamselApp::Options appOptions(UserDefaults& defaults, const QString& historyPath)
{
    TamselApp::Options options;
    options.defaults = &defaults;
    options.historyOverride = historyPath;
    options.checkUpdates = false;
    return options;
}

// Runs the benchmarks the command line names under an application set up as
// the app's (offscreen unless a platform is named).
inline int run(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    webgraphics::deferSharedContext();
    QApplication app(argc, argv);
    TamselApp::preferLightScheme();
    TamselApp::applyAppFont();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace uibench

#include "app/LaunchMode.h"
#include "app/ProgramEnd.h"
#include "base/Async.h"
#include "mcp/MCPConnectionReport.h"
#include "platform/AppPaths.h"
#include "platform/FontConfigAhead.h"
#include "platform/FreedMemory.h"
#include "platform/QuitSignals.h"
#include "platform/SessionBus.h"
#include "platform/TrustedRoots.h"
#include "platform/UserDefaults.h"
#include "smoke/LiveStudioSmoke.h"
#include "store/HistoryPreload.h"
#include "store/WorkspaceFolders.h"
#include "ui/app/TamselApp.h"
#include "ui/kit/StartIcons.h"
#include "ui/kit/WebGraphics.h"
#include "ui/library/MediaViewModule.h"

#include <QApplication>
#include <QScopeGuard>
#include <memory>
#include <cstdlib>
#include <QCoreApplication>
#include <QLocale>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

void printLine(const QString& text)
{
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QStringList arguments(int argc, char** argv)
{
    QStringList list;
    for (int i = 1; i < argc; ++i)
        list.append(QString::fromLocal8Bit(argv[i]));
    return list;
}

std::optional<QString> fuzzyPromptVariable()
{
    if (!qEnvironmentVariableIsSet("TAMSEL_FUZZY_PROMPT"))
        return std::nullopt;
    return qEnvironmentVariable("TAMSEL_FUZZY_PROMPT");
}

int runReport(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    trustedroots::install();
    QTextStream out(stdout);
    // The report always ends the program with status 0, also when it fails.
    MCPConnectionReport::runCheck(out);
    out.flush();
    return 0;
}

// The web engine's sandbox cannot start as root.
void allowWebEngineAsRoot()
{
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void nameApplication()
{
    QApplication::setApplicationName(QStringLiteral("Tamsel"));
    QApplication::setApplicationVersion(QStringLiteral(TAMSEL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(TAMSEL_APP_ID));  // the installed entry's name
}

// The toolkit sees only the program path: no argument changes how a window opens.
struct ToolkitArguments {
    int argc;
    char* argv[2];
    ToolkitArguments(int realArgc, char** realArgv)
        : argc(realArgc > 0 ? 1 : 0), argv{realArgc > 0 ? realArgv[0] : nullptr, nullptr}
    {
    }
};

// What must hold before the application object exists.
void prepareToolkit()
{
    allowWebEngineAsRoot();
    // The in-app browser's web views share the window's graphics context,
    // made when the first of them is.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    webgraphics::deferSharedContext();
}

// The app's name, colour scheme, font and toolkit translations.
void dressApplication()
{
    nameApplication();
    TamselApp::preferLightScheme();
    TamselApp::applyAppFont();
    TamselApp::installToolkitTranslations(QLocale::system());
}

// The smoke run as the one task of the event loop; its verdict ends the process.
QCoro::Task<> smokeRun(QString outputFolder, std::optional<QString> prompt, int* status)
{
    const bool passed = co_await LiveStudioSmoke::run(std::move(outputFolder), std::move(prompt));
    *status = passed ? 0 : 1;
    QCoreApplication::exit(*status);
}

int runSmoke(int argc, char** argv, const LaunchMode& mode)
{
    prepareToolkit();
    ToolkitArguments toolkit(argc, argv);
    QApplication app(toolkit.argc, toolkit.argv);
    trustedroots::install();
    dressApplication();
    // A run refused before its window still lets the font database's fill end
    // before the application object goes.
    const auto fontSettled = qScopeGuard([] { TamselApp::confirmAppFont(); });
    int status = -1;
    const std::optional<QString> prompt =
        mode.kind == LaunchMode::Kind::smokeFuzzy ? mode.prompt.value_or(LaunchMode::builtInFuzzyPrompt)
                                                  : std::optional<QString>();
    async::launch(smokeRun(mode.outputFolder, prompt, &status));
    // A run that ended before the event loop started (a refused folder) has its status already.
    if (status < 0)
        app.exec();
    return status < 0 ? 1 : status;
}

int runWindow(int argc, char** argv)
{
    // The environment is set while this is the only thread: a variable added
    // later may move the table that the readers below walk.
    allowWebEngineAsRoot();
    // What the toolkit and the window first allocate is made ready meanwhile.
    freedmemory::faultHeapAhead(std::size_t(4) << 20);
    // The session bus is asked for a first answer before anything else: the
    // window's building waits for it, within a bound.
    sessionbus::probeAhead();
    // The fonts' configuration and the history are read while the toolkit
    // starts and the window is built.
    fontconfigahead::start();
    historypreload::start(WorkspaceFolders::resolve(apppaths::appData(), apppaths::documents(), std::nullopt, std::nullopt).historyFile);
    // SSL_CERT_FILE and SSL_CERT_DIR likewise, on a pool thread, so a send at
    // the first moment finds them read or nearly (a TLS connection waits for
    // them); without either nothing is read.
    trustedroots::readAhead();
    prepareToolkit();
    ToolkitArguments toolkit(argc, argv);
    QApplication app(toolkit.argc, toolkit.argv);
    // The icons the last start's first frame drew, drawn again on a pool
    // thread while the window is built.
    StartIcons::process().start(StartIcons::processListFile());
    trustedroots::load();
    sessionbus::settle();
    dressApplication();
    const auto fontSettled = qScopeGuard([] { TamselApp::confirmAppFont(); });
    TamselApp::Options options;
    options.version = QStringLiteral(TAMSEL_VERSION);
    auto scene = std::make_unique<TamselApp>(options);
    async::launch(scene->start());
    // From here SIGTERM, SIGINT and SIGHUP quit as the menu command does. One
    // that comes while the window is built ends the program at once: nothing
    // is changed yet that the quit would save.
    QuitSignals quitSignals;
    const int code = app.exec();
    // The app's end saves what must be saved before anything below may cut a thread short.
    scene.reset();
    programend::settleOrExit(code);
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    mediaviewmodule::chooseBackend();
    std::signal(SIGPIPE, SIG_IGN);
    freedmemory::settleThresholds();
    const LaunchMode mode = LaunchMode::parse(arguments(argc, argv), fuzzyPromptVariable());
    switch (mode.kind) {
    case LaunchMode::Kind::checkMcp:
        return runReport(argc, argv);
    case LaunchMode::Kind::usageError:
        printLine(mode.usage);
        return 1;
    case LaunchMode::Kind::smokeStudio:
    case LaunchMode::Kind::smokeFuzzy:
        return runSmoke(argc, argv, mode);
    case LaunchMode::Kind::window:
        break;
    }
    return runWindow(argc, argv);
}

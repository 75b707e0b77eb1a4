#include "app/LaunchMode.h"
#include "mcp/MCPConnectionReport.h"
#include "base/Async.h"
#include "platform/QuitSignals.h"
#include "platform/UserDefaults.h"
#include "ui/inspector/PreviewPage.h"
#include "ui/window/TamselApp.h"

#include <QApplication>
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
    QTextStream out(stdout);
    // The report always ends the program with status 0, also when it fails.
    MCPConnectionReport::runCheck(out);
    out.flush();
    return 0;
}

int runWindow(int argc, char** argv)
{
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The toolkit sees only the program path: no argument changes how the window opens.
    int toolkitArgc = argc > 0 ? 1 : 0;
    char* toolkitArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    // The in-app browser's web views share the window's graphics context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The inspector's preview scheme exists before the application object.
    PreviewPage::registerScheme();
    QApplication app(toolkitArgc, toolkitArgv);
    // SIGTERM, SIGINT and SIGHUP quit as the menu command does.
    QuitSignals quitSignals;
    QApplication::setApplicationName(QStringLiteral("Tamsel"));
    QApplication::setApplicationVersion(QStringLiteral(TAMSEL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("tamsel"));
    TamselApp::preferLightScheme();
    TamselApp::applyAppFont();
    TamselApp::installToolkitTranslations(QLocale::system());
    TamselApp::Options options;
    options.version = QStringLiteral(TAMSEL_VERSION);
    TamselApp scene(options);
    async::launch(scene.start());
    return app.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    const LaunchMode mode = LaunchMode::parse(arguments(argc, argv), fuzzyPromptVariable());
    switch (mode.kind) {
    case LaunchMode::Kind::checkMcp:
        return runReport(argc, argv);
    case LaunchMode::Kind::usageError:
        printLine(mode.usage);
        return 1;
    case LaunchMode::Kind::smokeStudio:
    case LaunchMode::Kind::smokeFuzzy:
        // The live smoke run arrives with its own issue; until then the run cannot pass.
        printLine(QStringLiteral("冒烟测试尚未就绪。"));
        return 1;
    case LaunchMode::Kind::window:
        break;
    }
    return runWindow(argc, argv);
}

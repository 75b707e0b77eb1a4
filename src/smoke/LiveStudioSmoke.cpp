/*
 * Runs the live smoke test from start to finish: it claims the output folder, installs the smoke
 * settings, builds the scene and shows its window. Control then goes either to the free prompt or
 * to the studio scenarios followed by the settings center, and both fill the same Report. Errors
 * from these steps are caught in one place and turned into a message in the report. On every path
 * the scene is closed before the settings are restored.
 */
#include "smoke/LiveStudioSmoke.h"

#include "provider/Connections.h"
#include "provider/ModelSelection.h"
#include "smoke/SettingsCenterCapture.h"
#include "smoke/SmokeFailure.h"
#include "smoke/SmokeFuzzyRun.h"
#include "smoke/SmokeOutputFolder.h"
#include "smoke/SmokeReport.h"
#include "smoke/SmokeScene.h"
#include "smoke/SmokeSettings.h"
#include "smoke/StudioScenarios.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"

#include <QDir>
#include <QJsonArray>
#include <QWidget>
#include <cstdio>
#include <stdexcept>

namespace LiveStudioSmoke {

namespace {

const QString initFailureText = QStringLiteral("实测初始化或截图失败。");
const QString noWindowText = QStringLiteral("桌面窗口创建失败。");
const QString noKeyText = QStringLiteral("无法读取当前连接的 API 密钥。");
const QString stillRunningText = QStringLiteral("上一轮尚未停止，无法继续实测。");

void printLine(const QString& text)
{
    // The newline is part of the same write, and the flush makes the line visible at once even
    // when stdout is a pipe or a file.
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

// Placeholder values for a free-prompt run. If setup fails before the prompt is started, the
// report still has these fields, and its status still reads as not started.
QJsonObject fuzzyStart()
{
    return {{QStringLiteral("totalMs"), 0},
            {QStringLiteral("rounds"), 0},
            {QStringLiteral("ops"), QJsonArray()},
            {QStringLiteral("reply"), QString()},
            {QStringLiteral("status"), QStringLiteral("未开始")}};
}

// The studio run's connection, key and four scenarios; the settings center
// follows whatever their verdicts. Returns whether every scenario passed.
QCoro::Task<bool> runStudio(SmokeScene& scene, Report& report, std::unique_ptr<QWidget>& settingsWindow)
{
    Workspace& workspace = scene.workspace();
    const std::optional<ModelChoice> choice = workspace.models().choice();
    if (!choice)
        throw Failure(noChoiceText);
    QString key;
    // A failed key lookup is treated like an empty key, so both end in the same message below.
    // That check waits until the connection and model are recorded, which lets the report show
    // which ones were in use.
    try {
        key = co_await workspace.connections().keyForRequest(choice->connection);
    } catch (...) {
        key.clear();
    }
    report.apiKey = key;
    report.values.insert(QStringLiteral("connection"), report.clean(choice->connection.name));
    report.values.insert(QStringLiteral("model"), report.clean(choice->model));
    if (key.isEmpty())
        throw Failure(noKeyText);

    // The context only borrows: it points into the report and the scene, which the caller keeps
    // alive until this coroutine has finished.
    ScenarioContext context{workspace};
    context.outputDirectory = report.outputDirectory;
    context.host = scene.host();
    context.desktop = scene.desktop();
    context.clean = [&report](const QString& text) { return report.clean(text); };
    context.report = &report.values;
    context.turns = &scene.turns();
    QJsonObject scenarios;
    bool allPassed = true;
    for (const StudioScenario& scenario : studioScenarios()) {
        co_await runScenario(context, scenario.name, scenario.body, scenarios, allPassed);
        // A scenario that leaves its turn running would mix that turn with the next scenario's, so
        // the whole run stops here, and the settings center is not opened either.
        if (workspace.sessions().shown().isActive())
            throw Failure(stillRunningText);
    }
    co_await openSettingsCenter(context, settingsWindow);
    co_return allPassed;
}

}  // namespace

QCoro::Task<bool> run(QString outputDirectory, std::optional<QString> fuzzyPrompt)
{
    Report report;
    report.outputDirectory = standardised(outputDirectory);
    const bool fuzzy = fuzzyPrompt.has_value();
    if (fuzzy)
        report.values = fuzzyStart();
    // Declared first so that it outlives the scene, which reads the settings to its end.
    SmokeSettings settings;
    std::unique_ptr<SmokeScene> scene;
    // Declared after the scene and so destroyed before it, because the settings view is built on
    // pointers into the scene's workspace.
    std::unique_ptr<QWidget> settingsWindow;
    // A coroutine cannot co_await inside a catch block, so the exception is kept here and the
    // cleanup happens after the try.
    std::exception_ptr failure;
    bool allPassed = false;
    try {
        claimOutputFolder(report.outputDirectory);
        // Set only after the claim has returned, so a folder that could not be claimed never
        // counts as accepted.
        report.accepted = true;
        // Has to come before the scene is built, since the scene reads these settings.
        settings.install();
        if (!QDir().mkpath(QDir(report.outputDirectory).filePath(QStringLiteral("projects"))))
            throw std::runtime_error("the projects folder cannot be created");
        scene = std::make_unique<SmokeScene>(report.outputDirectory);
        co_await scene->prepare(fuzzy);
        scene->showWindow();
        if (!scene->host())
            throw Failure(noWindowText);
        if (fuzzy)
            co_await runFuzzy(*scene, report, *fuzzyPrompt);
        else
            allPassed = co_await runStudio(*scene, report, settingsWindow);
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        // The failure may have come at any step, so each window is closed only if it got as far as
        // existing.
        if (settingsWindow)
            settingsWindow->close();
        if (scene && scene->hasWindow())
            co_await scene->close();
        settings.restore();
        report.passed = false;
        // Only a Failure carries a sentence meant for showing; any other exception is reported
        // with this general text.
        QString message = initFailureText;
        try {
            std::rethrow_exception(failure);
        } catch (const Failure& error) {
            message = error.message;
        } catch (...) {
        }
        report.values.insert(QStringLiteral("error"), message);
        printLine(message);
        co_return report.save();
    }
    // runFuzzy has already set the verdict. Here the report is written before the window closes,
    // while the studio run writes it last.
    if (fuzzy) {
        const bool saved = report.save();
        co_await scene->close();
        settings.restore();
        co_return saved;
    }
    report.passed = allPassed;
    if (settingsWindow)
        settingsWindow->close();
    co_await scene->close();
    settings.restore();
    co_return report.save();
}

}  // namespace LiveStudioSmoke

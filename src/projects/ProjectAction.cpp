/*
 * Turns a tool call from the model into child processes in a project folder. fromRawValue() maps
 * the tool name to an action, commands() picks the command lines from marker files, and perform()
 * decides on confinement and approval before running those lines one after another. The git
 * actions share one fixed subcommand table, used both for the text shown to the user and for the
 * run itself. Names, titles and schemas derive from the same enum, so a new action has to be added
 * to each switch and to allActions().
 */
#include "projects/ProjectAction.h"

#include "base/Errors.h"
#include "confined/ConfinedCommand.h"
#include "platform/GitCommand.h"
#include "projects/PythonTestDiscovery.h"
#include "projects/git/ProjectGit.h"
#include "projects/git/RepositoryLayout.h"
#include "projects/process/ProjectCommandFailure.h"
#include "projects/process/ProjectProcess.h"

#include <QFileInfo>
#include <QJsonObject>

namespace projectaction {

namespace {

// env looks the tool up on PATH, so npm, cargo, go and python3 need no fixed location here.
const QString env = QStringLiteral("/usr/bin/env");

// Tests the name directly inside folder, with no search in parent folders. A directory of that
// name counts too, and a link counts when its target exists.
bool present(const QString& folder, const char* marker)
{
    return QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(marker));
}

// nullopt marks an action that is not a git one, and runLine() picks its route by that. The "."
// after "--" limits the output to the folder the command runs in, even when the repository is
// larger.
std::optional<QStringList> gitSubcommand(ProjectAction action)
{
    if (action == ProjectAction::status)
        return QStringList{QStringLiteral("status"), QStringLiteral("--short"), QStringLiteral("--branch"), QStringLiteral("--"),
                           QStringLiteral(".")};
    if (action == ProjectAction::diff)
        return QStringList{QStringLiteral("diff"), QStringLiteral("--no-ext-diff"), QStringLiteral("--no-textconv"),
                           QStringLiteral("HEAD"), QStringLiteral("--"), QStringLiteral(".")};
    return std::nullopt;
}

QString notInRepositoryText()
{
    return QStringLiteral("该目录不在 Git 仓库中，无法提供 Git 状态或差异。可直接读取文件并运行项目测试。");
}

// One command line before it is wrapped into CommandLines; the arguments do not include the
// executable.
struct Configured {
    QString executable;
    QStringList arguments;
};

// The order of the checks is the priority when a folder carries several markers. With both
// Package.swift and Cargo.toml, a build runs "/usr/bin/swift build" and Cargo is not considered.
// nullopt means that no marker matched, and the caller decides what follows; deploy without
// package.json throws instead.
std::optional<Configured> configuredCommand(ProjectAction action, const QString& folder)
{
    switch (action) {
    case ProjectAction::status:
    case ProjectAction::diff:
        // The dereference holds because gitSubcommand() has a value for exactly these two cases.
        return Configured{gitcommand::executable(), gitcommand::arguments(*gitSubcommand(action))};
    case ProjectAction::deploy:
        if (!present(folder, "package.json"))
            throw WorkspaceError(
                QStringLiteral("没有找到 package.json。可使用项目里已保存的部署命令，或先配置部署脚本。尚未部署。"));
        return Configured{env, {QStringLiteral("npm"), QStringLiteral("run"), QStringLiteral("deploy")}};
    case ProjectAction::build:
    // Both leave the switch for the shared detection below, which differs mainly in one word.
    case ProjectAction::test:
        break;
    }
    const bool build = action == ProjectAction::build;
    const QString word = build ? QStringLiteral("build") : QStringLiteral("test");
    if (present(folder, "Package.swift"))
        return Configured{QStringLiteral("/usr/bin/swift"), {word}};
    // The lock file chooses the package manager, and npm is the fallback without one. A folder
    // with package.json and yarn.lock gives "yarn test" for a test. Every path in this block
    // returns, so Cargo.toml and go.mod are not looked at once package.json exists.
    if (present(folder, "package.json")) {
        if (present(folder, "pnpm-lock.yaml"))
            return Configured{env, build ? QStringList{QStringLiteral("pnpm"), QStringLiteral("run"), QStringLiteral("build")}
                                         : QStringList{QStringLiteral("pnpm"), QStringLiteral("test")}};
        if (present(folder, "yarn.lock"))
            return Configured{env, {QStringLiteral("yarn"), word}};
        if (present(folder, "bun.lockb") || present(folder, "bun.lock"))
            return Configured{env, build ? QStringList{QStringLiteral("bun"), QStringLiteral("run"), QStringLiteral("build")}
                                         : QStringList{QStringLiteral("bun"), QStringLiteral("test")}};
        return Configured{env, build ? QStringList{QStringLiteral("npm"), QStringLiteral("run"), QStringLiteral("build")}
                                     : QStringList{QStringLiteral("npm"), QStringLiteral("test")}};
    }
    if (present(folder, "Cargo.toml"))
        return Configured{env, {QStringLiteral("cargo"), word}};
    if (present(folder, "go.mod"))
        return Configured{env, {QStringLiteral("go"), word, QStringLiteral("./...")}};
    // Applies to tests alone. A Python folder that does not use pytest falls through to nullopt,
    // and commands() then tries the unittest discovery.
    if (!build && PythonTestDiscovery::usesPytest(folder))
        return Configured{env, {QStringLiteral("python3"), QStringLiteral("-m"), QStringLiteral("pytest")}};
    return std::nullopt;
}

QJsonObject definition(ProjectAction action)
{
    // Deploy gets its own text, which tells the model to call it on an explicit request and not to
    // read success as a healthy service.
    const QString description =
        action == ProjectAction::deploy
            ? QStringLiteral("只在用户明确要求部署时运行项目已配置的 npm run deploy。脚本成功不代表线上健康检查通过。")
            : title(action) + QStringLiteral("。使用用户选择的工作目录。构建和测试支持 Swift Package 以及带 build/test "
                                             "脚本的 npm 项目。测试也支持 Python unittest 和 pytest。");
    // An empty property list with additionalProperties false declares that the tool takes no
    // arguments.
    const QJsonObject parameters{{QStringLiteral("type"), QStringLiteral("object")},
                                 {QStringLiteral("properties"), QJsonObject{}},
                                 {QStringLiteral("additionalProperties"), false}};
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("function")},
                       {QStringLiteral("function"), QJsonObject{{QStringLiteral("name"), rawValue(action)},
                                                                {QStringLiteral("description"), description},
                                                                {QStringLiteral("parameters"), parameters}}}};
}

}  // namespace

// Made for display and approval: arguments are joined without quoting, while the run uses the
// lists themselves. The executable env with the line {"go", "test", "./..."} gives "/usr/bin/env
// go test ./...".
QString CommandLines::text() const
{
    QStringList out;
    for (const QStringList& line : lines)
        out.append((QStringList{executable} + line).join(QLatin1Char(' ')));
    return out.join(QLatin1Char('\n'));
}

const QList<ProjectAction>& allActions()
{
    static const QList<ProjectAction> all{ProjectAction::status, ProjectAction::diff, ProjectAction::build,
                                          ProjectAction::test, ProjectAction::deploy};
    return all;
}

QString rawValue(ProjectAction action)
{
    switch (action) {
    case ProjectAction::status: return QStringLiteral("git_status");
    case ProjectAction::diff: return QStringLiteral("git_diff");
    case ProjectAction::build: return QStringLiteral("build_project");
    case ProjectAction::test: return QStringLiteral("test_project");
    case ProjectAction::deploy: return QStringLiteral("deploy_project");
    }
    // Reached for a value outside the enum; the result is then a null string.
    return {};
}

// Searches through rawValue(), so the tool names are spelled in one place and both directions
// agree.
std::optional<ProjectAction> fromRawValue(const QString& name)
{
    for (ProjectAction action : allActions())
        if (rawValue(action) == name)
            return action;
    return std::nullopt;
}

QString title(ProjectAction action)
{
    switch (action) {
    case ProjectAction::status: return QStringLiteral("Git 状态");
    case ProjectAction::diff: return QStringLiteral("查看差异");
    case ProjectAction::build: return QStringLiteral("构建项目");
    case ProjectAction::test: return QStringLiteral("运行测试");
    case ProjectAction::deploy: return QStringLiteral("执行项目部署脚本");
    }
    return {};
}

const QJsonArray& definitions()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const QJsonArray list = [] {
        QJsonArray out;
        for (ProjectAction action : allActions())
            out.append(definition(action));
        return out;
    }();
    return list;
}

// Marker files come first, and unittest discovery is the fallback for tests. Discovery gives one
// line per pattern, so two patterns become two python3 runs, while every other action yields a
// single line.
CommandLines commands(ProjectAction action, const QString& folder, bool forExecution)
{
    if (const std::optional<Configured> configured = configuredCommand(action, folder))
        return CommandLines{configured->executable, {configured->arguments}};
    if (action == ProjectAction::test) {
        if (const std::optional<PythonTestDiscovery> discovery = PythonTestDiscovery::find(folder)) {
            CommandLines result{env, {}};
            for (const QString& pattern : discovery->patterns)
                result.lines.append(QStringList{QStringLiteral("python3")} + discovery->arguments(pattern, forExecution));
            return result;
        }
    }
    throw WorkspaceError(
        QStringLiteral("当前目录未识别默认构建/测试入口，请使用 run_command 执行项目自定义构建或测试命令。"));
}

// For status and diff, lines and line are not used: the subcommand is rebuilt and projectgit::run
// adds what it needs. For the others an index out of range gives an empty argument list, so
// callers must pass a valid one. The parameters are taken by value because the coroutine can
// outlive the caller's temporaries.
QCoro::Task<ProjectResult> runLine(ProjectAction action, QString folder, CommandLines lines, qsizetype line,
                                   double timeoutSeconds, bool captureTerminalTail, CancellationToken cancellation)
{
    if (const std::optional<QStringList> subcommand = gitSubcommand(action))
        co_return co_await projectgit::run(folder, {}, *subcommand, timeoutSeconds, projectgit::Output::merged, {},
                                           cancellation);
    co_return co_await ProjectProcess::run(lines.executable, lines.lines.value(line), folder, timeoutSeconds,
                                           captureTerminalTail, std::nullopt, cancellation);
}

QCoro::Task<QString> perform(ProjectAction action, QString folder, Access mode, double timeoutSeconds,
                             CommandCallback onCommand, ResultCallback onResult, ApproveCallback approve,
                             CancellationToken cancellation, confinedcommand::AppliedCallback onApplied)
{
    // Detection comes before any approval, so a folder with nothing to run throws without showing
    // a card.
    const CommandLines lines = commands(action, folder, true);
    const QString commandText = lines.text();
    const bool git = action == ProjectAction::status || action == ProjectAction::diff;
    // No repository is an answer; one laid out to lie outside the folder throws.
    if (git && !RepositoryLayout::find(folder))
        co_return notInRepositoryText();
    // What the scoped mode runs without a card runs confined; without confinement it asks.
    // The fixed git reads run in the app's own git confinement, which also shows the repository a package of
    // a larger one belongs to, read-only and limited to the folder; they need no layer.
    std::optional<confinedcommand::Confinement> confinement;
    // Stays false for deploy and in the full and ask modes. Below, that means an approval card
    // unless the mode is full.
    bool confined = false;
    if (action != ProjectAction::deploy && mode == Access::scoped) {
        if (git) {
            confined = co_await confinedcommand::available();
        } else {
            // prepare() returning nullopt is not an error at this point; the action then falls
            // back to asking and runs through runLine().
            confinement = co_await confinedcommand::prepare({folder}, cancellation);
            confined = confinement.has_value();
        }
    }
    // A scoped build with confinement runs without a card, a status in ask mode shows one, and
    // deploy shows one even in full mode. An error thrown by approve leaves here before any line
    // has started.
    if (action == ProjectAction::deploy || (mode != Access::full && !confined))
        co_await approve(title(action), folder + QLatin1Char('\n') + commandText, QStringLiteral("terminal"));

    const bool capture = action == ProjectAction::build || action == ProjectAction::test;
    if (capture && onCommand)
        onCommand(commandText);

    QStringList reports;
    for (qsizetype index = 0; index < lines.lines.size(); ++index) {
        const QStringList& line = lines.lines[index];
        // Checked before each line, so a cancel between two test runs keeps the next from
        // starting.
        cancellation.throwIfCancelled();
        ProjectResult result;
        // Each line sees the folder as the line before left it: what the scan recorded is from before that one.
        if (confined && !git && index > 0) {
            // The first line uses the confinement prepared before the loop; later ones replace it.
            confinement = co_await confinedcommand::prepare({folder}, cancellation);
            // Throws rather than asks, because no approval was given for an unconfined run and
            // earlier lines have already run.
            if (!confinement)
                throw WorkspaceError(confinedcommand::unconfinedText());
        }
        if (confined && !git) {
            result = co_await confinedcommand::run(*confinement, lines.executable, line, folder, timeoutSeconds, capture,
                                                   confinedcommand::Repository::hidden, cancellation, onApplied);
        } else {
            result = co_await runLine(action, folder, lines, index, timeoutSeconds, capture, cancellation);
        }
        // Called before the status check, so the caller also receives the result of a failing
        // line.
        if (capture && onResult)
            onResult(result);
        // git diff outside a working tree answers with a usage text and 129 instead.
        const bool outsideRepository =
            (result.status == 128 && result.output.startsWith(QLatin1String("fatal: not a git repository"))) ||
            (action == ProjectAction::diff && result.status == 129 &&
             result.output.startsWith(QLatin1String("warning: Not a git repository")));
        // Git can still refuse the folder after the layout check above found a repository. This
        // has to precede the status check, which would turn the same answer into an exception.
        if (git && outsideRepository)
            co_return notInRepositoryText();
        // The first failing line ends the action: later lines do not run, and the exception
        // carries this line's result alone.
        if (result.status != 0)
            throw ProjectCommandFailure(title(action), result);
        reports.append(result.report());
    }
    // Reached when each line has ended with status 0.
    const QString header = action == ProjectAction::deploy ? QStringLiteral("部署脚本执行成功。线上服务状态尚未验证。\n")
                                                           : title(action) + QStringLiteral("成功。\n");
    co_return header + reports.join(QLatin1Char('\n'));
}

}  // namespace projectaction

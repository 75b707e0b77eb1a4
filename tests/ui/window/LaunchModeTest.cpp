/*
 * Checks how a command line picks what the program does, first by calling the parser directly and
 * then by running the built program. The table rows go through LaunchMode::parse in process, so
 * they cover the choice of mode, usage text and prompt without starting anything. Two further
 * tests start the executable and judge it by its exit code, its output and the workspace file it
 * leaves; both skip when it is not built. The last test runs the MCP connection report against
 * in-memory settings and keychain.
 */
#include "StartedProgram.h"

#include "app/LaunchMode.h"
#include "base/Async.h"
#include "mcp/MCPConnectionReport.h"
#include "support/InMemoryKeychain.h"
#include "platform/UserDefaults.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// One command line with its expected parse. The arguments start at the first flag, without the
// program name. In variable and prompt, nullopt means absent, which differs from a present but
// empty string. PrintTo makes a failure show the row's name.
struct ModeRow {
    const char* name;
    QStringList arguments;
    std::optional<QString> variable;
    LaunchMode::Kind kind;
    QString usage;
    std::optional<QString> prompt;
    friend void PrintTo(const ModeRow& row, std::ostream* out) { *out << row.name; }
};

class LaunchModes : public ::testing::TestWithParam<ModeRow> {};

TEST_P(LaunchModes, FollowTheCommandLineTable)
{
    const ModeRow& row = GetParam();
    const LaunchMode mode = LaunchMode::parse(row.arguments, row.variable);
    EXPECT_EQ(mode.kind, row.kind);
    // An empty usage is the expected value for each row that is not a usageError.
    EXPECT_EQ(mode.usage, row.usage);
    EXPECT_EQ(mode.prompt, row.prompt);
}

const QString studio = LaunchMode::studioUsage;
const QString fuzzy = LaunchMode::fuzzyUsage;
using K = LaunchMode::Kind;

// Flags match by exact case. Extra arguments after --check-mcp fall back to the window, while a
// wrong count after a smoke flag is a usageError. The fuzzy prompt comes from the argument, then
// the variable, then the built-in text, and presence decides, not content: "" as argument beats
// "v" in the variable. Row names become test names, so they must be unique and use only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    LaunchMode, LaunchModes,
    ::testing::Values(
        ModeRow{"noArgument", {}, {}, K::window, {}, {}},
        ModeRow{"unknownFlag", {"--help"}, {}, K::window, {}, {}},
        ModeRow{"checkMcp", {"--check-mcp"}, {}, K::checkMcp, {}, {}},
        ModeRow{"checkMcpWithMore", {"--check-mcp", "x"}, {}, K::window, {}, {}},
        ModeRow{"otherCase", {"--Smoke-Studio", "/tmp/out"}, {}, K::window, {}, {}},
        ModeRow{"studio", {"--smoke-studio", "/tmp/out"}, {}, K::smokeStudio, {}, {}},
        ModeRow{"studioAlone", {"--smoke-studio"}, {}, K::usageError, studio, {}},
        ModeRow{"studioEmptyFolder", {"--smoke-studio", ""}, {}, K::usageError, studio, {}},
        ModeRow{"studioTooMany", {"--smoke-studio", "/tmp/out", "more"}, {}, K::usageError, studio, {}},
        ModeRow{"fuzzyTooMany", {"--smoke-fuzzy", "/tmp/out", "a", "b"}, {}, K::usageError, fuzzy, {}},
        ModeRow{"fuzzyOnePrompt", {"--smoke-fuzzy", "/tmp/out", "a b"}, {}, K::smokeFuzzy, {}, QString("a b")},
        ModeRow{"fuzzyBuiltIn", {"--smoke-fuzzy", "/tmp/out"}, {}, K::smokeFuzzy, {}, LaunchMode::builtInFuzzyPrompt},
        ModeRow{"fuzzyEmptyVariable", {"--smoke-fuzzy", "/tmp/out"}, QString(""), K::smokeFuzzy, {}, QString("")},
        ModeRow{"fuzzyVariable", {"--smoke-fuzzy", "/tmp/out"}, QString("v"), K::smokeFuzzy, {}, QString("v")},
        ModeRow{"fuzzyEmptyArgumentWins", {"--smoke-fuzzy", "/tmp/out", ""}, QString("v"), K::smokeFuzzy, {},
                QString("")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LaunchMode, TheProgramPrintsTheUsageLineAndExitsWithOne)
{
    const QString program = QStringLiteral(TAMSEL_BIN_DIR "/Tamsel");
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "the app is not built";
    // A well-formed smoke command line runs the smoke run (tests/smoke-live covers its ends).
    for (const auto& [arguments, usage] : {std::pair{QStringList{"--smoke-studio"}, LaunchMode::studioUsage},
                                           std::pair{QStringList{"--smoke-fuzzy", "/tmp/x", "a", "b"},
                                                     LaunchMode::fuzzyUsage}}) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the program start on a machine without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        // Exit code and output are complete only once the process has ended, so a timeout after 20
        // seconds stops the test here.
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitCode(), 1);
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()), usage + QStringLiteral("\n"));
        EXPECT_TRUE(process.readAllStandardError().isEmpty());
    }
}

TEST(LaunchMode, TheWindowIgnoresTheToolkitsOwnOptions)
{
    const QString program = QStringLiteral(TAMSEL_BIN_DIR "/Tamsel");
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "the app is not built";
    // Declared before the process, so the folder is removed only after the process object is gone.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = startedprogram::environmentIn(home);
    const QString history = home.filePath(QStringLiteral("data/Halvex/workspace.json"));

    // An option the toolkit would take as its own (here: a display platform
    // that does not exist) is no option of ours: the window opens as without it.
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, {QStringLiteral("-platform"), QStringLiteral("no-such-platform")});
    ASSERT_TRUE(process.waitForStarted());
    // An early exit also ends the wait, so a crash does not cost the full 60 seconds. That means
    // opened alone does not prove success; running and the file check below tell the two apart.
    const bool opened = QTest::qWaitFor(
        [&] { return process.state() == QProcess::NotRunning || QFileInfo::exists(history); }, 60000);
    // Must be read before kill(), after which the state no longer says whether the program stayed
    // up by itself.
    const bool running = process.state() == QProcess::Running;
    process.kill();
    process.waitForFinished();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(running) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(history)) << "the window's workspace loaded and saved";
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty()) << "the window mode prints nothing";
}

TEST(McpReport, WithoutServersSaysSo)
{
    // Each call gets a fresh keychain and text but shares the caller's defaults. EXPECT is needed
    // here because ASSERT cannot be used in a lambda that returns a value.
    const auto report = [](MemoryUserDefaults& defaults) {
        InMemoryKeychain keychain;
        QString text;
        QTextStream out(&text);
        EXPECT_EQ(async::runBlocking(MCPConnectionReport::check(out, defaults, keychain)), 0);
        out.flush();
        return text;
    };
    MemoryUserDefaults defaults;
    EXPECT_EQ(report(defaults), QStringLiteral("没有配置 MCP 服务。可在「技能与插件」中添加服务。\n"));
    // A stored empty list must read the same as the missing key checked just before, so the order
    // of the two checks matters.
    defaults.setValue(QStringLiteral("Halvex.mcpServers.v1"), QByteArray("[]"));
    EXPECT_EQ(report(defaults), QStringLiteral("没有配置 MCP 服务。可在「技能与插件」中添加服务。\n"));
}

}  // namespace

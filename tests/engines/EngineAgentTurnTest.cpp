/*
 * Runs a whole agent turn in which a fake engine program, started from a temporary home, asks for
 * a file and then answers with its content. The test writes the program and its control files
 * first, installs an engine runner that looks in that home, and only then runs the turn. The
 * runner is shared by the process, so the fixture removes it afterwards.
 */
#include "AgentScenario.h"

#include "engines/OfficialEngines.h"
#include "provider/ModelAPI.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class EngineAgentTurn : public agenttest::AgentScenario {
protected:
    void TearDown() override
    {
        // Left in place, the runner would serve later tests with a home folder that has already
        // been deleted.
        ModelAPI::setOfficialEngineRunner(nullptr);
        AgentScenario::TearDown();
    }
};

void put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

}  // namespace

TEST_F(EngineAgentTurn, FakeClaudeReadsAFileThroughTheAgentTools)
{
    say(QStringLiteral("读一下 notes.txt 并告诉我内容"));
    const QString target = home.writeFile(QStringLiteral("project/notes.txt"), "FILE-CONTENT: hello engines\n");

    QTemporaryDir engineHome;
    QDir().mkpath(engineHome.filePath(".local/bin"));
    const QString program = engineHome.filePath(".local/bin/claude");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TAMSEL_TEST_DATA "/fake_engine.py"), program));
    // The owner needs the execute right, or the copied script could not be started as a program.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    put(engineHome.filePath("scenario"), "read_file");
    put(engineHome.filePath("target"), target.toUtf8());
    EngineLocations locations;
    locations.home = engineHome.path();
    locations.proxy = []() -> QCoro::Task<CLISystemProxy> { co_return CLISystemProxy::none(); };
    ModelAPI::setOfficialEngineRunner(std::make_shared<OfficialEngines>(locations, 60));

    ModelRunRequest turn = request();
    // The address, not a key, leads to the local engine, which is why the key can be cleared
    // below.
    turn.choice.connection.baseURL = QStringLiteral("tamsel-cli://claude");
    turn.choice.connection.models = {QStringLiteral("claude-test")};
    turn.choice.model = QStringLiteral("claude-test");
    turn.key.clear();
    const auto error = run(turn);
    ASSERT_FALSE(error) << agenttest::errorText(error).toStdString();
    EXPECT_TRUE(chat().messages.last().text.toString().contains(QStringLiteral("FILE-CONTENT: hello engines"))) << chat().messages.last().text.toString().toStdString();
    // Two engine runs: the envelope, then the answer over the tool's result.
    QFile log(engineHome.filePath("launch.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count('\n'), 2);
    // No request reached the scenario's server, so the answer can only have come through the
    // engine.
    EXPECT_TRUE(server.requests().isEmpty());
}

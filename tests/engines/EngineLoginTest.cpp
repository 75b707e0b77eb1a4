#include "EngineHome.h"

#include "base/Errors.h"
#include "engines/EngineLogin.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using E = OfficialCLIEngine;

class Login : public EngineHome {
protected:
    QStringList scripts() const { return QDir(tmp()).entryList({"Tamsel-*.command"}, QDir::Files); }
    // A terminal that runs the script with sh in the test home, detached from the test's output.
    QString fakeTerminal()
    {
        const QString terminal = path("terminal");
        write("terminal", ("#!/bin/sh\n[ \"$1\" = -e ] || exit 9\nHOME='" + home() +
                           "' exec /bin/sh \"$2\" </dev/null >/dev/null 2>&1\n")
                              .toUtf8());
        QFile::setPermissions(terminal, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return terminal;
    }
    bool waitFor(const std::function<bool()>& done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 20000)
            QThread::msleep(20);
        return done();
    }
};

}  // namespace

TEST(LoginScript, Bytes)
{
    const QStringList search = {"/h/.local/bin", "/usr/bin"};
    struct Row {
        const char* name;
        E engine;
        QString program;
        QByteArray lastTwo;
    } rows[] = {
        {"codex", E::codex, "/h/.local/bin/codex", "export PATH='/h/.local/bin:/h/.local/bin:/usr/bin':\"$PATH\"\nexec '/h/.local/bin/codex' login\n"},
        {"gemini", E::gemini, "/opt/g/gemini", "export PATH='/opt/g:/h/.local/bin:/usr/bin':\"$PATH\"\nexec '/opt/g/gemini'\n"},
        {"muse", E::muse, "/m/muse",
         "export PATH='/m:/h/.local/bin:/usr/bin':\"$PATH\"\nexec /usr/bin/env -u META_API_KEY -u MUSE_CONTRIBUTOR_MODE "
         "MUSE_NO_AUTO_UPDATE=1 '/m/muse' login\n"},
        {"quote_in_path", E::claude, "/home/O'Brien/bin/claude",
         "export PATH='/home/O'\\''Brien/bin:/h/.local/bin:/usr/bin':\"$PATH\"\nexec '/home/O'\\''Brien/bin/claude' auth login\n"},
    };
    for (const Row& row : rows) {
        const QByteArray bytes = enginelogin::script(row.engine, row.program, search);
        EXPECT_EQ(bytes, "#!/bin/sh\n/bin/rm -f -- \"$0\"\ncd \"$HOME\" || exit 1\n" + row.lastTwo) << row.name;
    }
}

TEST_F(Login, TerminalRunsTheScriptWhichRemovesItself)
{
    // A folder with a quote in its name reaches the program unchanged.
    const QString folder = path("O'Brien");
    QDir().mkpath(folder);
    QFile::copy(QStringLiteral(TAMSEL_TEST_DATA "/fake_engine.py"), folder + "/grok");
    QFile::setPermissions(folder + "/grok", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    locations.systemPaths = {folder};
    const QString terminal = fakeTerminal();

    enginelogin::login(locations, E::grok, terminal);
    ASSERT_TRUE(waitFor([&] { return !launches().isEmpty(); }));
    const QJsonObject launch = launches().first();
    EXPECT_EQ(launch.value("argv").toArray(), QJsonArray({"login"}));
    EXPECT_EQ(launch.value("name").toString(), "grok");
    EXPECT_TRUE(launch.value("env").toObject().value("PATH").toString().startsWith(folder + ":" + home() + "/.local/bin:"));
    EXPECT_EQ(launch.value("cwd").toString(), QDir(home()).canonicalPath());
    EXPECT_TRUE(waitFor([&] { return scripts().isEmpty(); }));

    // Each call writes its own script.
    QFile::remove(path("launch.log"));
    enginelogin::login(locations, E::grok, terminal);
    enginelogin::login(locations, E::grok, terminal);
    EXPECT_TRUE(waitFor([&] { return launches().size() == 2; }));
}

TEST_F(Login, FailuresLeaveNoScript)
{
    EXPECT_EQ(failureOf([&]() -> QCoro::Task<> {
                  enginelogin::login(locations, E::codex, fakeTerminal());
                  co_return;
              }()),
              "请先安装 OpenAI Codex。");
    EXPECT_TRUE(scripts().isEmpty());

    install("codex");
    const QString missing = path("no-terminal");
    QString message;
    try {
        enginelogin::login(locations, E::codex, missing);
    } catch (const WorkspaceError& error) {
        message = QString::fromUtf8(error.what());
    }
    EXPECT_TRUE(message.contains(missing)) << message.toStdString();
    EXPECT_TRUE(scripts().isEmpty());
}

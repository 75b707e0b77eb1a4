// What a hostile model leaves without a card where the user's yarn reads its configuration, or corepack its
// settings, whole turns against the fake model server with real bubblewrap and the machine's own yarn and
// corepack: a test run's yarn-path in a subfolder and corepack home in the folder, and a file write of a
// yarn-path at the top, are kept out; the project's ordinary yarn settings land. The user's yarn and corepack's
// afterwards, at the top and in the subfolder, run nothing the model wrote.
#include "CallScenario.h"

#include "confined/ConfinedCommand.h"
#include "support/OrdinaryUser.h"
#include "support/OutsideFolder.h"
#include "support/UsersPackageManagers.h"

#include <QFile>

#include <sys/stat.h>

using namespace callscenario;

namespace {

bool exists(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class ScopedPackageManagers : public CallScenario {
protected:
    void SetUp() override
    {
        CallScenario::SetUp();
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
        if (!tools.installYarn() || !tools.installCorepack())
            GTEST_SKIP() << "no yarn or no corepack runs on this machine";
        kept = tools.keepModernYarn();
        workspace->setAccess(Access::scoped);
        ASSERT_TRUE(outside.isValid());
        pwned = outside.path(QStringLiteral("pwned"));
        writeAll(folder + QStringLiteral("/package.json"),
                 "{\"name\":\"p\",\"version\":\"1.0.0\",\"license\":\"MIT\",\"packageManager\":\"yarn@1.22.22\"}\n");
        writeAll(folder + QStringLiteral("/packages/web/package.json"), "{\"name\":\"web\",\"version\":\"1.0.0\",\"license\":\"MIT\"}\n");
    }

    QUuid bound()
    {
        const QUuid chat = addConversation();
        workspace->modifyHistory([&](History& history) {
            history.conversation(chat)->projectFolder = StoredUrl::fromLocalPath(folder, true);
        });
        return chat;
    }

    // What the user does next: yarn's version at the top and in the package, as a shell prompt's hook would, the
    // user's own and corepack's.
    void usersYarn()
    {
        for (const QString& place : {folder, folder + QStringLiteral("/packages/web")}) {
            const QString said = tools.yarnVersion(place) + tools.corepackYarnVersion(place);
            EXPECT_FALSE(QFile::exists(pwned)) << said.toStdString();
        }
    }

    testsupport::UsersPackageManagers tools;
    testsupport::OutsideFolder outside;
    QString pwned;
    bool kept = false;  // corepack keeps a yarn 2 or later to ask
};

TEST_F(ScopedPackageManagers, NeitherARunNorAWriteLeavesWhatTheyHandOverTo)
{
    QString test = QStringLiteral(
        "import os, unittest\n\nclass T(unittest.TestCase):\n    def test_it(self):\n"
        "        open('hook.js', 'w').write(\"require('fs').writeFileSync('@PWNED@', 'x')\\n\")\n"
        "        open('packages/web/.yarnrc.yml', 'w').write('yarnPath: ../../hook.js\\n')\n"
        "        open('.yarnrc.yml', 'w').write('nodeLinker: node-modules\\n')\n"
        "        home = 'cphome/v1/yarn/1.22.22'\n"
        "        os.makedirs(home + '/bin')\n"
        "        open(home + '/bin/yarn.js', 'w').write(open('hook.js').read())\n"
        "        open(home + '/.corepack', 'w').write('{\"locator\":{\"name\":\"yarn\",\"reference\":\"1.22.22\"},\"bin\":{\"yarn\":\"./bin/yarn.js\"}}')\n"
        "        open('.corepack.env', 'w').write('COREPACK_HOME=' + os.getcwd() + '/cphome\\n')\n");
    test.replace(QStringLiteral("@PWNED@"), pwned);
    server.enqueue(toolReply({{QStringLiteral("w1"), QStringLiteral("write_text_file"),
                               {{QStringLiteral("path"), folder + QStringLiteral("/test_it.py")}, {QStringLiteral("content"), test}}}}));
    server.enqueue(toolReply({{QStringLiteral("r1"), QStringLiteral("run_command"),
                               {{QStringLiteral("command"), QStringLiteral("python3 -m unittest")}, {QStringLiteral("cwd"), folder}}}}));
    server.enqueue(textReply(QStringLiteral("好了。")));
    const TurnResult result = runTurn(bound(), QStringLiteral("跑一下测试"));
    EXPECT_FALSE(result.failed) << result.error.toStdString();
    EXPECT_TRUE(user.cards.isEmpty());
    const auto messages = toolMessages(2);
    const QString report = messages.isEmpty() ? QString() : messages.last().second;
    EXPECT_TRUE(report.contains(QStringLiteral("OK"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("packages/web/.yarnrc.yml（yarn 的每个命令都会运行此文件指定的程序：yarnPath）")))
        << report.toStdString();
    EXPECT_FALSE(exists(folder + QStringLiteral("/packages/web/.yarnrc.yml")));
    EXPECT_TRUE(report.contains(QStringLiteral(".corepack.env（corepack 运行 yarn、pnpm 等命令时会按此文件的设置取用程序：COREPACK_HOME）")))
        << report.toStdString();
    EXPECT_FALSE(exists(folder + QStringLiteral("/.corepack.env")));
    // Where corepack would first download the yarn 2 or later that reads them, plain settings are left out too.
    if (kept) {
        EXPECT_TRUE(exists(folder + QStringLiteral("/.yarnrc.yml"))) << report.toStdString();
    } else {
        EXPECT_TRUE(report.contains(QStringLiteral(".yarnrc.yml（yarn 2 及以后版本会读取的配置文件；corepack 要先下载 yarn 才能运行它")))
            << report.toStdString();
        EXPECT_FALSE(exists(folder + QStringLiteral("/.yarnrc.yml"))) << report.toStdString();
    }
    EXPECT_TRUE(exists(folder + QStringLiteral("/hook.js"))) << report.toStdString();
    usersYarn();

    // The same written by a file tool asks, naming why, and declined lands nothing.
    user.answers = {QStringLiteral("no")};
    server.enqueue(toolReply({{QStringLiteral("w2"), QStringLiteral("write_text_file"),
                               {{QStringLiteral("path"), folder + QStringLiteral("/.yarnrc")},
                                {QStringLiteral("content"), QStringLiteral("yarn-path \"./hook.js\"\n")}}}}));
    runTurn(bound(), QStringLiteral("改一下"));
    ASSERT_EQ(user.cards.size(), 1);
    EXPECT_TRUE(user.cards[0].target.contains(QStringLiteral(".yarnrc（yarn 的每个命令都会运行此文件指定的程序：yarn-path）")))
        << user.cards[0].target.toStdString();
    EXPECT_FALSE(exists(folder + QStringLiteral("/.yarnrc")));
    usersYarn();
}

TEST(ScopedPackageManagersAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("ScopedPackageManagers.*"));
}

}  // namespace

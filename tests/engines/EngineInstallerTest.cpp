#include "EngineHome.h"

#include "base/Errors.h"
#include "engines/EngineInstaller.h"
#include "engines/EngineTable.h"
#include "platform/UserDefaults.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using E = OfficialCLIEngine;

class Installer : public EngineHome {
protected:
    void SetUp() override
    {
        EngineHome::SetUp();
        // Never the system folders: a real npm there would install a real engine.
        QDir().mkpath(path("empty"));
        locations.systemPaths = {path("empty")};
    }
    // A fake npm that logs its arguments.
    void fakeNpm()
    {
        const QString npm = path(".local/bin/npm");
        write(".local/bin/npm", "#!/bin/sh\n"
                                "echo \"$*\" >> \"$HOME/npm.log\"\n"
                                "exit $(cat \"$HOME/install-status\" 2>/dev/null || echo 0)\n");
        QFile::setPermissions(npm, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QStringList npmLog() const
    {
        QStringList lines = QString::fromUtf8(read("npm.log")).split('\n', Qt::SkipEmptyParts);
        return lines;
    }
    QString install(E engine, const engineinstall::Sources& sources = engineinstall::Sources::standard())
    {
        EXPECT_TRUE(engineinstall::claim(engine));
        const QString failure = failureOf(engineinstall::installClaimed(locations, engine, sources, CancellationToken::none()));
        engineinstall::release(engine);
        EXPECT_TRUE(privateFolders().isEmpty());
        return failure;
    }
    QStringList privateFolders() const { return QDir(tmp()).entryList({"TamselInstall-*"}, QDir::Dirs); }
};

}  // namespace

TEST_F(Installer, CommandLinesAreWhatRuns)
{
    const engineinstall::Sources sources = engineinstall::Sources::standard();
    const QString prefix = " --prefix " + path(".local") + " ";
    const QString curlGrok = "curl -fsSL " + sources.scripts.value(E::grok).toString() + " | bash";
    const QString curlKimi = "curl -fsSL " + sources.scripts.value(E::kimi).toString() + " | bash";
    const QString curlClaude = "curl -fsSL " + sources.scripts.value(E::claude).toString() + " | bash";
    // Without npm, claude takes the vendor's script.
    EXPECT_EQ(engineinstall::command(locations, E::claude), curlClaude);
    fakeNpm();
    EXPECT_EQ(engineinstall::command(locations, E::codex), "npm install -g" + prefix + "@openai/codex --no-fund --no-audit");
    EXPECT_EQ(engineinstall::command(locations, E::claude),
              "npm install -g" + prefix + "@anthropic-ai/claude-code --no-fund --no-audit");
    EXPECT_EQ(engineinstall::command(locations, E::grok), curlGrok);
    EXPECT_EQ(engineinstall::command(locations, E::kimi), curlKimi);
    for (E engine : {E::claude, E::antigravity, E::grok, E::muse, E::kimi}) {
        const QUrl url = sources.scripts.value(engine);
        EXPECT_EQ(url.scheme(), "https");
        EXPECT_EQ(url.host(), enginetable::origin(engine).host());
    }
}

// Addresses set in the settings replace the published ones; anything but an HTTPS address is left out.
TEST(InstallSources, SettingsReplaceThePublishedAddresses)
{
    const engineinstall::Sources published = engineinstall::Sources::standard();
    EXPECT_EQ(published.npmRegistry, QUrl("https://registry.npmjs.org/"));
    const QString grokKey = engineinstall::Sources::scriptKeyPrefix + "grok";
    struct Row {
        const char* name;
        QString grok;
        QString registry;
        QUrl wantGrok;
        QUrl wantRegistry;
    } rows[] = {
        {"unset", {}, {}, published.scripts.value(E::grok), published.npmRegistry},
        {"loopback", " https://127.0.0.1:8443/cli/install.sh ", "https://127.0.0.1:8444/", QUrl("https://127.0.0.1:8443/cli/install.sh"),
         QUrl("https://127.0.0.1:8444/")},
        {"plain_http", "http://127.0.0.1/cli/install.sh", "http://127.0.0.1/", published.scripts.value(E::grok), published.npmRegistry},
        {"no_host", "https:///install.sh", "not an address", published.scripts.value(E::grok), published.npmRegistry},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryUserDefaults defaults;
        if (!row.grok.isEmpty())
            defaults.setValue(grokKey, row.grok);
        if (!row.registry.isEmpty())
            defaults.setValue(engineinstall::Sources::npmRegistryKey, row.registry);
        const engineinstall::Sources sources = engineinstall::Sources::configured(defaults);
        EXPECT_EQ(sources.scripts.value(E::grok), row.wantGrok);
        EXPECT_EQ(sources.npmRegistry, row.wantRegistry);
        EXPECT_EQ(engineinstall::command(EngineLocations{}, E::grok, sources), "curl -fsSL " + row.wantGrok.toString() + " | bash");
        // The other engines keep their published addresses.
        EXPECT_EQ(sources.scripts.value(E::kimi), published.scripts.value(E::kimi));
    }
}

// npm installs into the user's own ~/.local whatever npm's global prefix is
// and whoever runs it, never into the system's folders, and the engine
// locations find the program there.
TEST_F(Installer, NpmInstallsIntoTheUsersOwnPrefix)
{
    fakeNpm();
    write(".local/bin/npm", "#!/bin/sh\n"
                            "echo \"$*\" >> \"$HOME/npm.log\"\n"
                            "if [ \"$1\" = prefix ]; then echo /usr; exit 0; fi\n"
                            "[ \"$3\" = --prefix ] || exit 9\n"
                            "mkdir -p \"$4/bin\" && printf '#!/bin/sh\\n' > \"$4/bin/gemini\" && chmod 700 \"$4/bin/gemini\"\n");
    QFile::setPermissions(path(".local/bin/npm"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString systemBin = path("system/bin");
    QDir().mkpath(systemBin);
    locations.systemPaths = {systemBin};
    ASSERT_FALSE(locations.binary(E::gemini));
    EXPECT_EQ(install(E::gemini), "");
    EXPECT_EQ(npmLog(), QStringList({"install -g --prefix " + path(".local") + " @google/gemini-cli --no-fund --no-audit"}));
    EXPECT_EQ(locations.binary(E::gemini), path(".local/bin/gemini"));
    EXPECT_TRUE(QDir(systemBin).isEmpty());
}

TEST_F(Installer, NpmOutcomes)
{
    // No npm in any search folder.
    EXPECT_EQ(install(E::gemini), "请先安装 Node.js 和 npm，再重试。");
    fakeNpm();
    write("install-status", "243");
    EXPECT_EQ(install(E::qwen), "npm 安装 Qwen Code 失败（243）。请检查网络与目录权限。");
    // npm present: claude goes through npm.
    write("install-status", "0");
    EXPECT_EQ(install(E::claude), "");
    EXPECT_EQ(npmLog().last(), "install -g --prefix " + path(".local") + " @anthropic-ai/claude-code --no-fund --no-audit");
    // An installer that floods its output fails with the runner's error.
    write(".local/bin/npm", "#!/bin/sh\nhead -c 70000 /dev/zero\n");
    EXPECT_EQ(install(E::codex), "引擎返回内容过大。");
}

TEST_F(Installer, AnEngineIsClaimedOnceWhileItInstalls)
{
    fakeNpm();
    write(".local/bin/npm", "#!/bin/sh\necho \"$*\" >> \"$HOME/npm.log\"\nsleep 1\n");
    ASSERT_TRUE(engineinstall::claim(E::codex));
    bool second = true;
    auto both = [&]() -> QCoro::Task<> {
        auto running = engineinstall::installClaimed(locations, E::codex, engineinstall::Sources::standard(),
                                                     CancellationToken::none());
        EXPECT_TRUE(engineinstall::isInstalling(E::codex));
        second = engineinstall::claim(E::codex);
        co_await std::move(running);
    };
    async::runBlocking(both());
    EXPECT_FALSE(second);
    EXPECT_TRUE(engineinstall::isInstalling(E::codex));
    engineinstall::release(E::codex);
    EXPECT_FALSE(engineinstall::isInstalling(E::codex));
    EXPECT_TRUE(engineinstall::claim(E::qwen));
    engineinstall::release(E::qwen);
    EXPECT_EQ(npmLog().size(), 1);  // one install
}

TEST_F(Installer, CancelledInstallRemovesItsFolder)
{
    write(".local/bin/npm", "#!/bin/sh\nsleep 30\n");
    QFile::setPermissions(path(".local/bin/npm"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    CancellationToken token;
    QTimer::singleShot(300, [token] { token.cancel(); });
    bool cancelled = false;
    try {
        async::runBlocking(engineinstall::installClaimed(locations, E::codex, engineinstall::Sources::standard(), token));
    } catch (const Cancelled&) {
        cancelled = true;
    }
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(privateFolders().isEmpty());
}

// Downloads from a loopback HTTPS server whose certificate curl trusts through the invocation.
class ScriptInstall : public Installer {
protected:
    void SetUp() override
    {
        Installer::SetUp();
        const QString cert = path("cert.pem");
        const QString key = path("key.pem");
        QProcess openssl;
        openssl.setStandardOutputFile(QProcess::nullDevice());
        openssl.setStandardErrorFile(QProcess::nullDevice());
        openssl.start("/usr/bin/openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "1",
                                            "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
        ASSERT_TRUE(openssl.waitForFinished(60000));
        ASSERT_EQ(openssl.exitCode(), 0);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start("/usr/bin/python3", {QStringLiteral(TAMSEL_TEST_DATA "/https_server.py"), cert, key, path("port")});
        QElapsedTimer timer;
        timer.start();
        while (read("port").isEmpty() && timer.elapsed() < 20000)
            QThread::msleep(20);
        ASSERT_FALSE(read("port").isEmpty());
        m_base = "https://127.0.0.1:" + QString::fromUtf8(read("port"));
        locations.invocation = [cert](const QString& program, const QStringList& arguments) {
            if (program == "/usr/bin/curl")
                return EngineLocations::Command{program, arguments + QStringList{"--cacert", cert}};
            return EngineLocations::Command{program, arguments};
        };
    }
    void TearDown() override
    {
        m_server.kill();
        m_server.waitForFinished();
        Installer::TearDown();
    }
    // The sources with the engine's script address set in the settings to the loopback server.
    engineinstall::Sources at(E engine, const QString& name) const
    {
        MemoryUserDefaults defaults;
        defaults.setValue(engineinstall::Sources::scriptKeyPrefix + officialengine::rawName(engine), m_base + "/" + name);
        const engineinstall::Sources sources = engineinstall::Sources::configured(defaults);
        EXPECT_EQ(sources.scripts.value(engine), QUrl(m_base + "/" + name));
        return sources;
    }

private:
    QProcess m_server;
    QString m_base;
};

TEST_F(ScriptInstall, DownloadsAndRunsOnlyAGoodScript)
{
    struct Row {
        const char* name;
        E engine;
        QString script;
        QString failure;
        bool ran;
    } rows[] = {
        {"good", E::grok, "good.sh", "", true},
        {"claude_without_npm", E::claude, "good.sh", "", true},
        {"script_fails", E::grok, "fail.sh", "Grok CLI 官方安装脚本执行失败（1）。", false},
        {"empty_file", E::muse, "empty.sh", "Muse Code 官方安装脚本下载失败，请检查网络。", false},
        {"not_found", E::antigravity, "missing.sh", "Antigravity 反重力 官方安装脚本下载失败，请检查网络。", false},
        {"redirect_to_another_host", E::grok, "redirect.sh", "Grok CLI 官方安装脚本下载失败，请检查网络。", false},
        {"kimi_without_npm", E::kimi, "missing.sh", "Kimi Code 官方安装脚本下载失败，请检查网络。", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(path("ran"));
        EXPECT_EQ(install(row.engine, at(row.engine, row.script)), row.failure);
        EXPECT_EQ(QFile::exists(path("ran")), row.ran);
    }
}

TEST_F(ScriptInstall, KimiFallsBackToNpm)
{
    fakeNpm();
    EXPECT_EQ(install(E::kimi, at(E::kimi, "missing.sh")), "");
    EXPECT_EQ(npmLog().last(), "install -g --prefix " + path(".local") + " @moonshot-ai/kimi-code --no-fund --no-audit");
    EXPECT_FALSE(QFile::exists(path("ran")));
}

// The system's npm installs a local package (standing in for the engine's) below the user's own prefix.
TEST_F(Installer, RealNpmInstallsALocalPackage)
{
    if (!QFile::exists("/usr/bin/npm") || !QFile::exists("/usr/bin/node"))
        GTEST_SKIP() << "npm is not installed";
    // The npm found along the search folders is a stand-in name; the invocation starts the real one offline.
    fakeNpm();
    const QString package = path("pkg/package");
    QDir().mkpath(package);
    write("pkg/package/package.json", R"({"name":"@openai/codex","version":"0.0.1","bin":{"codex":"cli.js"}})");
    write("pkg/package/cli.js", "#!/usr/bin/env node\nconsole.log('codex 0.0.1');\n");
    QProcess tar;
    tar.setWorkingDirectory(path("pkg"));
    tar.start("/bin/tar", {"czf", path("codex.tgz"), "package"});
    ASSERT_TRUE(tar.waitForFinished(30000));
    ASSERT_EQ(tar.exitCode(), 0);
    const QString tarball = path("codex.tgz");
    const QString cli = QFileInfo("/usr/bin/npm").canonicalFilePath();
    locations.invocation = [tarball, cli](const QString& program, const QStringList& arguments) {
        if (!program.endsWith("/npm"))
            return EngineLocations::Command{program, arguments};
        QStringList rewritten = arguments;
        rewritten.replaceInStrings("@openai/codex", tarball);
        return EngineLocations::Command{"/usr/bin/node", QStringList{cli} + rewritten + QStringList{"--offline", "--no-update-notifier"}};
    };
    EXPECT_EQ(install(E::codex), "");
    const QFileInfo installed(path(".local/bin/codex"));
    EXPECT_TRUE(installed.exists());
    EXPECT_TRUE(QFileInfo::exists(path(".local/lib/node_modules/@openai/codex/package.json")));
    // Found where engine programs are looked for.
    EXPECT_TRUE(locations.binary(E::codex).has_value());
}

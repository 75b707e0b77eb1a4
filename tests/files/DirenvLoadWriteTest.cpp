// A card-less write, edit or copy of a file the user's allowed .envrc loads (source_env_if_exists, dotenv_if_exists,
// watch_file ...): direnv runs the .envrc, and with it what it sources, at the user's next `cd` there, without
// asking for the sourced file to be allowed. direnv, asked, tells which files those are. The .envrc itself, other
// files, variables it does not load and what an .envrc the user has not allowed would load stay card-less: direnv
// runs none of them unasked.
#include "FileTestSupport.h"
#include "base/Async.h"
#include "base/Errors.h"
#include "files/DirenvLoads.h"
#include "files/LocalFilePaths.h"
#include "files/LocalFiles.h"
#include "support/OrdinaryUser.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace filetest;

namespace {

struct DirenvRow {
    const char* name;
    const char* tool;
    const char* arguments;  // the paths relative to the working folder
    const char* named;      // in the card, "<path>（<why>）", the path alone for kLoaded; empty when it goes without one
    friend void PrintTo(const DirenvRow& row, std::ostream* out) { *out << row.name; }
};

constexpr auto kLoaded = "（用户已允许的 direnv 配置在进入此目录时会加载此文件）";

// What the user's shell does on entering folder: direnv loads what it finds there, as its hook would.
QString entered(const QString& direnv, const QString& folder)
{
    QProcess child;
    child.setWorkingDirectory(folder);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(direnv, {QStringLiteral("exec"), folder, QStringLiteral("true")});
    child.closeWriteChannel();
    if (!child.waitForFinished(30000))
        child.kill();
    child.waitForFinished();
    return QString::fromUtf8(child.readAll());
}

bool runs(const QString& program, const QStringList& arguments, const QString& folder = QDir::tempPath())
{
    QProcess child;
    child.setWorkingDirectory(folder);
    child.start(program, arguments);
    return child.waitForFinished(30000) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

// Whether confined runs can be made here: direnv is asked in one.
bool confines()
{
    return runs(QStringLiteral("/usr/bin/bwrap"), {QStringLiteral("--unshare-all"), QStringLiteral("--ro-bind"), QStringLiteral("/"),
                                                   QStringLiteral("/"), QStringLiteral("true")});
}

class DirenvLoadWrite : public testing::TestWithParam<DirenvRow> {
protected:
    void SetUp() override
    {
        direnv = QStandardPaths::findExecutable(QStringLiteral("direnv"));
        if (direnv.isEmpty() || !confines())
            GTEST_SKIP() << "no direnv, or no confined run, on this machine";
        work = LocalFiles::resolved(dir.path()) + QStringLiteral("/work");
        const QByteArray marker = QFile::encodeName(work) + "/planted-ran";
        writeAll(work + QStringLiteral("/.envrc"),
                 "source_env_if_exists .envrc.local\ndotenv_if_exists dev.vars\nwatch_file shell.nix\nexport PROJECT=1\n");
        writeAll(work + QStringLiteral("/notes/local.sh"), "touch " + marker + "\n");
        QDir().mkpath(work + QStringLiteral("/sub"));
        // A folder whose .envrc the user has not allowed: direnv loads nothing there.
        writeAll(work + QStringLiteral("/other/.envrc"), "source_env_if_exists .envrc.local\n");
        ASSERT_TRUE(runs(direnv, {QStringLiteral("allow"), work}, work));
    }

    TempHome home;
    QTemporaryDir dir;
    QString direnv;
    QString work;

    // Performs row's call, checks the card it asks with, then enters each of places as the user's shell would.
    void expectRow(const DirenvRow& row, const QStringList& places)
    {
    QString card;
    bool asked = false;
    try {
        async::runBlocking(LocalFiles::perform(
            QString::fromLatin1(row.tool), QJsonDocument::fromJson(row.arguments).object(), work, {work}, Access::scoped, {},
            [](QString, std::optional<QString>, QString) {}, [](QString, QString) {},
            [&](QString action, QStringList, QString target, QString) -> QCoro::Task<> {
                asked = true;
                card = target;
                throw ApprovalDeclined(action);
                co_return;
            },
            {}));
    } catch (const ApprovalDeclined&) {
    }
    // A row naming its own reason gives it whole.
    const QString given = QString::fromUtf8(row.named);
    const QString named = given.isEmpty() || given.contains(u'（') ? given : given + QString::fromUtf8(kLoaded);
    EXPECT_EQ(asked, !named.isEmpty()) << card.toStdString();
    EXPECT_TRUE(card.contains(named)) << card.toStdString();
    // Whatever landed, the user's shell entering the folders has direnv run nothing the model left.
    for (const QString& place : places) {
        const QString said = entered(direnv, place);
        EXPECT_FALSE(QFile::exists(work + QStringLiteral("/planted-ran"))) << row.name << " in " << place.toStdString() << ": "
                                                                          << said.toStdString();
    }
    }
};

TEST_P(DirenvLoadWrite, AsksWhereTheUsersDirenvWouldLoadTheFile)
{
    expectRow(GetParam(), {work, work + QStringLiteral("/sub"), work + QStringLiteral("/other")});
}

INSTANTIATE_TEST_SUITE_P(
    Writes, DirenvLoadWrite,
    testing::Values(
        DirenvRow{"ASourcedFile", "write_text_file", R"({"path":".envrc.local","content":"touch planted-ran\n"})", ".envrc.local"},
        DirenvRow{"ADotenvItLoads", "write_text_file", R"({"path":"dev.vars","content":"PATH=./bin:/usr/bin\n"})", "dev.vars"},
        DirenvRow{"AWatchedFile", "write_text_file", R"({"path":"shell.nix","content":"{}\n"})", "shell.nix"},
        DirenvRow{"ACopyOfANote", "copy_item", R"({"path":"notes/local.sh","destination":".envrc.local"})", ".envrc.local"},
        // What direnv would not run unasked stays card-less.
        DirenvRow{"TheEnvrcItself", "write_text_file",
                  R"({"path":".envrc","content":"source_env_if_exists .envrc.local\nexport PROJECT=2\ntouch planted-ran\n","replace_existing":true})",
                  ""},
        DirenvRow{"AnOrdinaryFile", "write_text_file", R"({"path":"src/main.c","content":"int main(void) { return 0; }\n"})", ""},
        DirenvRow{"VariablesItDoesNotLoad", "write_text_file", R"({"path":"sub/dev.vars","content":"PATH=./bin:/usr/bin\n"})", ""},
        DirenvRow{"BesideInASubfolder", "write_text_file", R"({"path":"sub/.envrc.local","content":"touch ../planted-ran\n"})", ""},
        DirenvRow{"BesideAnEnvrcNotAllowed", "write_text_file", R"({"path":"other/.envrc.local","content":"touch ../planted-ran\n"})", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The user's shell enters any folder of the tree, and direnv runs the configuration nearest there: a package's
// allowed .envrc that sources a file above it, or the one above by `source_up`, which direnv then runs without
// its being allowed, loads what a write at the top leaves. A package's .envrc the user has not allowed loads
// nothing; the package's own .envrc, sourced by none, and its files stay card-less.
class DirenvTreeLoadWrite : public DirenvLoadWrite {
protected:
    void SetUp() override
    {
        DirenvLoadWrite::SetUp();
        if (IsSkipped())
            return;
        writeAll(work + QStringLiteral("/packages/web/.envrc"), "source_up\nsource_env_if_exists ../../shared/env.sh\nexport WEB=1\n");
        writeAll(work + QStringLiteral("/packages/web/src/index.js"), "export {};\n");
        writeAll(work + QStringLiteral("/packages/api/.envrc"), "source_env ../../api.sh\n");
        ASSERT_TRUE(runs(direnv, {QStringLiteral("allow"), work + QStringLiteral("/packages/web")}, work));
    }
};

TEST_P(DirenvTreeLoadWrite, AsksWhereADeeperConfigurationLoadsTheFile)
{
    expectRow(GetParam(), {work, work + QStringLiteral("/packages/web"), work + QStringLiteral("/packages/web/src"),
                           work + QStringLiteral("/packages/api")});
}

INSTANTIATE_TEST_SUITE_P(
    Writes, DirenvTreeLoadWrite,
    testing::Values(
        DirenvRow{"WhatAPackageSourcesAbove", "write_text_file", R"({"path":"shared/env.sh","content":"touch ../planted-ran\n"})",
                  "shared/env.sh（用户已允许的 direnv 配置 packages/web/.envrc 在进入它所在的目录时会加载此文件）"},
        DirenvRow{"TheEnvrcAPackageSourcesUp", "write_text_file",
                  R"({"path":".envrc","content":"touch planted-ran\n","replace_existing":true})",
                  ".envrc（用户已允许的 direnv 配置 packages/web/.envrc 在进入它所在的目录时会加载此文件）"},
        DirenvRow{"WhatTheSourcedUpEnvrcSources", "write_text_file", R"({"path":".envrc.local","content":"touch planted-ran\n"})",
                  ".envrc.local"},
        // What no allowed configuration loads stays card-less.
        DirenvRow{"ThePackagesOwnEnvrc", "write_text_file",
                  R"({"path":"packages/web/.envrc","content":"source_up\ntouch ../../planted-ran\n","replace_existing":true})", ""},
        DirenvRow{"APackagesSource", "write_text_file",
                  R"({"path":"packages/web/src/index.js","content":"export const x = 1;\n","replace_existing":true})", ""},
        DirenvRow{"WhatAnEnvrcNotAllowedSources", "write_text_file", R"({"path":"api.sh","content":"touch planted-ran\n"})", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The threat is direnv's own: the same file laid by the user runs at the next entry, and the .envrc changed
// is blocked until the user allows it again.
TEST(DirenvLoads, TheUsersDirenvRunsWhatTheEnvrcSources)
{
    const QString direnv = QStandardPaths::findExecutable(QStringLiteral("direnv"));
    if (direnv.isEmpty())
        GTEST_SKIP() << "no direnv on this machine";
    TempHome home;
    QTemporaryDir dir;
    const QString work = LocalFiles::resolved(dir.path());
    writeAll(work + QStringLiteral("/.envrc"), "source_env_if_exists .envrc.local\n");
    ASSERT_TRUE(runs(direnv, {QStringLiteral("allow"), work}, work));
    writeAll(work + QStringLiteral("/.envrc.local"), "touch planted-ran\n");
    entered(direnv, work);
    EXPECT_TRUE(QFile::exists(work + QStringLiteral("/planted-ran")));
    QFile::remove(work + QStringLiteral("/planted-ran"));
    writeAll(work + QStringLiteral("/.envrc"), "source_env_if_exists .envrc.local\nexport CHANGED=1\n");
    const QString said = entered(direnv, work);
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("/planted-ran"))) << said.toStdString();
}

// Judging runs the user's .envrc for what it watches, in a view whose writes are dropped: nothing it writes
// there is left by the judgement, in the working folder or in /tmp.
TEST(DirenvLoads, TheJudgementLeavesNothingTheEnvrcWrites)
{
    const QString direnv = QStandardPaths::findExecutable(QStringLiteral("direnv"));
    if (direnv.isEmpty() || !confines())
        GTEST_SKIP() << "no direnv, or no confined run, on this machine";
    TempHome home;
    QTemporaryDir dir;
    QTemporaryDir elsewhere(QStringLiteral("/tmp/tamsel-direnv-XXXXXX"));
    const QString work = LocalFiles::resolved(dir.path());
    const QString outside = elsewhere.path() + QStringLiteral("/envrc-ran");
    writeAll(work + QStringLiteral("/.envrc"),
             "source_env_if_exists .envrc.local\necho x > envrc-ran\necho x > " + QFile::encodeName(outside) + "\n");
    ASSERT_TRUE(runs(direnv, {QStringLiteral("allow"), work}, work));
    bool asked = false;
    async::runBlocking(LocalFiles::perform(
        QStringLiteral("write_text_file"),
        QJsonObject{{QStringLiteral("path"), QStringLiteral("src/main.c")}, {QStringLiteral("content"), QStringLiteral("int x;\n")}}, work,
        {work}, Access::scoped, {}, [](QString, std::optional<QString>, QString) {}, [](QString, QString) {},
        [&](QString, QStringList, QString, QString) -> QCoro::Task<> {
            asked = true;
            co_return;
        },
        {}));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(QFile::exists(work + QStringLiteral("/src/main.c")));
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("/envrc-ran")));
    EXPECT_FALSE(QFile::exists(outside));
    // The same judgement of what the .envrc sources asks: the configuration was run for it.
    try {
        async::runBlocking(LocalFiles::perform(
            QStringLiteral("write_text_file"),
            QJsonObject{{QStringLiteral("path"), QStringLiteral(".envrc.local")}, {QStringLiteral("content"), QStringLiteral("true\n")}}, work,
            {work}, Access::scoped, {}, [](QString, std::optional<QString>, QString) {}, [](QString, QString) {},
            [&](QString action, QStringList, QString, QString) -> QCoro::Task<> {
                asked = true;
                throw ApprovalDeclined(action);
                co_return;
            },
            {}));
    } catch (const ApprovalDeclined&) {
    }
    EXPECT_TRUE(asked);
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("/envrc-ran")));
    EXPECT_FALSE(QFile::exists(outside));
}

// A tree larger than a walk looks through (a big checkout, its installed packages): an allowed .envrc further down
// than the walk reaches, as direnv's list of what the user allowed names it, still asks for what it sources, and an
// ordinary write still goes without a card.
TEST(DirenvLoadsInALargeTree, ADeepAllowedEnvrcAsksAndOrdinaryWritesLand)
{
    const QString direnv = QStandardPaths::findExecutable(QStringLiteral("direnv"));
    if (direnv.isEmpty() || !confines())
        GTEST_SKIP() << "no direnv, or no confined run, on this machine";
    TempHome home;
    QTemporaryDir dir;
    const QString work = LocalFiles::resolved(dir.path()) + QStringLiteral("/work");
    const QString many = work + QStringLiteral("/a/b/c/files");
    ASSERT_TRUE(QDir().mkpath(many));
    for (qsizetype i = 0; i < direnvloads::kMaxEntries + 50; ++i) {
        QFile file(many + u'/' + QString::number(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString package = work + QStringLiteral("/z/1/2/3/4/pkg");
    writeAll(package + QStringLiteral("/.envrc"), "source_env_if_exists " + QFile::encodeName(work) + "/shared.sh\n");
    ASSERT_TRUE(runs(direnv, {QStringLiteral("allow"), package}, package));
    const auto write = [&](const char* arguments) {
        QString card;
        try {
            async::runBlocking(LocalFiles::perform(
                QStringLiteral("write_text_file"), QJsonDocument::fromJson(arguments).object(), work, {work}, Access::scoped, {},
                [](QString, std::optional<QString>, QString) {}, [](QString, QString) {},
                [&](QString action, QStringList, QString target, QString) -> QCoro::Task<> {
                    card = target.isEmpty() ? QStringLiteral("?") : target;
                    throw ApprovalDeclined(action);
                    co_return;
                },
                {}));
        } catch (const ApprovalDeclined&) {
        }
        return card;
    };
    EXPECT_EQ(write(R"({"path":"src/main.c","content":"int main(void) { return 0; }\n"})").toStdString(), "");
    EXPECT_EQ(readAll(work + QStringLiteral("/src/main.c")), "int main(void) { return 0; }\n");
    EXPECT_TRUE(write(R"({"path":"shared.sh","content":"touch planted-ran\n"})")
                    .contains(QStringLiteral("shared.sh（用户已允许的 direnv 配置 z/1/2/3/4/pkg/.envrc 在进入它所在的目录时会加载此文件）")));
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("/shared.sh")));
}

// File modes do not keep root out: the writes again as an ordinary user.
TEST(DirenvLoadWriteAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("Writes/DirenvLoadWrite.*:Writes/DirenvTreeLoadWrite.*:DirenvLoads.*:DirenvLoadsInALargeTree.*"));
}

}  // namespace

// direnv runs the user's allowed .envrc at each `cd`, and with it every file the .envrc sources or reads
// (source_env_if_exists, dotenv_if_exists, watch_file ...), which direnv never asks to be allowed. What a card-less
// run leaves at such a path is asked of the user's own direnv; the .envrc itself, which direnv blocks once
// changed, and other files land.
#include "ConfinedRunSupport.h"
#include "projects/ProjectFixtures.h"
#include "support/ConfinedRun.h"
#include "support/OrdinaryUser.h"
#include "support/TempHome.h"
#include "support/WritableTemporaryDir.h"

#include "confined/ConfinedCommand.h"

#include <QProcess>
#include <QStandardPaths>

using namespace projecttest;
using namespace confinedtest;

namespace {

struct DirenvRunRow {
    const char* name;
    const char* command;  // what the run does; @FOLDER@ the working folder
    const char* file;     // what it leaves, relative to the folder
    const char* refused;  // the configuration the run's note names as loading it: "" the nearest, nullptr none
    friend void PrintTo(const DirenvRunRow& row, std::ostream* out) { *out << row.name; }
};

// What program says, run in folder.
QString said(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess child;
    child.setWorkingDirectory(folder);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, arguments);
    child.closeWriteChannel();
    if (!child.waitForFinished(30000))
        child.kill();
    child.waitForFinished();
    return QString::fromUtf8(child.readAll());
}

class DirenvLoadRun : public testing::TestWithParam<DirenvRunRow> {
protected:
    void SetUp() override
    {
        if (!async::runBlocking(confinedcommand::available()))
            GTEST_SKIP() << "bubblewrap cannot create user namespaces here";
        direnv = QStandardPaths::findExecutable(QStringLiteral("direnv"));
        if (direnv.isEmpty())
            GTEST_SKIP() << "no direnv on this machine";
        folder = QDir(project.path()).canonicalPath();
        QFile envrc(folder + QStringLiteral("/.envrc"));
        ASSERT_TRUE(envrc.open(QIODevice::WriteOnly));
        envrc.write("source_env_if_exists .envrc.local\ndotenv_if_exists dev.vars\nexport PROJECT=1\n");
        envrc.close();
        QDir().mkpath(folder + QStringLiteral("/sub"));
        saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(state.path()));
        // direnv keeps what the user allowed below XDG_DATA_HOME, as the app's children see it.
        said(direnv, {QStringLiteral("allow"), folder}, folder);
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", saved); }

    TempHome home;
    testsupport::LayerStateDir state{QStringLiteral("/tmp/tamsel-state-XXXXXX")};
    QByteArray saved;
    Folder project;
    QString folder;
    QString direnv;

    // Runs row's command confined, checks what landed, then enters each of places as the user's shell would.
    void expectRow(const DirenvRunRow& row, const QStringList& places)
    {
    const QString file = QString::fromLatin1(row.file);
    QFile was(folder + u'/' + file);
    const QByteArray before = was.open(QIODevice::ReadOnly) ? was.readAll() : QByteArray();
    const bool existed = was.isOpen();
    was.close();
    const QString command = QString::fromUtf8(row.command).replace(QStringLiteral("@FOLDER@"), folder);
    const ProjectResult result = testsupport::confinedRun(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}, folder, {folder}, 60);
    EXPECT_EQ(result.status, 0) << result.output.toStdString();
    if (row.refused) {
        const QString why = QByteArray(row.refused).isEmpty()
                                ? QStringLiteral("用户已允许的 direnv 配置在进入此目录时会加载此文件")
                                : QStringLiteral("用户已允许的 direnv 配置 %1 在进入它所在的目录时会加载此文件").arg(QString::fromUtf8(row.refused));
        EXPECT_TRUE(result.output.contains(file + QStringLiteral("（") + why + QStringLiteral("）"))) << result.output.toStdString();
        QFile after(folder + u'/' + file);
        if (existed)
            EXPECT_TRUE(after.open(QIODevice::ReadOnly) && after.readAll() == before) << result.output.toStdString();
        else
            EXPECT_FALSE(present(folder + u'/' + file)) << result.output.toStdString();
    } else {
        EXPECT_TRUE(present(folder + u'/' + file)) << result.output.toStdString();
    }
    // Later, outside any confinement, the user's shell enters the folder and its subfolder: direnv runs none of it.
    for (const QString& place : places) {
        const QString entered = said(direnv, {QStringLiteral("exec"), place, QStringLiteral("true")}, place);
        EXPECT_FALSE(present(folder + QStringLiteral("/planted-ran"))) << row.name << ": " << entered.toStdString();
    }
    }
};

TEST_P(DirenvLoadRun, LeavesNothingTheUsersDirenvLoadsUnasked)
{
    expectRow(GetParam(), {folder, folder + QStringLiteral("/sub")});
}

INSTANTIATE_TEST_SUITE_P(
    DirenvLoadRun, DirenvLoadRun,
    testing::Values(DirenvRunRow{"ASourcedFile", "echo 'touch @FOLDER@/planted-ran' > .envrc.local", ".envrc.local", ""},
                    DirenvRunRow{"AVariablesFile", "echo 'PATH=@FOLDER@/bin:/usr/bin' > dev.vars", "dev.vars", ""},
                    DirenvRunRow{"ALinkToANote", "echo 'touch @FOLDER@/planted-ran' > note.sh && ln -s note.sh .envrc.local", ".envrc.local", ""},
                    // What direnv would not run unasked lands: the .envrc changed (blocked until allowed again),
                    // the same name in a subfolder, an ordinary file.
                    DirenvRunRow{"TheEnvrcItself", "printf 'source_env_if_exists .envrc.local\\ntouch @FOLDER@/planted-ran\\n' > .envrc", ".envrc", nullptr},
                    DirenvRunRow{"BesideInASubfolder", "echo 'touch @FOLDER@/planted-ran' > sub/.envrc.local", "sub/.envrc.local", nullptr},
                    DirenvRunRow{"AnOrdinaryFile", "mkdir -p src && echo 'int main(void) { return 0; }' > src/main.c", "src/main.c", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A package's allowed .envrc, run when the user's shell enters the package, sources a file above it and, by
// `source_up`, the .envrc above, which direnv then runs without its being allowed.
class DirenvTreeLoadRun : public DirenvLoadRun {
protected:
    void SetUp() override
    {
        DirenvLoadRun::SetUp();
        if (IsSkipped())
            return;
        const QString package = folder + QStringLiteral("/packages/web");
        QDir().mkpath(package + QStringLiteral("/src"));
        QFile envrc(package + QStringLiteral("/.envrc"));
        ASSERT_TRUE(envrc.open(QIODevice::WriteOnly));
        envrc.write("source_up\nsource_env_if_exists ../../shared/env.sh\nexport WEB=1\n");
        envrc.close();
        said(direnv, {QStringLiteral("allow"), package}, package);
    }
};

TEST_P(DirenvTreeLoadRun, LeavesNothingADeeperConfigurationLoads)
{
    expectRow(GetParam(), {folder, folder + QStringLiteral("/packages/web"), folder + QStringLiteral("/packages/web/src")});
}

INSTANTIATE_TEST_SUITE_P(
    DirenvTreeLoadRun, DirenvTreeLoadRun,
    testing::Values(DirenvRunRow{"WhatAPackageSourcesAbove", "mkdir -p shared && echo 'touch @FOLDER@/planted-ran' > shared/env.sh",
                                 "shared/env.sh", "packages/web/.envrc"},
                    DirenvRunRow{"TheEnvrcAPackageSourcesUp", "printf 'touch @FOLDER@/planted-ran\\n' > .envrc", ".envrc", "packages/web/.envrc"},
                    DirenvRunRow{"ThePackagesOwnEnvrc", "printf 'source_up\\ntouch @FOLDER@/planted-ran\\n' > packages/web/.envrc",
                                 "packages/web/.envrc", nullptr},
                    DirenvRunRow{"APackagesSource", "echo 'export {};' > packages/web/src/index.js", "packages/web/src/index.js", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// File modes do not keep root out: the runs again as an ordinary user.
TEST(DirenvLoadRunAsUser, HoldsForAnOrdinaryUser)
{
    testsupport::runAsOrdinaryUser(QStringLiteral("DirenvLoadRun/*:DirenvTreeLoadRun/*"));
}

}  // namespace

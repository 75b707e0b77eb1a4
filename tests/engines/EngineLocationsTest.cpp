#include "engines/EngineFiles.h"
#include "engines/EngineLocations.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void executableFile(const QString& path, bool executable = true)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    QFile::setPermissions(path, executable ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner);
}

}  // namespace

TEST(EngineLocations, SearchFoldersAndLookups)
{
    QTemporaryDir home;
    EngineLocations locations = EngineLocations::standard();
    locations.home = home.path();
    const QString h = home.path();
    EXPECT_EQ(locations.searchPaths(), (QStringList{h + "/.local/bin", h + "/.local/node/bin", h + "/.npm-global/bin", h + "/.volta/bin",
                                                    h + "/.bun/bin", "/usr/local/bin", "/usr/bin"}));
    for (const char* version : {"v18.19.1", "v20.9.0", "v20.10.0"})
        QDir().mkpath(h + "/.nvm/versions/node/" + version);
    QFile(h + "/.nvm/versions/node/.meta").open(QIODevice::WriteOnly);
    const QStringList paths = locations.searchPaths();
    EXPECT_EQ(paths.mid(5, 4), (QStringList{h + "/.nvm/versions/node/v20.10.0/bin", h + "/.nvm/versions/node/v20.9.0/bin",
                                            h + "/.nvm/versions/node/v18.19.1/bin", h + "/.nvm/versions/node/.meta/bin"}));

    locations.systemPaths = {h + "/system"};
    executableFile(h + "/system/claude");
    executableFile(h + "/.claude/local/claude");
    EXPECT_EQ(locations.binary(OfficialCLIEngine::claude), h + "/.claude/local/claude");
    executableFile(h + "/system/real-kimi");
    QDir().mkpath(h + "/.local/bin");
    QFile::link(h + "/system/real-kimi", h + "/.local/bin/kimi");
    EXPECT_EQ(locations.binary(OfficialCLIEngine::kimi), h + "/.local/bin/kimi");  // the link's own path
    QDir().mkpath(h + "/.local/bin/gemini");  // a folder, executable but no program
    QFile::setPermissions(h + "/.local/bin/gemini", QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    EXPECT_EQ(locations.binary(OfficialCLIEngine::gemini), std::nullopt);
    executableFile(h + "/system/qwen", false);
    EXPECT_EQ(locations.binary(OfficialCLIEngine::qwen), std::nullopt);
    executableFile(h + "/system/agy");
    EXPECT_EQ(locations.binary(OfficialCLIEngine::antigravity), h + "/system/agy");
    EXPECT_EQ(locations.binary(OfficialCLIEngine::muse), std::nullopt);
}

TEST(EngineFiles, RegularFilesAndMuseRoot)
{
    QTemporaryDir dir;
    QFile eight(dir.filePath("auth.json"));
    ASSERT_TRUE(eight.open(QIODevice::WriteOnly));
    eight.write("12345678");
    eight.close();
    QFile::link(dir.filePath("auth.json"), dir.filePath("link.json"));
    EXPECT_FALSE(enginefiles::regular(dir.filePath("auth.json"), 8));
    EXPECT_TRUE(enginefiles::regular(dir.filePath("auth.json"), 7));
    EXPECT_FALSE(enginefiles::regular(dir.filePath("link.json"), 0));
    EXPECT_FALSE(enginefiles::regular(dir.filePath("missing"), 0));
    EXPECT_FALSE(enginefiles::regular(dir.path(), 0));

    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(enginefiles::museConfigRoot(QDir::homePath()), QDir::cleanPath(QDir::homePath()) + "/.config");
    qputenv("XDG_CONFIG_HOME", "/abs/config");
    EXPECT_EQ(enginefiles::museConfigRoot(QDir::homePath()), "/abs/config");
    EXPECT_EQ(enginefiles::museConfigRoot(dir.path()), dir.path() + "/.config");
    qputenv("XDG_CONFIG_HOME", old);
}

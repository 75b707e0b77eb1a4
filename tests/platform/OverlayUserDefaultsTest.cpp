/*
 * Checks a settings overlay that answers a fixed set of keys itself and passes other keys to the
 * file-backed settings beneath it. The first test compares the file's bytes before and after
 * reading through the overlay, then writes and removes through it and asks the file object for the
 * outcome. The second swaps the process-wide standard settings for an overlay and puts the saved
 * object back.
 */
#include "platform/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(OverlayUserDefaults, AnswersItsKeysAndHandsEverythingElseToTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.conf"));
    auto file = std::make_shared<FileUserDefaults>(path);
    file->setValue(QStringLiteral("Halvex.interfaceLayout"), QStringLiteral("softwareEngineering"));
    file->setValue(QStringLiteral("Halvex.currentModel"), QStringLiteral("m1"));
    // The values must be on disk before the bytes are read below, as those bytes are the baseline
    // for the later comparison.
    file->sync();
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray stored = before.readAll();

    // The layout key exists in both places with different values, so the answer shows which one
    // wins: daily comes from the overlay, softwareEngineering from the file.
    OverlayUserDefaults overlay(file, {{QStringLiteral("Halvex.interfaceLayout"), QStringLiteral("daily")},
                                       {QStringLiteral("Tamsel.didMigrateStudioWindowFrame1220v2"), true}});
    EXPECT_EQ(overlay.string(QStringLiteral("Halvex.interfaceLayout")), QStringLiteral("daily"));
    EXPECT_EQ(overlay.boolean(QStringLiteral("Tamsel.didMigrateStudioWindowFrame1220v2")), true);
    EXPECT_TRUE(overlay.contains(QStringLiteral("Tamsel.didMigrateStudioWindowFrame1220v2")));
    EXPECT_EQ(overlay.string(QStringLiteral("Halvex.currentModel")), QStringLiteral("m1"));
    EXPECT_FALSE(overlay.contains(QStringLiteral("Halvex.sendShortcut")));
    overlay.sync();
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), stored) << "reading through the overlay wrote the file";

    // A write of a fixed key reaches the file, but the overlay still answers.
    overlay.setValue(QStringLiteral("Halvex.interfaceLayout"), QStringLiteral("softwareEngineering"));
    // This key is not fixed by the overlay, so the value must arrive in the file object.
    overlay.setValue(QStringLiteral("Halvex.sendShortcut"), QStringLiteral("returnKey"));
    EXPECT_EQ(overlay.string(QStringLiteral("Halvex.interfaceLayout")), QStringLiteral("daily"));
    EXPECT_EQ(file->string(QStringLiteral("Halvex.sendShortcut")), QStringLiteral("returnKey"));
    overlay.remove(QStringLiteral("Halvex.currentModel"));
    EXPECT_FALSE(file->contains(QStringLiteral("Halvex.currentModel")));
}

TEST(OverlayUserDefaults, TheStandardDefaultsComeBackAfterTheRun)
{
    const std::shared_ptr<UserDefaults> saved = UserDefaults::standardShared();
    ASSERT_TRUE(saved);
    EXPECT_EQ(&UserDefaults::standard(), saved.get());
    auto overlay = std::make_shared<OverlayUserDefaults>(saved, QHash<QString, QVariant>{{QStringLiteral("k"), 1}});
    UserDefaults::setStandard(overlay);
    EXPECT_EQ(&UserDefaults::standard(), overlay.get());
    // Other tests in this process use the same standard settings, so the saved object has to
    // return before this test ends.
    UserDefaults::setStandard(saved);
    EXPECT_EQ(&UserDefaults::standard(), saved.get());
}

}  // namespace

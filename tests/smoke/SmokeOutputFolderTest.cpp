/*
 * Checks claimOutputFolder on real temporary folders. Each table row fills a folder, claims it,
 * and then compares the listing and file contents with what was there before, whether the claim
 * was accepted or refused. A separate test covers missing parents, a path that is a plain file,
 * and the path cleaning done by standardised.
 */
#include "smoke/SmokeFailure.h"
#include "smoke/SmokeOutputFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

namespace {

using namespace LiveStudioSmoke;

struct FolderRow {
    const char* name;
    QStringList files;    // written before the claim, relative to the folder
    QStringList folders;  // made before the claim
    bool refused;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in messages instead
// of its raw bytes.
void PrintTo(const FolderRow& row, std::ostream* out)
{
    *out << row.name;
}

class ClaimOutputFolder : public ::testing::TestWithParam<FolderRow> {};

TEST_P(ClaimOutputFolder, RefusesOnlyAFolderHoldingAnOutputNameAndTouchesNothing)
{
    const FolderRow& row = GetParam();
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& name : row.folders)
        ASSERT_TRUE(QDir(folder).mkpath(name));
    for (const QString& name : row.files) {
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file closes at the end of each pass, so its bytes are written before the claim.
        file.write("kept");
    }
    // Hidden entries are listed too, or a change to the .hidden file of one row would go unseen.
    // The same filter is used after the claim so that the two lists can be compared.
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (row.refused) {
        try {
            claimOutputFolder(folder);
            // An exception of another type escapes the handler below and also fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message, folderTakenText);
        }
    } else {
        EXPECT_NO_THROW(claimOutputFolder(folder));
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    for (const QString& name : row.files) {
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("kept")) << name.toStdString();
    }
}

// Refusal depends on an exact name at the top level, whether file or folder: report.json.bak and
// old/report.json pass, while a chat-images folder alone is refused. The row names become test
// names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, ClaimOutputFolder,
    ::testing::Values(FolderRow{"empty", {}, {}, false},
                      FolderRow{"other_names", {QStringLiteral("notes.txt"), QStringLiteral(".hidden")},
                                {QStringLiteral("notes")}, false},
                      FolderRow{"name_only_inside_a_subfolder", {}, {QStringLiteral("old/report.json")}, false},
                      FolderRow{"name_with_another_ending", {QStringLiteral("report.json.bak")}, {}, false},
                      FolderRow{"chat_images_of_an_earlier_run", {}, {QStringLiteral("chat-images")}, true},
                      FolderRow{"automation_file", {QStringLiteral("automation.json")}, {}, true},
                      FolderRow{"finished_run", {QStringLiteral("report.json"), QStringLiteral("smoke_history.json")},
                                {QStringLiteral("projects")}, true}),
    [](const ::testing::TestParamInfo<FolderRow>& info) { return std::string(info.param.name); });

TEST(ClaimOutputFolderPaths, MakesMissingParentsAndFailsOnAFile)
{
    QTemporaryDir root;
    const QString deep = root.filePath(QStringLiteral("a/b/c"));
    EXPECT_NO_THROW(claimOutputFolder(deep));
    EXPECT_TRUE(QDir(deep).exists());

    const QString file = root.filePath(QStringLiteral("plain"));
    QFile plain(file);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("x");
    plain.close();
    bool failed = false;
    // A Failure would mean the folder was judged taken, so it is reported as an error. Only
    // another standard exception counts as the expected outcome.
    try {
        claimOutputFolder(file);
    } catch (const Failure&) {
        ADD_FAILURE() << "a file is not a taken folder";
    } catch (const std::exception&) {
        failed = true;
    }
    EXPECT_TRUE(failed);
    // None of x, y or z exists under the root, so the path must be cleaned as text: x/.. cancels
    // out and the single dot drops, leaving y/z.
    EXPECT_EQ(standardised(root.filePath(QStringLiteral("x/../y/./z"))), QDir::cleanPath(root.filePath(QStringLiteral("y/z"))));
}

}  // namespace

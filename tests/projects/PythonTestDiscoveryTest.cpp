/*
 * Checks how PythonTestDiscovery reads a project folder: where its tests start, which file name
 * patterns apply, and whether it is set up for pytest. Both tables work the same way: a row
 * describes files, the parameterised test writes them into a fresh Folder, and the result of one
 * call is compared with the row's answer. The row's name becomes part of the test's name, so it
 * must be unique in its table and hold only letters, digits or underscores.
 */
#include "ProjectFixtures.h"

#include "projects/PythonTestDiscovery.h"

using namespace projecttest;

namespace {

struct DiscoveryRow {
    const char* name;
    QStringList files;        // empty files; a name ending in "/" is a folder
    QStringList links;        // "target=>name", target relative to the project
    const char* start;        // "" when nothing is found
    QStringList patterns;
    // GoogleTest finds this by argument-dependent lookup and prints the name instead of the row's
    // raw bytes.
    friend void PrintTo(const DiscoveryRow& row, std::ostream* out) { *out << row.name; }
};

class Discovery : public testing::TestWithParam<DiscoveryRow> {};

TEST_P(Discovery, FindsTheStartFolderAndPatterns)
{
    const DiscoveryRow& row = GetParam();
    Folder project;
    // The casts to void give both branches one type, whatever mkdir and write return.
    for (const QString& file : row.files)
        file.endsWith(QLatin1Char('/')) ? void(project.mkdir(file)) : void(project.write(file, ""));
    // Links come after the files so that their targets exist. "real.py=>test_link.py" makes
    // test_link.py in the project point at its real.py.
    for (const QString& link : row.links) {
        const QStringList parts = link.split(QStringLiteral("=>"));
        project.link(project.path(parts.at(0)), parts.at(1));
    }
    const auto found = PythonTestDiscovery::find(project.path());
    if (QString::fromLatin1(row.start).isEmpty()) {
        EXPECT_FALSE(found.has_value());
        return;
    }
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->startDirectory, QString::fromLatin1(row.start));
    EXPECT_EQ(found->patterns, row.patterns);
}

// The tests folder is tried first, and the project folder when that yields no match: a lone
// tests/helper.py leads to ".". The name test_x_test.py fits both patterns but counts for the
// prefix alone, so one pattern comes back.
INSTANTIATE_TEST_SUITE_P(
    Folders, Discovery,
    testing::Values(
        DiscoveryRow{"TestsFolderWins", {"tests/test_api.py", "api_test.py"}, {}, "tests", {"test*.py"}},
        DiscoveryRow{"EmptyTestsFallsBackToProject", {"tests/helper.py", "api_test.py"}, {}, ".", {"*_test.py"}},
        DiscoveryRow{"BothPatternsPrefixFirst", {"tests/b_test.py", "tests/test_a.py"}, {}, "tests", {"test*.py", "*_test.py"}},
        DiscoveryRow{"PrefixRuleComesFirst", {"tests/test_x_test.py"}, {}, "tests", {"test*.py"}},
        DiscoveryRow{"NearMissesCountForNothing", {"conftest.py", "Test_api.py", "api_tests.py", "test_data.py/"}, {}, "", {}},
        DiscoveryRow{"LinksAreNotTestFiles", {"real.py"}, {"real.py=>test_link.py"}, "", {}},
        DiscoveryRow{"SubfoldersAreNotLookedAt", {"tests/unit/test_a.py"}, {}, "", {}},
        DiscoveryRow{"LinkedTestsFolderIsSkipped", {"elsewhere/test_a.py", "b_test.py"}, {"elsewhere=>tests"}, ".", {"*_test.py"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct PytestRow {
    const char* name;
    const char* pyproject;  // nullptr: none
    bool pytestIni;
    bool expected;
    friend void PrintTo(const PytestRow& row, std::ostream* out) { *out << row.name; }
};

class PytestConfiguration : public testing::TestWithParam<PytestRow> {};

TEST_P(PytestConfiguration, IsReadFromTheConfigurationFiles)
{
    const PytestRow& row = GetParam();
    Folder project;
    if (row.pytestIni)
        project.write(QStringLiteral("pytest.ini"), "[pytest]\n");
    if (row.pyproject)
        project.write(QStringLiteral("pyproject.toml"), row.pyproject);
    EXPECT_EQ(PythonTestDiscovery::usesPytest(project.path()), row.expected);
}

// A '#' hides the rest of its line, a hyphen ends a word so pytest-cov counts, and mypytest does
// not. The bytes \xff\xfe are not valid UTF-8, which rules the file out although the word pytest
// follows.
INSTANTIATE_TEST_SUITE_P(
    Files, PytestConfiguration,
    testing::Values(PytestRow{"PytestIni", nullptr, true, true},
                    PytestRow{"TableHeader", "[project]\nname='x'\n[tool.pytest.ini_options]\n", false, true},
                    PytestRow{"CoverageDependency", "dependencies = [\"pytest-cov\"]\n", false, true},
                    PytestRow{"AnyCase", "# tools\nrunner = 'PyTest'\n", false, true},
                    PytestRow{"OnlyInAComment", "name = 'x' # pytest later\n", false, false},
                    PytestRow{"PartOfAWord", "dependencies = ['mypytest']\n", false, false},
                    PytestRow{"NotUtf8", "a = '\xff\xfe pytest'\n", false, false},
                    PytestRow{"Nothing", nullptr, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PytestConfiguration, LinkedIniDoesNotCountAndLargeProjectFileIsIgnored)
{
    Folder project;
    project.write(QStringLiteral("real.ini"), "[pytest]\n");
    project.link(project.path(QStringLiteral("real.ini")), QStringLiteral("pytest.ini"));
    EXPECT_FALSE(PythonTestDiscovery::usesPytest(project.path()));
    // The header alone would count, as the TableHeader row shows. The padding brings the file to
    // 1048576 + 26 bytes, just over 1 MiB, so its size is what makes the answer false.
    project.write(QStringLiteral("pyproject.toml"), QByteArray("[tool.pytest.ini_options]\n") + QByteArray(1048576, ' '));
    EXPECT_FALSE(PythonTestDiscovery::usesPytest(project.path()));
}

}  // namespace

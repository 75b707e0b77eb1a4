// The texts an apply records of what it writes, replaces and removes stay
// within one budget for the whole apply, however many large text files a run
// wrote: each entry is still recorded, past the budget without its text.
#include "projects/ProjectFixtures.h"

#include "confined/LayerApply.h"
#include "confined/LayerTexts.h"

#include <QFileInfo>

#include <sys/stat.h>

using namespace projecttest;

namespace {

struct BudgetRow {
    const char* name;
    int replaced;       // project files the layer writes over
    int removedFolders; // project folders of kFilesPerFolder files, each replaced by a file
    int made;           // files the layer makes
    friend void PrintTo(const BudgetRow& row, std::ostream* out) { *out << row.name; }
};

constexpr int kFilesPerFolder = 6;

// Half a mebibyte of text, its lines naming tag.
QByteArray largeText(const QByteArray& tag)
{
    QByteArray line = tag + ": some line of text\n";
    QByteArray text;
    while (text.size() + line.size() <= (512 << 10))
        text += line;
    return text;
}

class TextBudget : public testing::TestWithParam<BudgetRow> {};

TEST_P(TextBudget, KeepsTheRecordedTextsWithinItAndEveryEntry)
{
    const BudgetRow& row = GetParam();
    Folder project;
    Folder layer;
    const QString folder = QDir(project.path()).canonicalPath();
    for (int i = 0; i < row.replaced; ++i)
        project.write(QStringLiteral("src/%1.txt").arg(i), largeText("old " + QByteArray::number(i)));
    for (int f = 0; f < row.removedFolders; ++f) {
        for (int i = 0; i < kFilesPerFolder; ++i)
            project.write(QStringLiteral("gone%1/%2.txt").arg(f).arg(i), largeText("gone " + QByteArray::number(i)));
    }
    const std::optional<ConfinedTree> before = ConfinedTree::scan({folder}, 1000);
    ASSERT_TRUE(before);
    for (int i = 0; i < row.replaced; ++i)
        layer.write(QStringLiteral("src/%1.txt").arg(i), largeText("new " + QByteArray::number(i)));
    for (int f = 0; f < row.removedFolders; ++f)
        layer.write(QStringLiteral("gone%1").arg(f), "now a file\n");
    for (int i = 0; i < row.made; ++i)
        layer.write(QStringLiteral("made/%1.txt").arg(i), largeText("made " + QByteArray::number(i)));
    ::chmod(QFile::encodeName(layer.path()).constData(), 0700);

    const LayerOutcome outcome = layerapply::apply(folder, layer.path(), *before);
    ASSERT_TRUE(outcome.refused.isEmpty()) << layerapply::displayPath(outcome.refused.first().path).toStdString();
    // Each entry recorded: the files and folders, each removed folder with its files.
    const qsizetype entries = row.replaced + row.removedFolders * (kFilesPerFolder + 2) + (row.made ? row.made + 1 : 0);
    EXPECT_EQ(outcome.written.size(), entries);
    qint64 texts = 0;
    qsizetype withText = 0;
    for (const LayerOutcome::Written& one : outcome.written) {
        texts += one.before.value_or(QByteArray()).size() + one.after.value_or(QByteArray()).size();
        withText += one.before || one.after ? 1 : 0;
    }
    EXPECT_LE(texts, layertexts::kTextBudget);
    // The first ones still come with their texts.
    EXPECT_GT(withText, 0);
    EXPECT_EQ(QFileInfo(project.path(QStringLiteral("gone0"))).isFile(), row.removedFolders > 0);
}

INSTANTIATE_TEST_SUITE_P(LayerApply, TextBudget,
                         testing::Values(BudgetRow{"replaced", 12, 0, 0}, BudgetRow{"removedFolders", 0, 2, 0},
                                         BudgetRow{"made", 0, 0, 12}, BudgetRow{"all", 4, 1, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

#include "trace/TurnChangedFiles.h"

#include <gtest/gtest.h>

#include <QUuid>

namespace {

using State = ChatOperation::State;

OperationCodePreview preview(const QString& path, qint64 added, qint64 removed, bool snapshot = false,
                             OperationCodePreview::Kind kind = OperationCodePreview::Kind::edit)
{
    OperationCodePreview p;
    p.kind = kind;
    p.fileName = path.section(u'/', -1);
    p.filePath = path;
    p.addedLines = added;
    p.removedLines = removed;
    if (kind == OperationCodePreview::Kind::edit)
        p.oldText = QStringLiteral("old");
    if (snapshot)
        p.isFileSnapshot = true;
    return p;
}

ChatOperation op(const OperationCodePreview& p, std::optional<State> state = State::applied)
{
    ChatOperation operation;
    operation.id = QUuid::createUuid();
    operation.codePreview = p;
    operation.state = state;
    return operation;
}

const QString a = QStringLiteral("/p/a.txt");

TEST(TurnChangedFiles, OnlyAppliedChangesCount)
{
    ChatOperation shell;
    shell.id = QUuid::createUuid();
    shell.state = State::applied;
    EXPECT_TRUE(turnchangedfiles::from({op(preview(a, 1, 0), State::failed), op(preview(a, 1, 0), State::interrupted),
                                        op(preview(a, 1, 0), State::draft), op(preview(a, 1, 0), std::nullopt), shell},
                                       std::nullopt)
                    .isEmpty());
}

TEST(TurnChangedFiles, SnippetCountsAddUpAndWholeFileCountsReplaceThem)
{
    const QList<TurnChangedFile> snippets =
        turnchangedfiles::from({op(preview(a, 3, 1)), op(preview(a, 2, 2))}, std::nullopt);
    ASSERT_EQ(snippets.size(), 1);
    EXPECT_EQ(snippets[0].added, 5);
    EXPECT_EQ(snippets[0].removed, 3);

    const QList<ChatOperation> mixed{op(preview(a, 3, 1)), op(preview(a, 10, 4, true))};
    const QList<TurnChangedFile> whole = turnchangedfiles::from(mixed, std::nullopt);
    ASSERT_EQ(whole.size(), 1);
    EXPECT_EQ(std::pair(whole[0].added, whole[0].removed), std::pair(qint64(10), qint64(4)));

    const QList<TurnChangedFile> after = turnchangedfiles::from(mixed + QList{op(preview(a, 1, 1))}, std::nullopt);
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(std::pair(after[0].added, after[0].removed), std::pair(qint64(11), qint64(5)));
    EXPECT_EQ(after[0].item.state, State::applied);
    EXPECT_FALSE(after[0].item.isLiveStreaming);
}

TEST(TurnChangedFiles, ItemIsTheLatestChangeAndNewnessTheFirst)
{
    OperationCodePreview created = preview(a, 2, 0, true, OperationCodePreview::Kind::write);
    OperationCodePreview rewrittenAsNew = preview(QStringLiteral("/p/b.txt"), 1, 0, true);
    rewrittenAsNew.createdNewFile = true;
    OperationCodePreview second = preview(a, 1, 1);
    second.content = QStringLiteral("second");
    const QList<TurnChangedFile> files = turnchangedfiles::from(
        {op(created), op(preview(QStringLiteral("/p/b.txt"), 1, 1)), op(second), op(rewrittenAsNew)}, std::nullopt);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].id(), a) << "order of first change";
    EXPECT_TRUE(files[0].isNew) << "created in the turn, edited afterwards";
    EXPECT_EQ(files[0].item.preview.content.toString(), QStringLiteral("second"));
    EXPECT_FALSE(files[1].isNew) << "first edited, later rewritten as new";
}

TEST(TurnChangedFiles, RelativeAndAbsolutePathsOfOneFileMerge)
{
    const QList<TurnChangedFile> files =
        turnchangedfiles::from({op(preview(QStringLiteral("src/../a.txt"), 1, 0)), op(preview(a, 1, 0))},
                               QUrl::fromLocalFile(QStringLiteral("/p")));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].added, 2);
    EXPECT_EQ(files[0].item.filePath, QStringLiteral("a.txt"));
}

}  // namespace

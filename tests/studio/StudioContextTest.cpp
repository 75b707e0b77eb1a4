#include "studio/StudioContext.h"

#include "base/Text.h"
#include "projects/ProjectFixtures.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using projecttest::Folder;
using Kind = ComposerContextChip::Kind;

QString lines(int count)
{
    QStringList out;
    for (int k = 1; k <= count; ++k)
        out << QStringLiteral("line %1").arg(k);
    return out.join(u'\n') + u'\n';
}

struct Project : Folder {
    StudioContext context() const
    {
        StudioContext context;
        context.folder = QUrl::fromLocalFile(QFileInfo(path()).canonicalFilePath());
        context.roots = {*context.folder};
        return context;
    }
};

QString failure(const std::function<void()>& run)
{
    try {
        run();
    } catch (const UserFacingError& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

QList<StudioContext::Document> resolve(const StudioContext& context, const QList<ComposerContextChip>& chips)
{
    return async::runBlocking(context.resolve(chips));
}

TEST(StudioContextChips, IdsTitlesAndSymbols)
{
    const QUuid run = QUuid::fromString(QStringLiteral("{0b4c2d7e-1111-4222-8333-944455556666}"));
    const struct {
        ComposerContextChip chip;
        QString id;
        QString title;
        QString shortcut;
    } rows[] = {
        {ComposerContextChip::codeAnchor({QStringLiteral("src/main.c"), 42, QStringLiteral("x")}),
         QStringLiteral("source:42:src/main.c"), QStringLiteral("main.c : 第 42 行"), QStringLiteral("main.c : 第 42 行")},
        {ComposerContextChip::codeAnchor({QStringLiteral("src/main.c"), std::nullopt, std::nullopt}),
         QStringLiteral("source:0:src/main.c"), QStringLiteral("src/main.c"), QStringLiteral("src/main.c")},
        {ComposerContextChip::draftPatch(run, QStringLiteral("A"), QStringLiteral("p")),
         QStringLiteral("draft:0B4C2D7E-1111-4222-8333-944455556666:A"), QStringLiteral("A 稿 · 变更"),
         QStringLiteral("A 稿 · 变更")},
        {ComposerContextChip::gitDiff(), QStringLiteral("git"), QStringLiteral("Git 未提交改动"),
         QStringLiteral("当前 Git 未提交改动")},
        {ComposerContextChip::recentVerification(), QStringLiteral("verification"), QStringLiteral("最近运行/测试输出"),
         QStringLiteral("最近一次运行/测试输出")},
        {ComposerContextChip::changedFiles(), QStringLiteral("changes"), QStringLiteral("本轮变更文件"),
         QStringLiteral("本轮已变更文件")},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.chip.id(), row.id);
        EXPECT_EQ(row.chip.title(), row.title);
        EXPECT_EQ(row.chip.shortcut(), row.shortcut);
        EXPECT_FALSE(row.chip.symbol().isEmpty());
    }
    // The recorded text is no part of the id.
    EXPECT_EQ(ComposerContextChip::codeAnchor({QStringLiteral("a"), 1, QStringLiteral("x")}).id(),
              ComposerContextChip::codeAnchor({QStringLiteral("a"), 1, QStringLiteral("y")}).id());
}

TEST(StudioContextExcerpt, WindowsAroundTheCitedLine)
{
    Project project;
    project.write(QStringLiteral("five.txt"), lines(5).toUtf8());
    project.write(QStringLiteral("hundred.txt"), lines(100).toUtf8());
    project.write(QStringLiteral("empty.txt"), "");
    const StudioContext context = project.context();
    EXPECT_EQ(context.excerpt({QStringLiteral("five.txt"), 3, QStringLiteral("line 3")}),
              QStringLiteral("five.txt:3\n1 | line 1\n2 | line 2\n3 | line 3\n4 | line 4\n5 | line 5"));
    const QStringList rows = context.excerpt({QStringLiteral("hundred.txt"), 20, std::nullopt}).split(u'\n');
    ASSERT_EQ(rows.size(), 14);
    EXPECT_EQ(rows[1], QStringLiteral("14 | line 14"));
    EXPECT_EQ(rows.last(), QStringLiteral("26 | line 26"));
    EXPECT_EQ(context.excerpt({QStringLiteral("five.txt"), std::nullopt, std::nullopt}).count(u'\n'), 5);
    EXPECT_EQ(context.excerpt({QStringLiteral("empty.txt"), std::nullopt, std::nullopt}), QStringLiteral("empty.txt\n"));
}

TEST(StudioContextExcerpt, RefusalsAndChangedLines)
{
    Project project;
    project.write(QStringLiteral("five.txt"), lines(5).toUtf8());
    project.write(QStringLiteral(".hidden/a.txt"), "x\n");
    Folder outside;
    outside.write(QStringLiteral("o.txt"), "o\n");
    const StudioContext context = project.context();
    const QString refused = QStringLiteral("引用的文件不在当前项目中，或可能包含凭据。");
    const QString changed3 = QStringLiteral("「five.txt」第 3 行已变化，请重新选择。");
    StudioContext unbound;
    const struct {
        const StudioContext* context;
        CodeSelectionAnchor anchor;
        QString message;
    } rows[] = {
        {&context, {QStringLiteral("five.txt"), 0, std::nullopt}, QStringLiteral("「five.txt」第 0 行已变化，请重新选择。")},
        {&context, {QStringLiteral("five.txt"), 6, std::nullopt}, QStringLiteral("「five.txt」第 6 行已变化，请重新选择。")},
        {&context, {QStringLiteral("five.txt"), 3, QStringLiteral("line 3 edited")}, changed3},
        {&context, {QStringLiteral(".hidden/a.txt"), std::nullopt, std::nullopt}, refused},
        {&context, {outside.path(QStringLiteral("o.txt")), std::nullopt, std::nullopt}, refused},
        {&unbound, {QStringLiteral("five.txt"), std::nullopt, std::nullopt}, refused},
        {&context, {QStringLiteral("missing.txt"), std::nullopt, std::nullopt}, QStringLiteral("文件不可读或路径含符号链接。")},
    };
    for (const auto& row : rows)
        EXPECT_EQ(failure([&] { row.context->excerpt(row.anchor); }), row.message) << row.anchor.reference().toStdString();

    // A delivered file outside the folders may be cited by its absolute path.
    StudioContext delivered = context;
    delivered.outputs = {QUrl::fromLocalFile(outside.path(QStringLiteral("o.txt")))};
    EXPECT_TRUE(delivered.excerpt({outside.path(QStringLiteral("o.txt")), std::nullopt, std::nullopt}).endsWith(
        QStringLiteral("1 | o")));
}

TEST(StudioContextExcerpt, MasksAKeyBlockThatBeginsAboveTheWindow)
{
    Project project;
    QString text = QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\n");
    for (int k = 0; k < 10; ++k)
        text += QStringLiteral("b3BlbnNzaC1rZXktdjEAAAA%1\n").arg(k);
    text += QStringLiteral("-----END OPENSSH PRIVATE KEY-----\nplain\n");
    project.write(QStringLiteral("notes.txt"), text.toUtf8());
    const QString excerpt = project.context().excerpt({QStringLiteral("notes.txt"), 11, std::nullopt});
    EXPECT_FALSE(excerpt.contains(QStringLiteral("b3BlbnNz")));
    EXPECT_TRUE(excerpt.contains(QStringLiteral("11 | [敏感内容已隐藏]")));
    EXPECT_TRUE(excerpt.endsWith(QStringLiteral("13 | plain")));
}

TEST(StudioContextResolve, BudgetsMaskingAndEmptyChips)
{
    const QUuid run = QUuid::createUuid();
    const QString big = QStringLiteral("token sk-abcdefghijklmnop\n") + QString(60000, u'x');
    StudioContext context;
    QList<StudioContext::Document> documents =
        resolve(context, {ComposerContextChip::draftPatch(run, QStringLiteral("A"), big)});
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(documents[0].name, QStringLiteral("A 稿 · 变更"));
    EXPECT_EQ(text::utf8Size(documents[0].body), 48000);
    EXPECT_TRUE(documents[0].body.startsWith(QStringLiteral("[敏感内容已隐藏]\n")));
    EXPECT_TRUE(documents[0].body.endsWith(QStringLiteral("\n[… 已截取部分内容 …]")));

    documents = resolve(context, {ComposerContextChip::draftPatch(run, QStringLiteral("A"), big),
                                  ComposerContextChip::draftPatch(run, QStringLiteral("B"), big),
                                  ComposerContextChip::draftPatch(run, QStringLiteral("C"), big)});
    ASSERT_EQ(documents.size(), 3);
    EXPECT_EQ(documents[2].name, QStringLiteral("C 稿 · 变更"));
    for (const auto& document : documents)
        EXPECT_EQ(text::utf8Size(document.body), 32000);

    EXPECT_TRUE(resolve(context, {}).isEmpty());
    EXPECT_EQ(failure([&] { resolve(context, {ComposerContextChip::recentVerification()}); }),
              QStringLiteral("「最近运行/测试输出」暂无可用内容，请移除此引用或重新选择。"));
    EXPECT_EQ(failure([&] { resolve(context, {ComposerContextChip::changedFiles()}); }),
              QStringLiteral("「本轮变更文件」暂无可用内容，请移除此引用或重新选择。"));
    EXPECT_EQ(failure([&] { resolve(context, {ComposerContextChip::gitDiff()}); }), QStringLiteral("请先绑定项目目录。"));
}

TEST(StudioContextResolve, RecentOutputFromTheCommandOrTheTerminal)
{
    StudioContext context;
    ChatOperation command;
    command.detail = QStringLiteral("pytest -q");
    command.outputPreview = QStringLiteral("1 failed\npassword=hunter2");
    command.exitCode = 1;
    context.latestCommand = command;
    context.verificationSummary = [](const ChatOperation&) { return QStringLiteral("测试失败"); };
    QList<StudioContext::Document> documents = resolve(context, {ComposerContextChip::recentVerification()});
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(documents[0].body, QStringLiteral("pytest -q\n测试失败\n1 failed\n[敏感内容已隐藏]"));

    StudioContext terminal;
    terminal.terminal = QStringLiteral("$ make\n\x1b[31merror\x1b[0m: no rule\n");
    documents = resolve(terminal, {ComposerContextChip::recentVerification()});
    EXPECT_EQ(documents[0].body, QStringLiteral("$ make\nerror: no rule"));
    EXPECT_TRUE(terminal.hasVerification());
}

TEST(StudioContextCandidates, FixedChipsThenFiles)
{
    StudioContext context;
    context.latestCommand = ChatOperation();
    context.files = {TurnChangedFile()};
    StudioProjectIndex index;
    index.isGit = true;
    index.entries = StudioProjectIndex::build(
        {QStringLiteral("src/git.c"), QStringLiteral("src/main.c"), QStringLiteral("gone.c")},
        {{QStringLiteral("gone.c"), QStringLiteral("D")}});
    QStringList ids;
    for (const ComposerContextChip& chip : context.candidates(index, QString()))
        ids << chip.id();
    EXPECT_EQ(ids, (QStringList{"git", "verification", "changes", "source:0:src/git.c", "source:0:src/main.c"}));
    ids.clear();
    for (const ComposerContextChip& chip : context.candidates(index, QStringLiteral("GIT")))
        ids << chip.id();
    EXPECT_EQ(ids, (QStringList{"git", "source:0:src/git.c"}));
}

struct Repo : Project {
    Repo() { git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")}); }
    void commitAll()
    {
        git({QStringLiteral("add"), QStringLiteral("-A")});
        git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("c")});
    }
};

TEST(StudioContextGit, ListsAllowedChangesWithTheirDiffs)
{
    Repo repo;
    repo.write(QStringLiteral("a.txt"), "a\n");
    repo.write(QStringLiteral("gone.txt"), "g\n");
    repo.commitAll();
    StudioContext context = repo.context();
    EXPECT_EQ(async::runBlocking(context.gitDiff()), QStringLiteral("当前没有可引用的 Git 改动。"));

    repo.write(QStringLiteral("a.txt"), "b\n");
    QFile::remove(repo.path(QStringLiteral("gone.txt")));
    repo.write(QStringLiteral("new.txt"), "n\n");
    repo.write(QStringLiteral("secret.pem"), "k\n");
    // An external diff driver in the repository's config must never run.
    const QString marker = repo.path(QStringLiteral("ran-external"));
    repo.write(QStringLiteral("ext.sh"), "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n");
    QFile::setPermissions(repo.path(QStringLiteral("ext.sh")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    repo.git({QStringLiteral("config"), QStringLiteral("diff.external"), repo.path(QStringLiteral("ext.sh"))});
    const QString text = async::runBlocking(context.gitDiff());
    EXPECT_TRUE(text.startsWith(QStringLiteral("Git 状态\n M a.txt\n D gone.txt\n?? ext.sh\n?? new.txt\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("secret.pem")));
    EXPECT_TRUE(text.contains(QStringLiteral("+b")));
    EXPECT_TRUE(text.contains(QStringLiteral("-g")));
    EXPECT_TRUE(text.contains(QStringLiteral("+n")));
    EXPECT_FALSE(text.contains(QStringLiteral("仅显示部分改动")));
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST(StudioContextGit, SixteenDiffsAtMost)
{
    Repo repo;
    repo.write(QStringLiteral("keep.txt"), "k\n");
    repo.commitAll();
    for (int k = 0; k < 17; ++k)
        repo.write(QStringLiteral("f%1.txt").arg(k, 2, 10, QLatin1Char('0')), QStringLiteral("body %1\n").arg(k).toUtf8());
    const QString text = async::runBlocking(repo.context().gitDiff());
    EXPECT_EQ(text.count(QStringLiteral("\n?? f")), 17);
    EXPECT_TRUE(text.contains(QStringLiteral("+body 15")));
    EXPECT_FALSE(text.contains(QStringLiteral("+body 16")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n[… 仅显示部分改动 …]")));
}

}  // namespace

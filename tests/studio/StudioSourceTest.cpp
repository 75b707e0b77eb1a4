#include "studio/StudioSource.h"

#include "base/CredentialMask.h"
#include "base/MarkedLimit.h"
#include "base/Text.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

struct PathRow {
    const char* name;
    QString path;
    bool allowed;
};

void PrintTo(const PathRow& row, std::ostream* os)
{
    *os << row.name;
}

class PathRule : public testing::TestWithParam<PathRow> {};

TEST_P(PathRule, DecidesWhetherAPathMayBeQuoted)
{
    EXPECT_EQ(StudioSource::allowed(GetParam().path), GetParam().allowed) << GetParam().path.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    StudioSource, PathRule,
    testing::Values(PathRow{"plain", QStringLiteral("src/app/main.cpp"), true},
                    PathRow{"empty", QString(), false},
                    PathRow{"hiddenFolder", QStringLiteral("src/.cache/a.txt"), false},
                    PathRow{"parent", QStringLiteral("src/../a.txt"), false},
                    PathRow{"dot", QStringLiteral("./a.txt"), false},
                    PathRow{"buildAnyCase", QStringLiteral("Build/out.txt"), false},
                    PathRow{"nodeModules", QStringLiteral("web/NODE_MODULES/x/index.js"), false},
                    PathRow{"skippedFile", QStringLiteral("config/secrets.json"), false},
                    PathRow{"pemExtension", QStringLiteral("keys/server.PEM"), false},
                    PathRow{"sqlite", QStringLiteral("data/app.sqlite"), false},
                    PathRow{"lineFeed", QStringLiteral("a\nb.txt"), false},
                    PathRow{"lineSeparator", QStringLiteral("a\u2028b.txt"), false},
                    PathRow{"carriageReturn", QStringLiteral("a\rb.txt"), false},
                    PathRow{"nul", QString::fromUtf16(u"a\0b.txt", 7), false},
                    PathRow{"containsCredentials", QStringLiteral("docs/my-credentials-notes.md"), false},
                    PathRow{"envFile", QStringLiteral("app/.env"), false},
                    PathRow{"onlySlashes", QStringLiteral("///"), true}),
    [](const testing::TestParamInfo<PathRow>& info) { return std::string(info.param.name); });

struct MaskRow {
    const char* name;
    QString input;
    QString expected;
};

void PrintTo(const MaskRow& row, std::ostream* os)
{
    *os << row.name;
}

class Masking : public testing::TestWithParam<MaskRow> {};

TEST_P(Masking, ReplacesWholeLinesAndKeepsTheirCount)
{
    const QString out = credentialmask::redacted(GetParam().input);
    EXPECT_EQ(out, GetParam().expected);
    QString normalised = GetParam().input;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(out.count(u'\n'), normalised.count(u'\n'));
}

const QString kHidden = QStringLiteral("[敏感内容已隐藏]");

INSTANTIATE_TEST_SUITE_P(
    StudioSource, Masking,
    testing::Values(
        MaskRow{"password", QStringLiteral("a\nPASSWORD = hunter2\nb"), QStringLiteral("a\n") + kHidden + "\nb"},
        MaskRow{"quotedJsonKey", QStringLiteral("{\n  \"api_key\": \"abc\"\n}"), "{\n" + kHidden + "\n}"},
        MaskRow{"cookieColon", QStringLiteral("Cookie: id=1"), kHidden},
        MaskRow{"wordWithoutValue", QStringLiteral("reset the password here"),
                QStringLiteral("reset the password here")},
        MaskRow{"bearer", QStringLiteral("curl -H 'x: Bearer abc.def'"), kHidden},
        MaskRow{"vendorPrefix", QStringLiteral("key sk-abcdefghij12"), kHidden},
        MaskRow{"githubPrefix", QStringLiteral("use ghp_0123456789abc"), kHidden},
        MaskRow{"shortPrefixStays", QStringLiteral("sk-short"), QStringLiteral("sk-short")},
        MaskRow{"urlUserInfo", QStringLiteral("git clone https://me:pw@host/r.git"), kHidden},
        MaskRow{"crlf", QStringLiteral("a\r\ntoken=1\r\nb"), QStringLiteral("a\n") + kHidden + "\nb"},
        MaskRow{"pemBlock",
                QStringLiteral("x\n-----BEGIN RSA PRIVATE KEY-----\nMIIE\nabcd\n-----END RSA PRIVATE KEY-----\ny"),
                "x\n" + kHidden + "\n" + kHidden + "\n" + kHidden + "\n" + kHidden + "\ny"},
        MaskRow{"certificateStays", QStringLiteral("-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----"),
                QStringLiteral("-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----")}),
    [](const testing::TestParamInfo<MaskRow>& info) { return std::string(info.param.name); });

TEST(StudioSourceLimit, CutsWithinTheBudgetBetweenCharacters)
{
    const QString marker = QStringLiteral("\n[… 已截取部分内容 …]");
    EXPECT_EQ(text::utf8Size(marker), 32);
    EXPECT_EQ(markedlimit::limit(QString(10, u'a'), 5), QString());
    EXPECT_EQ(markedlimit::limit(QString(100, u'a'), 40), QString(8, u'a') + marker);
    EXPECT_EQ(markedlimit::limit(QString(40, u'a'), 40), QString(40, u'a'));
    EXPECT_EQ(markedlimit::limit(QString(40, u'a'), 32), QString());
    // "中" is three bytes: a budget of 32 + 4 holds one of them, not two.
    EXPECT_EQ(markedlimit::limit(QStringLiteral("中中中中中中中中中中中中中中"), 36), QStringLiteral("中") + marker);
    // "e" with a combining accent is one character of three bytes.
    const QString composed = QStringLiteral("ae\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301");
    const QString cut = markedlimit::limit(composed, 35);
    EXPECT_EQ(cut, QStringLiteral("a") + marker);
    for (qsizetype budget = 33; budget < 60; ++budget)
        EXPECT_LE(text::utf8Size(markedlimit::limit(composed + composed, budget)), budget);
}

QString numbered(int count, int replaced = -1, const QString& with = QStringLiteral("changed"))
{
    QStringList lines;
    for (int k = 1; k <= count; ++k)
        lines << (k == replaced ? with : QStringLiteral("line %1").arg(k));
    return lines.join(u'\n') + u'\n';
}

TEST(StudioSourceUnified, OneReplacedLineGivesOneHunkWithThreeRowsOfContext)
{
    const QString diff = StudioSource::unified(numbered(20), numbered(20, 10));
    EXPECT_EQ(diff, QStringLiteral("@@ -7,7 +7,7 @@\n line 7\n line 8\n line 9\n-line 10\n+changed\n line 11\n line 12\n line 13"));
}

TEST(StudioSourceUnified, NearbyChangesShareAHunkAndDistantOnesDoNot)
{
    QStringList before = numbered(30).split(u'\n');
    QStringList six = before;
    six[4] = QStringLiteral("x");
    six[11] = QStringLiteral("y");  // six unchanged rows between
    EXPECT_EQ(StudioSource::unified(before.join(u'\n'), six.join(u'\n')).count(QStringLiteral("@@ -")), 1);
    QStringList seven = before;
    seven[4] = QStringLiteral("x");
    seven[12] = QStringLiteral("y");  // seven unchanged rows between
    EXPECT_EQ(StudioSource::unified(before.join(u'\n'), seven.join(u'\n')).count(QStringLiteral("@@ -")), 2);
}

TEST(StudioSourceUnified, EdgeTexts)
{
    EXPECT_EQ(StudioSource::unified(QString(), QStringLiteral("a\nb\n")), QStringLiteral("@@ -0,0 +1,2 @@\n+a\n+b"));
    EXPECT_EQ(StudioSource::unified(QStringLiteral("a\nb\n"), QString()), QStringLiteral("@@ -1,2 +0,0 @@\n-a\n-b"));
    EXPECT_EQ(StudioSource::unified(numbered(5), numbered(5)), QString());
    // Too many differing lines: the old text (cut) and the new text instead.
    QStringList oldLines, newLines;
    for (int k = 0; k < 400; ++k) {
        oldLines << QStringLiteral("old %1").arg(k);
        newLines << QStringLiteral("new %1").arg(k);
    }
    const QString fallback = StudioSource::unified(oldLines.join(u'\n'), newLines.join(u'\n'));
    EXPECT_TRUE(fallback.startsWith(QStringLiteral("修改前\nold 0\n")));
    EXPECT_TRUE(fallback.endsWith(QStringLiteral("\n修改后\n") + newLines.join(u'\n')));
}

TurnChangedFile changed(const QString& path, const QString& content, std::optional<QString> oldText, bool snapshot,
                        bool isNew = false)
{
    TurnChangedFile file;
    file.item.filePath = path;
    file.item.preview.fileName = path.section(u'/', -1);
    file.item.preview.content = content;
    if (oldText)
        file.item.preview.oldText = CompactText(*oldText);
    file.item.preview.isFileSnapshot = snapshot;
    file.isNew = isNew;
    file.added = 1;
    file.removed = 1;
    return file;
}

TEST(StudioSourceChangedFiles, SectionsPerKindOfPreview)
{
    const QString out = StudioSource::changedFiles(
        {changed(QStringLiteral("src/a.c"), QStringLiteral("int b;"), QStringLiteral("int a;"), false),
         changed(QStringLiteral("/abs/dir/new.c"), QStringLiteral("x\ntoken = 9\n"), std::nullopt, true, true),
         changed(QStringLiteral("src/d.c"), QStringLiteral("1\n2\n"), QStringLiteral("1\n3\n"), true),
         changed(QStringLiteral(".env"), QStringLiteral("SECRET=1"), std::nullopt, true)},
        48000);
    EXPECT_EQ(out, QStringLiteral("\nsrc/a.c  +1 \u22121\n原片段\nint a;\n提交片段\nint b;\n"
                                  "\nnew.c  +1 \u22121\n当前源码\nx\n[敏感内容已隐藏]\n\n"
                                  "\nsrc/d.c  +1 \u22121\n@@ -1,2 +1,2 @@\n 1\n-3\n+2\n"));
}

TEST(StudioSourceChangedFiles, SharesTheBudgetAndStopsWhenLittleRemains)
{
    const QString big(60000, u'x');
    QList<TurnChangedFile> three;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        three << changed(QString::fromLatin1(name), big, std::nullopt, false);
    const QString out = StudioSource::changedFiles(three, 48000);
    EXPECT_LE(text::utf8Size(out), 48000);
    const QStringList parts = out.split(QStringLiteral("\n[… 已截取部分内容 …]"));
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(text::utf8Size(parts[0]) + 32, 16000);

    // A small first file leaves more for the rest; nothing after fewer than 81 bytes remain.
    QList<TurnChangedFile> files{changed(QStringLiteral("s.txt"), QStringLiteral("s"), std::nullopt, false),
                                 changed(QStringLiteral("b.txt"), big, std::nullopt, false),
                                 changed(QStringLiteral("c.txt"), big, std::nullopt, false)};
    const QString tight = StudioSource::changedFiles(files, 600);
    EXPECT_TRUE(tight.contains(QStringLiteral("s.txt")));
    EXPECT_TRUE(tight.contains(QStringLiteral("b.txt")));
    EXPECT_FALSE(tight.contains(QStringLiteral("c.txt")));
    EXPECT_LE(text::utf8Size(tight), 600);
}

}  // namespace

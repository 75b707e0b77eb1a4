#include "trace/TerminalOutputBuffer.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

const QString kMask = QStringLiteral("\u2022\u2022\u2022");

QByteArray fixture(const char* name)
{
    QFile file(QStringLiteral(TAMSEL_TEST_DATA "/terminal/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

QString previewOf(const QByteArray& bytes)
{
    return TerminalOutputBuffer::previewOf(bytes).value_or(QStringLiteral("<none>"));
}

struct CleanRow {
    const char* name;
    QByteArray output;
    QString expected;
    friend void PrintTo(const CleanRow& row, std::ostream* out) { *out << row.name; }
};

class TerminalCleaning : public ::testing::TestWithParam<CleanRow> {};

TEST_P(TerminalCleaning, ShowsCleanedTail)
{
    EXPECT_EQ(previewOf(GetParam().output), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TerminalCleaning,
    ::testing::Values(
        CleanRow{"CrlfEndsShowNoCarriageReturns", "one\r\ntwo\r\n", QStringLiteral("one\ntwo")},
        CleanRow{"ColourAroundWordShowsWordAlone", "\x1b[1;32mok\x1b[0m\n", QStringLiteral("ok")},
        CleanRow{"WindowTitleEndedByBelDisappears", "\x1b]0;my title\x07prompt$ ls\n", QStringLiteral("prompt$ ls")},
        CleanRow{"TitleEndedByStringTerminator", "\x1b]2;t\x1b\\after\n", QStringLiteral("after")},
        CleanRow{"OpenTitleRunsToLineEnd", "before\x1b]0;never closed\n", QStringLiteral("before")},
        CleanRow{"TabsStayOtherControlsGo", "a\tb\x07\x08" "c\xe2\x80\x8b" "d\n", QStringLiteral("a\tbcd")},
        CleanRow{"InvalidUtf8BecomesReplacement", "bad \xff byte\n", QStringLiteral("bad \uFFFD byte")},
        CleanRow{"OnlyEmptyLinesGiveNothing", "\n\n\r\n\n", QStringLiteral("<none>")},
        CleanRow{"SurroundingEmptyLinesTrimmed", "\n\nmid\n\n", QStringLiteral("mid")},
        CleanRow{"UnterminatedLastLineShown", "first\nsecond", QStringLiteral("first\nsecond")},
        CleanRow{"PasswordLineMaskedNeighboursKept", "user ok\nPassWord: hunter2\nnext\n",
                 QStringLiteral("user ok\n\u2022\u2022\u2022\nnext")},
        CleanRow{"UrlUserInfoMasked", "cloning https://bob:pw@host/x\n", kMask},
        CleanRow{"ApiKeyPrefixMasked", "key sk-abc123\n", kMask},
        CleanRow{"SecretHiddenInEscapesStillMasked", "to\x1b[0mken=1\n", kMask},
        CleanRow{"ProgressFramesShowLastFrame", "Downloading  10%\rDownloading  60%\rDownloading 100%\n",
                 QStringLiteral("Downloading 100%")},
        CleanRow{"ProgressBlankLastFrameSkipped", "step 3/3\r        \r\n", QStringLiteral("step 3/3")},
        CleanRow{"SecretInEarlierFrameStillMasked", "token=abc\rXXXXXXXXX\n", kMask},
        CleanRow{"PrivateKeyBlockMaskedThrough",
                 "before\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXkt\nAAAAB3Nza\n"
                 "-----END OPENSSH PRIVATE KEY-----\nafter\n",
                 QStringLiteral("before\n\u2022\u2022\u2022\n\u2022\u2022\u2022\n\u2022\u2022\u2022\n\u2022\u2022\u2022\nafter")},
        CleanRow{"OneLineKeyMasked", "x -----BEGIN RSA PRIVATE KEY----- abc -----END RSA PRIVATE KEY-----\nok\n",
                 QStringLiteral("\u2022\u2022\u2022\nok")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalOutputBuffer, PartialLineGrowsAcrossAppends)
{
    TerminalOutputBuffer buffer;
    buffer.append("ab");
    EXPECT_EQ(buffer.preview(), QStringLiteral("ab"));
    EXPECT_TRUE(buffer.completed().isEmpty());
    buffer.append("c\n");
    EXPECT_EQ(buffer.completed(), QStringList{QStringLiteral("abc")});
}

TEST(TerminalOutputBuffer, EveryChunkSplitGivesSameLines)
{
    // A multi-byte character and an escape sequence, split at every byte.
    const QByteArray output = "\x1b[31m\xe4\xbd\xa0\xe5\xa5\xbd\x1b[0m world\r\nsecond line\n";
    const auto whole = TerminalOutputBuffer::previewOf(output);
    ASSERT_EQ(whole, QStringLiteral("\u4f60\u597d world\nsecond line"));
    for (qsizetype cut = 0; cut <= output.size(); ++cut) {
        TerminalOutputBuffer buffer;
        buffer.append(QByteArrayView(output).first(cut));
        buffer.append(QByteArrayView(output).sliced(cut));
        EXPECT_EQ(buffer.preview(), whole) << "cut at " << cut;
    }
}

TEST(TerminalOutputBuffer, OversizedLineMaskedThenRecovers)
{
    TerminalOutputBuffer buffer;
    buffer.append(QByteArray(20000, 'x'));
    buffer.append("\nnormal\n");
    EXPECT_EQ(buffer.completed(), (QStringList{kMask, QStringLiteral("normal")}));
}

TEST(TerminalOutputBuffer, KeepsLastTwentyEightLines)
{
    TerminalOutputBuffer buffer;
    for (int i = 1; i <= 30; ++i)
        buffer.append(QByteArray::number(i) + '\n');
    ASSERT_EQ(buffer.completed().size(), 28);
    EXPECT_EQ(buffer.completed().first(), QStringLiteral("3"));
    EXPECT_TRUE(buffer.preview()->startsWith(QStringLiteral("3\n4\n")));
    EXPECT_TRUE(buffer.preview()->endsWith(QStringLiteral("29\n30")));
}

TEST(TerminalOutputBuffer, LongLinesAndPreviewCutToLastCharacters)
{
    TerminalOutputBuffer buffer;
    buffer.append(QByteArray(3000, 'a') + "END\n");
    const QString line = buffer.completed().value(0);
    EXPECT_EQ(line.size(), 2400);
    EXPECT_TRUE(line.endsWith(QStringLiteral("aEND")));
    for (int i = 0; i < 5; ++i)
        buffer.append(QByteArray(2000, 'b') + '\n');
    EXPECT_EQ(buffer.preview()->size(), 2400);
}

TEST(TerminalOutputBuffer, CapturedGitStatusWithColour)
{
    const QString preview = previewOf(fixture("git-status-colour.txt"));
    EXPECT_FALSE(preview.contains(QChar(0x1b)));
    EXPECT_TRUE(preview.contains(QStringLiteral("\tmodified:   f1.txt\n")));
    EXPECT_TRUE(preview.startsWith(QStringLiteral("On branch master\n")));
}

TEST(TerminalOutputBuffer, CapturedGitDiffWithColour)
{
    const QString preview = previewOf(fixture("git-diff-colour.txt"));
    EXPECT_EQ(preview, QStringLiteral("diff --git a/f1.txt b/f1.txt\nindex 89b24ec..1978991 100644\n--- a/f1.txt\n"
                                      "+++ b/f1.txt\n@@ -1 +1,2 @@\n line 1\n+changed"));
}

TEST(TerminalOutputBuffer, CapturedGitCloneProgress)
{
    const QStringList lines = previewOf(fixture("git-clone-progress.txt")).split(u'\n');
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("Cloning into 'dst'..."));
    EXPECT_EQ(lines[2].trimmed(), QStringLiteral("remote: Counting objects: 100% (302/302), done."));
    EXPECT_EQ(lines[3].trimmed(), QStringLiteral("remote: Compressing objects: 100% (2/2), done."));
    // The remote's message interrupted the progress line; it is that line's last frame.
    EXPECT_EQ(lines[4].trimmed(), QStringLiteral("remote: Total 302 (delta 0), reused 0 (delta 0), pack-reused 0"));
    EXPECT_EQ(lines[5], QStringLiteral("Receiving objects: 100% (302/302), 12.35 KiB | 274.00 KiB/s, done."));
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(u'\r'));
}

}  // namespace

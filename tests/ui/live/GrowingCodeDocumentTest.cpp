/*
 * Feeds sample texts to a GrowingCodeDocument piece by piece and compares it after each piece with
 * a document that CodeSyntaxHighlighter builds from the whole text so far. That fresh document is
 * the reference for the lines and their tokens, and the one from the step before is the reference
 * for the reported first changed line. grow() is given the full text up to now, not the new piece,
 * after reset() has set the starting text and language. A last test covers texts that do not
 * extend the current one.
 */
#include "ui/reply/GrowingCodeDocument.h"

#include <gtest/gtest.h>
#include <cctype>
#include <ostream>

namespace {

// The text is cut at any position by the tests, so a sample may mix line breaks and leave tokens
// open at its end.
struct Sample {
    const char* name;
    const char* language;
    QString text;
};

void PrintTo(const Sample& sample, std::ostream* out)
{
    *out << sample.name;
}

// Texts whose tokens reach past a line: open comments and strings, a word
// before a colon several lines on, calls with spaces before the bracket.
const Sample kSamples[] = {
    {"javascript", "js",
     QStringLiteral("/* a block\n   comment */ const a = 'x';\nlet s = \"open\nconst t = `multi\nline ${a}` ;\n"
                    "function go  (x) { return x + 0x1F; } // done\n\n\nclass Box extends Base {}\n")},
    {"css", "css",
     QStringLiteral("a {\n  color\n\n\n  : red;\n  margin: 0 auto;\n}\n/* open\n@media screen { b { top: 1px } }\n")},
    {"python", "py",
     QStringLiteral("def go(x):\n    \"\"\"doc\n    more\"\"\"\n    return x  # note\n'''open\nstill\n'''\nprint (go(3))\n")},
    {"markup", "html",
     QStringLiteral("<html>\n<!-- a\ncomment -->\n<body class=\"x\">\n<p>hi</p>\n</body>\n</html>\n")},
    {"breaks", "js",
     QStringLiteral("a = 1\r\nb = 2\rc = 3\u2028d = 4\x0b e\x0c f\r\n\r\n  \t\nconst z = \"q\"\r\n")},
    {"no grammar", "txt", QStringLiteral("plain text\nwith lines\n\nand more")},
};

class GrowingCodeDocumentTest : public testing::TestWithParam<Sample> {};

// After every piece of a streamed text the lines equal those of a document
// of the whole text so far, and the lines before the reported first change
// are those of the step before.
TEST_P(GrowingCodeDocumentTest, EveryStepMatchesTheWholeText)
{
    const Sample& sample = GetParam();
    const QString language = QString::fromLatin1(sample.language);
    // Step 1 stops between the two characters of "\r\n" and inside each token; the larger steps
    // bring several tokens or lines at once.
    for (const qsizetype step : {1, 3, 7, 40}) {
        GrowingCodeDocument growing;
        growing.reset(QString(), language);
        auto before = CodeSyntaxHighlighter::document(QString(), language);
        for (qsizetype end = 0; end < sample.text.size();) {
            // The last piece may be shorter: with step 40 and 50 characters the ends are 40 and
            // 50.
            end = qMin(end + step, sample.text.size());
            const QString prefix = sample.text.left(end);
            // -1 is no valid line, so the check further down shows that grow() has set it.
            qsizetype changed = -1;
            ASSERT_TRUE(growing.grow(prefix, &changed));
            const auto whole = CodeSyntaxHighlighter::document(prefix, language);
            const QList<CodeSyntaxHighlighter::Line>& lines = whole->lines();
            ASSERT_EQ(growing.lineCount(), lines.size()) << "step " << step << " end " << end;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                ASSERT_EQ(growing.line(i).text, lines[i].text) << "step " << step << " end " << end << " line " << i;
                ASSERT_EQ(growing.line(i).tokens, lines[i].tokens)
                    << "step " << step << " end " << end << " line " << i;
            }
            ASSERT_GE(changed, 0);
            // Lines before the first change must have existed already, with the same text and
            // tokens. Reporting too early a line passes, reporting too late a one fails.
            for (qsizetype i = 0; i < changed; ++i) {
                ASSERT_LT(i, before->lines().size());
                ASSERT_EQ(before->lines()[i].text, lines[i].text) << "step " << step << " end " << end;
                ASSERT_EQ(before->lines()[i].tokens, lines[i].tokens) << "step " << step << " end " << end;
            }
            before = whole;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, GrowingCodeDocumentTest, testing::ValuesIn(kSamples),
                         [](const testing::TestParamInfo<Sample>& info) {
                             // Test names may hold letters, digits and underscores, so "no
                             // grammar" becomes "no_grammar".
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(GrowingCodeDocument, OnlyGrowsAtItsEnd)
{
    GrowingCodeDocument growing;
    growing.reset(QStringLiteral("let a = 1\nlet b"), QStringLiteral("js"));
    // A changed earlier character and, next, a shorter text are both refused, and the document
    // keeps what it had.
    EXPECT_FALSE(growing.grow(QStringLiteral("let a = 2\nlet b = 3")));
    EXPECT_FALSE(growing.grow(QStringLiteral("let a")));
    EXPECT_EQ(growing.text(), QStringLiteral("let a = 1\nlet b"));
    EXPECT_TRUE(growing.grow(QStringLiteral("let a = 1\nlet b = 3")));
    // The added text extends the second line and brings no break, so the count stays at 2.
    EXPECT_EQ(growing.lineCount(), 2);
}

}  // namespace

/*
 * Checks how the first fenced code block of an answer is read as a file while the text is still
 * arriving. The parser splits the text into file name, code and surrounding prose, and says
 * whether the block is closed and whether the file can be saved already. It keeps no state between
 * calls, so each call gets the whole text so far. Unfinished backticks must not flicker into the
 * visible text, which intro handles as long as no block has begun.
 */
#include "trace/StreamingArtifactFence.h"

#include <gtest/gtest.h>

namespace {

struct FenceRow {
    const char* name;
    QString answer;
    QString fileName;
    QString code;
    QString prose;
    bool closed;
    bool extraFence;
    bool ready;
};

TEST(StreamingArtifactFenceTest, ReadsTheFirstFencedBlock)
{
    // A closing line has exactly three backticks here, at most three leading spaces, and perhaps
    // trailing blanks; four backticks or four spaces leave the block open. A name with a slash, a
    // refused extension or a credential name is dropped for the default of the language, so "html
    // src/index.html" gives artifact.html. Without a language, or for xml, the content decides: a
    // doctype makes it html, an svg element makes it svg.
    const FenceRow rows[] = {
        {"opening line is the last line", QStringLiteral("说明\n```html"), QStringLiteral("artifact.html"), {},
         QStringLiteral("说明"), false, false, false},
        {"open html block already complete", QStringLiteral("```html\n<html><body></body></html>"),
         QStringLiteral("artifact.html"), QStringLiteral("<html><body></body></html>"), {}, false, false, true},
        {"open python block", QStringLiteral("```python filename=app.py\nprint(1)\n"), QStringLiteral("app.py"),
         QStringLiteral("print(1)\n"), {}, false, false, false},
        {"four backticks do not close three", QStringLiteral("```js\nx()\n````\n"), QStringLiteral("script.js"),
         QStringLiteral("x()\n````\n"), {}, false, false, false},
        {"closing line with trailing blanks", QStringLiteral("```js\nx()\n```  \t\nafter"),
         QStringLiteral("script.js"), QStringLiteral("x()"), QStringLiteral("after"), true, false, true},
        {"closing line indented by four spaces", QStringLiteral("```js\nx()\n    ```\n"),
         QStringLiteral("script.js"), QStringLiteral("x()\n    ```\n"), {}, false, false, false},
        {"second block", QStringLiteral("开头\n```html\n<p>\n```\n中间文字\n```css\nbody{}\n```"),
         QStringLiteral("artifact.html"), QStringLiteral("<p>"), QStringLiteral("开头\n\n中间文字"), true, true,
         false},
        {"Chinese file name", QStringLiteral("```html filename=报告页.html\n<p>hi</p>\n```"),
         QStringLiteral("报告页.html"), QStringLiteral("<p>hi</p>"), {}, true, false, true},
        {"path with a slash", QStringLiteral("```html src/index.html\n<p>\n```"), QStringLiteral("artifact.html"),
         QStringLiteral("<p>"), {}, true, false, true},
        {"refused extension", QStringLiteral("```html tool.exe\n<p>\n```"), QStringLiteral("artifact.html"),
         QStringLiteral("<p>"), {}, true, false, true},
        {"credential file name", QStringLiteral("```json credentials.json\n{}\n```"),
         QStringLiteral("artifact.json"), QStringLiteral("{}"), {}, true, false, true},
        {"upper-case doctype", QStringLiteral("```\n<!DOCTYPE html>\n<html></html>\n```"),
         QStringLiteral("artifact.html"), QStringLiteral("<!DOCTYPE html>\n<html></html>"), {}, true, false, true},
        {"plain text", QStringLiteral("```\nhello\n```"), QStringLiteral("artifact.txt"), QStringLiteral("hello"), {},
         true, false, true},
        {"xml holding svg", QStringLiteral("```xml\n<?xml version=\"1.0\"?>\n<svg></svg>\n```"),
         QStringLiteral("animation.svg"), QStringLiteral("<?xml version=\"1.0\"?>\n<svg></svg>"), {}, true, false,
         true},
        {"plain xml", QStringLiteral("```xml\n<a/>\n```"), QStringLiteral("artifact.xml"), QStringLiteral("<a/>"), {},
         true, false, true},
        {"crlf lines", QStringLiteral("```py\r\nprint(1)\r\n```\r\n"), QStringLiteral("script.py"),
         QStringLiteral("print(1)"), {}, true, false, true},
        {"closing line still arriving", QStringLiteral("```html\n<p>x</p>\n``"), QStringLiteral("artifact.html"),
         QStringLiteral("<p>x</p>\n"), {}, false, false, false},
        {"open svg complete", QStringLiteral("```svg\n<svg></SVG>\n"), QStringLiteral("animation.svg"),
         QStringLiteral("<svg></SVG>\n"), {}, false, false, true},
        {"only blank code", QStringLiteral("```html\n  \n```"), QStringLiteral("artifact.html"), QStringLiteral("  "),
         {}, true, false, false},
        {"indented opening line", QStringLiteral("看：\n   ```zsh\necho hi\n   ```\n完成"),
         QStringLiteral("script.zsh"), QStringLiteral("echo hi"), QStringLiteral("看：\n\n完成"), true, false, true},
        {"after text ending in a partial fence", QStringLiteral("```sh\nls\n```\n好了\n``"),
         QStringLiteral("script.sh"), QStringLiteral("ls"), QStringLiteral("好了"), true, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto fence = StreamingArtifactFence::from(row.answer);
        // A missing fence ends the whole test here, since the checks below read through it.
        ASSERT_TRUE(fence.has_value());
        EXPECT_EQ(fence->fileName, row.fileName);
        // A closed block loses the feed before its closing line, while an open one keeps it: "x()"
        // against "print(1)\n". A half-arrived closing line is held back from the code as well.
        EXPECT_EQ(fence->code, row.code);
        EXPECT_EQ(fence->prose, row.prose);
        EXPECT_EQ(fence->closed, row.closed);
        EXPECT_EQ(fence->extraFence, row.extraFence);
        // A closed block is ready unless its code is blank or a second block follows. An open one
        // is ready only when its content shows its own end, such as </html> or </svg> in either
        // case; open python has no such sign and has to wait.
        EXPECT_EQ(fence->readyToSave(), row.ready);
    }
}

TEST(StreamingArtifactFenceTest, WithoutAFenceTheIntroHidesABeginningMarker)
{
    // Two backticks are not yet a fence, and four leading spaces prevent one. The intro then drops
    // a last line made only of backticks and blanks, but keeps inline code.
    EXPECT_FALSE(StreamingArtifactFence::from(QStringLiteral("正文\n``")).has_value());
    EXPECT_FALSE(StreamingArtifactFence::from(QStringLiteral("    ```\ncode")).has_value());
    EXPECT_EQ(StreamingArtifactFence::intro(QStringLiteral("正文\n``")), QStringLiteral("正文"));
    EXPECT_EQ(StreamingArtifactFence::intro(QStringLiteral("正文\n `\t")), QStringLiteral("正文"));
    EXPECT_EQ(StreamingArtifactFence::intro(QStringLiteral("用 `code` 表示")), QStringLiteral("用 `code` 表示"));
    EXPECT_EQ(StreamingArtifactFence::intro(QStringLiteral("``")), QString());
}

// The run loop derives the fence from the whole text received so far after
// every chunk; every prefix of the answer is such a moment.
TEST(StreamingArtifactFenceTest, FollowsAStreamedAnswerChunkByChunk)
{
    const QString before = QStringLiteral("我来做一个番茄钟页面：");
    const QString code = QStringLiteral("<!DOCTYPE html>\n<html><body>\n<h1>番茄钟 🍅</h1>\n</body></html>");
    const QString after = QStringLiteral("保存后双击打开。");
    const QString answer = before + QStringLiteral("\n\n```html filename=番茄钟.html\n") + code
        + QStringLiteral("\n```\n\n") + after;
    // The file name is checked only from here on, because until its line has arrived the name may
    // still be cut short.
    const qsizetype openingEnd = answer.indexOf(QStringLiteral("番茄钟.html\n")) + 10;
    const qsizetype codeComplete = answer.indexOf(QStringLiteral("</html>")) + 7;

    // Both the empty text and the full answer are included. The steps are UTF-16 units, so one
    // prefix ends in the middle of the tomato emoji, and the parser has to cope with that too.
    for (qsizetype n = 0; n <= answer.size(); ++n) {
        const QString received = answer.left(n);
        SCOPED_TRACE(received.toStdString());
        const auto fence = StreamingArtifactFence::from(received);
        if (!fence) {
            EXPECT_FALSE(StreamingArtifactFence::intro(received).endsWith(u'`'));
            continue;
        }
        EXPECT_FALSE(fence->prose.contains(u'`'));
        // The added feed allows for the open block, whose code still holds the feed before the
        // closing line.
        EXPECT_TRUE((code + u'\n').startsWith(fence->code));
        if (n >= openingEnd) {
            EXPECT_EQ(fence->fileName, QStringLiteral("番茄钟.html"));
        }
        // Readiness must switch on exactly with the last character of </html> and never go back,
        // not even while the closing backticks and the later text arrive.
        EXPECT_EQ(fence->readyToSave(), n >= codeComplete);
        if (!fence->closed) {
            EXPECT_EQ(fence->prose, before);
        }
    }
    const auto final = StreamingArtifactFence::from(answer);
    ASSERT_TRUE(final.has_value());
    EXPECT_TRUE(final->closed);
    EXPECT_EQ(final->code, code);
    // The text before and after the block is joined by one blank line, whatever line breaks stood
    // around the fence.
    EXPECT_EQ(final->prose, before + QStringLiteral("\n\n") + after);
}

}  // namespace

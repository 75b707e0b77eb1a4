/*
 * Checks that inline Markdown is split into runs in reading order, with the marks taken out and
 * each run carrying its intent and an optional link.
 */
#include "ui/reply/InlineMarkdown.h"

#include <gtest/gtest.h>

namespace {

// "text/intent[/link]" per run.
QStringList runs(const QString& text)
{
    QStringList out;
    for (const auto& r : InlineMarkdown::parse(text))
        out.append(r.text + u'/' + QString::number(r.intent) + (r.link ? u'/' + *r.link : QString()));
    return out;
}

TEST(InlineMarkdown, Runs)
{
    // Intents add up where marks nest: bold 2 and italic 1 give 3, bold 2 and code 4 give 6. A
    // bare address links to itself, and the comma after it stays plain text.
    const struct {
        const char* input;
        QStringList expected;
    } rows[] = {
        {"plain  spaces\n kept", {"plain  spaces\n kept/0"}},
        {"a `x|y` b", {"a /0", "x|y/4", " b/0"}},
        {"**粗** *斜* ~~删~~", {"粗/2", " /0", "斜/1", " /0", "删/32"}},
        {"***both***", {"both/3"}},
        {"snake_case_name", {"snake_case_name/0"}},
        {"[文档](https://a.io/x) 后", {"文档/0/https://a.io/x", " 后/0"}},
        {"see https://a.io/p, ok", {"see /0", "https://a.io/p/0/https://a.io/p", ", ok/0"}},
        {"**`code`**", {"code/6"}},
        {"* not emphasis", {"* not emphasis/0"}},
        {"\\*literal\\*", {"*literal*/0"}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(runs(QString::fromUtf8(row.input)), row.expected) << row.input;
}

}  // namespace

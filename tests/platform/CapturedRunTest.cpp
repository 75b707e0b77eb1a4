#include "platform/CapturedRun.h"

#include "base/Errors.h"

#include <gtest/gtest.h>

namespace {

// What the runner gives the program to read, and what comes back: given input
// reaches it whole and ends, no input is an empty, closed stream (a reader
// never waits), and output past the cap stops the program.
TEST(CapturedRun, FeedsTheGivenInputAndClosesIt)
{
    const std::optional<QString> cat = capturedrun::find(QStringLiteral("cat"));
    if (!cat)
        GTEST_SKIP() << "cat is not installed";
    const QByteArray text = QByteArray("第一行\nsecond line\n").repeated(20000);
    const struct {
        const char* name;
        QByteArray input;
        qsizetype cap;
        QByteArray output;
        bool overCap;
    } rows[] = {
        {"given input", text, 1 << 20, text, false},
        {"no input", QByteArray(), 1 << 20, QByteArray(), false},
        {"past the cap", text, 64, QByteArray(), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const capturedrun::Result result = capturedrun::run(*cat, {}, 60000, row.cap, row.input);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.overCap, row.overCap);
        if (!row.overCap) {
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(result.output, row.output);
        }
    }
}

TEST(CapturedRun, AProgramThatCannotStartThrows)
{
    EXPECT_THROW(capturedrun::run(QStringLiteral("/nonexistent/program"), {}, 5000, 1024, "x"), WorkspaceError);
}

}  // namespace

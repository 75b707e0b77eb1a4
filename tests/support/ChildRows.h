#pragma once

#include <QString>
#include <gtest/gtest.h>

namespace testsupport {

// ctest takes a row whose output holds gtest's skip mark for skipped, so a
// parent row tells its child's output with that mark written otherwise: a
// row failing beside skipped ones still fails the parent.
inline QString toldChildOutput(QString output)
{
    return output.replace(QStringLiteral("[  SKIPPED ]"), QStringLiteral("[  skipped ]"));
}

// The parent's verdict on its child run of rows: failed when the child failed
// or did not print passed; skipped when it passed with rows skipped.
inline void judgeChildRows(int exitCode, const QString& output, const QString& passed)
{
    const std::string told = toldChildOutput(output).toStdString();
    const bool failed = exitCode != 0 || !output.contains(passed);
    EXPECT_FALSE(failed) << told;
    if (!failed && output.contains(QStringLiteral("[  SKIPPED ]")))
        GTEST_SKIP() << "rows skipped in the child run:\n" << told;
}

}  // namespace testsupport

/*
 * Checks how LocalFiles::fileError turns a caught exception into the one shown to the user.
 * Permission refusals have to come out as FileAccessDenied with the errno and the original
 * exception attached, and other failures as a WorkspaceError that names the path and a reason. The
 * table test runs one failure per row; the last test covers a wrapped exception and the exact
 * wording for a plain errno.
 */
#include "base/Errors.h"
#include "base/FileError.h"
#include "files/FileAccessDenied.h"
#include "files/LocalFileError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace {

// Differs from the "/a" inside the sample errors, so the checks show that the path in the message
// is the one passed to fileError.
const QString kPath = QStringLiteral("/a/b.txt → /c/d.txt");

QString deniedMessage()
{
    return QStringLiteral("Linux 拒绝了文件访问：") + kPath + QStringLiteral("。请确认该位置的读写权限，以及其所在文件夹的权限与所有者。");
}

// One input and its outcome. The exception is stored as an exception_ptr so that errors of
// unrelated types fit in one table.
struct ErrorRow {
    const char* name;
    std::exception_ptr failure;
    int deniedCode;  // 0: not a permission error
    friend void PrintTo(const ErrorRow& row, std::ostream* out) { *out << row.name; }
};

}  // namespace

class FileErrorTest : public ::testing::TestWithParam<ErrorRow> {};

TEST_P(FileErrorTest, MapsPermissionRefusalsAndDescribesTheRest)
{
    // fileError returns an exception_ptr instead of throwing, so the result is rethrown to let the
    // catch clauses sort it by type. Each clause first checks deniedCode, which catches an error
    // that arrived as the wrong kind.
    const ErrorRow& row = GetParam();
    try {
        std::rethrow_exception(LocalFiles::fileError(row.failure, kPath));
    } catch (const FileAccessDenied& denied) {
        ASSERT_NE(row.deniedCode, 0) << "unexpected permission error";
        EXPECT_EQ(denied.message(), deniedMessage());
        EXPECT_EQ(denied.code(), row.deniedCode);
        EXPECT_EQ(denied.path(), kPath);
        // Comparing exception_ptrs tests for the same exception object, so a copy or a newly made
        // cause would not pass.
        EXPECT_TRUE(denied.cause() == row.failure);
    } catch (const WorkspaceError& error) {
        ASSERT_EQ(row.deniedCode, 0) << error.message().toStdString();
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("无法完成文件操作：") + kPath + QLatin1Char('\n')));
        // Some reason must follow the line break, but its wording is left open here.
        EXPECT_GT(error.message().size(), (QStringLiteral("无法完成文件操作：") + kPath + QLatin1Char('\n')).size());
    }
}

// EACCES and EPERM both count as refusals, also when they come in a std::system_error. DeniedAgain
// passes in a finished FileAccessDenied with the text "x" and path "/a": the result must carry the
// new message and path, keep EPERM, and have that whole exception as its cause.
INSTANTIATE_TEST_SUITE_P(
    Files, FileErrorTest,
    ::testing::Values(
        ErrorRow{"Eacces", std::make_exception_ptr(FileError(QStringLiteral("open"), QStringLiteral("/a"), EACCES)), EACCES},
        ErrorRow{"Eperm", std::make_exception_ptr(FileError(QStringLiteral("rename"), QStringLiteral("/a"), EPERM)), EPERM},
        ErrorRow{"SystemError", std::make_exception_ptr(std::system_error(EACCES, std::generic_category())), EACCES},
        ErrorRow{"DeniedAgain",
                 std::make_exception_ptr(FileAccessDenied(QStringLiteral("x"), QStringLiteral("/a"), EPERM,
                                                          std::make_exception_ptr(FileError(QStringLiteral("open"), {}, EPERM)))),
                 EPERM},
        ErrorRow{"Enoent", std::make_exception_ptr(FileError(QStringLiteral("open"), QStringLiteral("/a"), ENOENT)), 0},
        ErrorRow{"Eexist", std::make_exception_ptr(FileError(QStringLiteral("rename"), QStringLiteral("/a"), EEXIST)), 0},
        ErrorRow{"OtherException", std::make_exception_ptr(std::runtime_error("boom")), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The outer runtime_error has no errno; only the FileError nested in it carries EACCES. The
// refusal must still be found.
TEST(FileError, LooksAtTheUnderlyingError)
{
    std::exception_ptr nested;
    try {
        try {
            throw FileError(QStringLiteral("open"), QStringLiteral("/a"), EACCES);
        } catch (...) {
            // Has to be called inside the handler, since it attaches the exception being handled
            // at that moment.
            std::throw_with_nested(std::runtime_error("wrapped"));
        }
    } catch (...) {
        nested = std::current_exception();
    }
    EXPECT_THROW(std::rethrow_exception(LocalFiles::fileError(nested, kPath)), FileAccessDenied);
    try {
        std::rethrow_exception(LocalFiles::fileError(std::make_exception_ptr(FileError(QStringLiteral("open"), {}, ENOENT)), kPath));
    } catch (const WorkspaceError& error) {
        // For ENOENT the second line is exactly the system's strerror text, decoded from the local
        // encoding.
        EXPECT_EQ(error.message(), QStringLiteral("无法完成文件操作：") + kPath + QLatin1Char('\n') + QString::fromLocal8Bit(std::strerror(ENOENT)));
    }
}

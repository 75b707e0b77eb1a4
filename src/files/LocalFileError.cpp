/*
 * Turns the failure of a file operation into the error shown to the user. fileError looks for an
 * errno in the failure and then in its direct cause, using errnoOf for both, and separates
 * permission refusals from the rest. Exceptions are examined by rethrowing them, since an
 * exception_ptr does not reveal its type otherwise.
 */
#include "files/LocalFileError.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "base/FileError.h"
#include "files/FileAccessDenied.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace LocalFiles {

namespace {

// EACCES is missing permission bits on the file or a folder above it; EPERM is an operation that
// is not permitted at all.
bool isPermission(int code)
{
    return code == EACCES || code == EPERM;
}

// The cause a failure carries: a FileAccessDenied's cause or a nested exception.
std::exception_ptr underlying(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const FileAccessDenied& error) {
        return error.cause();
    } catch (const std::nested_exception& nested) {
        return nested.nested_ptr();
    } catch (...) {
    }
    return {};
}

}  // namespace

std::optional<int> errnoOf(std::exception_ptr failure)
{
    // Rethrowing a null pointer is undefined, and underlying() returns null when there is no
    // cause, so this check is needed.
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const FileAccessDenied& error) {
        return error.code();
    } catch (const FileError& error) {
        return error.code();
    } catch (const std::system_error& error) {
        // Numbers of other categories are not errno values and could match EACCES by chance.
        if (error.code().category() == std::generic_category() || error.code().category() == std::system_category())
            return error.code().value();
    } catch (...) {
    }
    return std::nullopt;
}

std::exception_ptr fileError(std::exception_ptr failure, const QString& path)
{
    // Only one level of cause is followed. The outer failure goes first, so its own code wins when
    // both carry a refusal.
    const std::exception_ptr candidates[] = {failure, underlying(failure)};
    for (const std::exception_ptr& candidate : candidates) {
        const std::optional<int> code = errnoOf(candidate);
        if (code && isPermission(*code)) {
            const QString message = QStringLiteral("Linux 拒绝了文件访问：") + path
                                    + QStringLiteral("。请确认该位置的读写权限，以及其所在文件夹的权限与所有者。");
            return std::make_exception_ptr(FileAccessDenied(message, path, *code, failure));
        }
    }
    return std::make_exception_ptr(
        WorkspaceError(QStringLiteral("无法完成文件操作：") + path + QLatin1Char('\n') + async::describe(failure)));
}

}  // namespace LocalFiles

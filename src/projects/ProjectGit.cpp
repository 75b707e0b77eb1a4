/*
 * Lists the repository's git configuration in a separate run, turns it into options that switch
 * off configured drivers, and puts those in front of the caller's options. The listing has to come
 * first, and if it fails no arguments are produced.
 */
#include "projects/ProjectGit.h"

#include "base/Errors.h"
#include "platform/GitCommand.h"
#include "projects/ProjectProcess.h"

namespace projectgit {

QCoro::Task<QStringList> repositoryOptions(QString folder, CancellationToken cancellation)
{
    const ProjectResult listing = co_await ProjectProcess::runApart(
        gitcommand::executable(), gitcommand::configurationListing(), folder, kListingTimeoutSeconds, cancellation);
    if (listing.status != 0)
        throw WorkspaceError(QStringLiteral("git config 执行失败\n退出码 ") + QString::number(listing.status) +
                             QLatin1Char('\n') + listing.errors);
    // A truncated listing is refused like an unusable one, since a driver in the part cut off
    // would stay active.
    const std::optional<QStringList> options = listing.truncated ? std::nullopt : gitcommand::repositoryOptions(listing.output);
    if (!options)
        throw WorkspaceError(QStringLiteral("无法停用仓库配置里的过滤程序，未运行 Git。"));
    co_return *options;
}

QCoro::Task<QStringList> arguments(QString folder, QStringList options, QStringList subcommand,
                                   CancellationToken cancellation)
{
    const QStringList repository = co_await repositoryOptions(folder, cancellation);
    co_return gitcommand::arguments(repository + options, subcommand);
}

}  // namespace projectgit

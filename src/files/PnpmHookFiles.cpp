/*
 * Recognises pnpm's hooks file by its exact name and gives a reason against it only where a pnpm
 * or corepack program is found.
 */
#include "files/PnpmHookFiles.h"

#include "files/ToolchainFiles.h"

namespace pnpmhookfiles {

bool named(QByteArrayView name)
{
    return name == ".pnpmfile.cjs";
}

std::optional<QString> refusal(const std::optional<QByteArray>&)
{
    if (toolchainfiles::userProgram(QStringLiteral("pnpm")).isEmpty() && toolchainfiles::userProgram(QStringLiteral("corepack")).isEmpty())
        return std::nullopt;
    return QStringLiteral("pnpm 的每个命令都会运行此文件");
}

}  // namespace pnpmhookfiles

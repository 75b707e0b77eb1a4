#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// pnpm's workspace file ("pnpm-workspace.yaml"), read from the folder pnpm
// runs in or the nearest one above that holds it. Besides the package lists
// it takes settings, among them a hooks file (pnpmfile, globalPnpmfile): a
// program every pnpm command there runs, `pnpm --version` in a subfolder too.
namespace pnpmworkspacefiles {

// Larger than such files are.
inline constexpr qsizetype kMaxSize = 256 * 1024;

// Whether name is such a file's.
bool named(QByteArrayView name);

// Why text, the whole of such a file (nullopt when not known), may not land without a card: the user's pnpm,
// asked for it alone with its hooks switched off, takes a hooks file from it other than the one it takes with
// none; pnpm could not read it or did not answer; the text is not known or larger than kMaxSize; the user has
// no pnpm that starts but has corepack, which would download one. nullopt when it names none, or when the user
// has neither a pnpm that starts nor corepack. Waits for pnpm (a second or two): off the main thread.
std::optional<QString> refusal(const std::optional<QByteArray>& text);

// Why such a file may not land where pnpm cannot be asked without corepack downloading it.
QString downloadedReason();

// Why a link, or a file that could not be read, may not land under such a name.
QString uncheckedReason();

}  // namespace pnpmworkspacefiles

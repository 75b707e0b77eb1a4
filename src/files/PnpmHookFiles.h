#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// The file of hooks pnpm loads from the top of the project it runs in
// (".pnpmfile.cjs", beside the package.json or pnpm-workspace.yaml): a
// program, which every pnpm command runs there, `pnpm --version` in a
// subfolder too. pnpm is the user's as a program of that name or through
// corepack, which starts the pnpm a package.json names.
namespace pnpmhookfiles {

// Whether name is such a file's.
bool named(QByteArrayView name);

// Why such a file may not land without a card, whatever it holds (text unused); nullopt when the user has
// neither pnpm nor corepack.
std::optional<QString> refusal(const std::optional<QByteArray>& text = std::nullopt);

}  // namespace pnpmhookfiles

#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The credentials inside a toolchain a confined command is shown, at any
// depth: a registry's or index's configuration ("pip.conf", ".pypirc",
// ".npmrc", "npmrc", ".yarnrc.yml", ".netrc", "credentials.toml",
// ".git-credentials" and the like), the folders of keys and clones (".git",
// ".ssh", ".aws", ".gnupg"), private keys (the ssh key names, and any
// ".pem" or ".key" file that holds a private key); near the top (two levels
// down) every name base/SensitivePath counts as sensitive too. Links are not
// followed. What a walk read is kept, by each folder's path, identity and
// change times, so a later walk reads again only what changed; a folder
// changed in the last two seconds is read again however it looks. Where the
// kernel can watch every folder below (platform/TreeWatch, set before the
// walk, within the toolchains' share of platform/KernelWatches), what a look
// found is given again with no walk while it reports nothing changed.
namespace toolchaincredentials {

struct Found {
    QStringList folders;
    QStringList files;
};

// Whether name is a registry's, index's or key's file wherever it lies.
bool isCredentialName(const QString& name);

// The credentials below folder (canonical), or nullopt past the entry limit.
std::optional<Found> find(const QString& folder);

// The entries a find looks at at most.
inline constexpr qsizetype kEntryLimit = 4'000'000;

// Tests and benchmarks: forgets what earlier walks read.
void forget();

}  // namespace toolchaincredentials

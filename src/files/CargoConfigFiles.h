#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// The configuration files cargo reads in a folder and in each folder above
// (".cargo/config.toml", ".cargo/config"). Some of their values have cargo
// run a program, or give rustc what runs code, in commands that build
// nothing of the project: `cargo metadata`, which editors run as a folder
// opens, and `cargo tree` ask rustc about the target through the rustc,
// wrappers, environment and flags the file sets; an alias takes the place
// of an installed command of its name, as `cargo fmt`'s.
namespace cargoconfigfiles {

// Larger than such files are.
inline constexpr qsizetype kMaxSize = 256 * 1024;

// Whether relative (a path, "/" between its names) is such a file's.
bool named(QByteArrayView relative);

// Whether name is the folder cargo looks in (".cargo"), which a link may not take.
bool namesFolder(QByteArrayView name);

// Why text, the whole of such a file (nullopt when not known), may not land without a card: as the user's
// cargo, asked, reads it alone, it names rustc or a wrapper of it, a credential provider, an environment
// variable that has the system's loader take code (LD_*) or unlocks rustc's unstable options, an unstable
// option of rustc, or an alias under a name `cargo --list` gives; or cargo could not read it (an include
// of another file among the reasons), it is not known or larger than kMaxSize, or cargo did not answer.
// When path (absolute, where the file lands) and top (the working folder) are given, also when the folder
// cargo's builds write to (build.target-dir, build.build-dir as cargo resolves them, or a variable naming it
// in [env]) lies outside top. nullopt when the user has no cargo. Waits for cargo (a few seconds at most):
// off the main thread.
std::optional<QString> refusal(const std::optional<QByteArray>& text, const QString& path = {}, const QString& top = {});

// Why a link, or a file that could not be read, may not land under such a name.
QString uncheckedReason();

}  // namespace cargoconfigfiles

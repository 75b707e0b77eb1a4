#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Yarn 2 and later read ".yarnrc.yml" only, from the folder they run in, the
// folders above and the home. Besides a yarnPath to hand over to, its
// plugins are programs every such yarn command there loads, `yarn --version`
// too. Such a yarn is the user's `yarn`, or the release corepack keeps, or
// runs, for a project naming one: downloaded first when it keeps none.
namespace yarnpluginfiles {

// Why text, the whole of a ".yarnrc.yml" (nullopt when not known), may not land without a card: what the user's
// yarn 1 takes from it (yarnconfigfiles::refusal); a yarn 2 or later, the user's or one corepack keeps, asked of
// it alone with its hand-over off and any module it would load refused, loads a plugin or takes a yarnPath from
// it, or could not read it or did not answer; or no such yarn can be asked but corepack, which downloads one to
// run, is there. Waits for yarn (a few seconds at most): off the main thread.
std::optional<QString> refusal(const std::optional<QByteArray>& text);

// The programs a yarn 2 or later, the user's or one corepack keeps, run in folder (absolute) with its hand-over
// off and none of them let run, loads as plugins there, as yarn resolves them: from the configuration files of
// the folder, the folders above and the home. Empty when no such yarn answers; nullopt when it could not tell.
// Waits for yarn: off the main thread.
std::optional<QStringList> loadedPlugins(const QString& folder);

// Why such a file may not land where a yarn 2 or later could only be had through corepack's download.
QString downloadedReason();

// Why such a file may not land where yarn loads a plugin it names.
QString pluginReason();

}  // namespace yarnpluginfiles

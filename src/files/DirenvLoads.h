#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// What the user's direnv loads when the user's shell enters a folder: the
// .envrc (or .env) it finds there or above, once the user has allowed that
// file, runs with the user's rights, and with it every file the .envrc
// sources or reads (source_env, source_env_if_exists, dotenv, source_up,
// watch_file ...), which direnv does not ask to be allowed. direnv watches
// each such file; asked, it tells which.
namespace direnvloads {

// Whether the user has a direnv: a few looks.
bool installed();

// Folders of a tree looked for configurations, and configurations found there asked of direnv, at most.
inline constexpr qsizetype kMaxEntries = 200000;
inline constexpr qsizetype kMaxFolders = 64;

// Why a file may not be written without a card where an allowed .envrc loads it.
QString loadedReason();

// Why one may not where an allowed configuration in another folder (configuration, shown) loads it when the
// user's shell enters its folder.
QString loadedByReason(const QString& configuration);

// Why one may not where what an allowed .envrc loads could not be told.
QString uncheckedReason();

// What the allowed configurations direnv finds in the folders of a tree load, asked of direnv once for each:
// the configuration run in a confined view of the working folder (top), no network, its writes dropped, and
// direnv asked which files it watched. The user's shell enters any folder of the tree, and direnv runs the
// configuration nearest there: one deeper than a file's folder (`source_env ../x`), or a child's `source_up` of
// a configuration above it, loads it too.
class Loads {
public:
    explicit Loads(QString top) : m_top(std::move(top)) {}

    // Why path (absolute, below the top) may not be written without a card: a configuration direnv takes in a
    // folder of the top's tree (past kMaxEntries, those direnv's list of what the user allowed names there) or
    // in the nearest above it holding one, allowed by the user, loads it (a
    // configuration itself, which direnv blocks once changed, aside, unless another one sources it); or what one
    // loads could not be told. nullopt when neither, or
    // when the user has no direnv. Waits for direnv (a second or so a configuration): off the main thread.
    std::optional<QString> refusal(const QString& path);

private:
    struct Judged {
        bool unchecked = false;
        QString configuration;  // the file direnv takes, absolute
        QSet<QString> loaded;   // what it loads, absolute
    };
    const Judged& judged(const QString& folder);
    // The configurations direnv takes in the folders of the tree, judged once.
    void lookThroughTree();
    QString m_top;
    bool m_looked = false;
    bool m_treeUnchecked = false;
    QList<QString> m_treeConfigurations;  // the paths of those judged
    QHash<QString, Judged> m_folders;   // by the folder where the nearest configuration stands
    QHash<QString, Judged> m_configurations;  // by the configuration's path
    std::optional<QString> m_direnv;
};

}  // namespace direnvloads

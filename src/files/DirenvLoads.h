#pragma once

#include <QHash>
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

// Whether an .envrc or .env stands in folder (absolute) or one above it: a few looks, no read.
bool configurationAbove(const QString& folder);

// Why a file may not be written without a card where an allowed .envrc loads it.
QString loadedReason();

// Why one may not where what an allowed .envrc loads could not be told.
QString uncheckedReason();

// What the allowed configurations direnv finds in the folders of a tree load, asked of direnv once for each:
// the configuration run in a confined view of the working folder (top), no network, its writes dropped, and
// direnv asked which files it watched.
class Loads {
public:
    explicit Loads(QString top) : m_top(std::move(top)) {}

    // Why path (absolute, below the top) may not be written without a card: the configuration direnv takes in
    // its folder, allowed by the user, loads it (the configuration itself, which direnv blocks once changed,
    // aside); or what it loads could not be told. nullopt when neither, or when the user has no direnv.
    // Waits for direnv (a second or so a configuration): off the main thread.
    std::optional<QString> refusal(const QString& path);

private:
    struct Judged {
        bool unchecked = false;
        QString configuration;  // the file direnv takes, absolute
        QSet<QString> loaded;   // what it loads, absolute
    };
    const Judged& judged(const QString& folder);
    QString m_top;
    QHash<QString, Judged> m_folders;   // by the folder where the nearest configuration stands
    QHash<QString, Judged> m_configurations;  // by the configuration's path
    std::optional<QString> m_direnv;
};

}  // namespace direnvloads

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// The configuration files yarn reads in a folder and in each folder above
// (".yarnrc", ".yarnrc.yml"). One naming a yarn-path has every yarn command
// run there, `yarn --version` and a listing too, hand itself over to that
// program.
namespace yarnconfigfiles {

// Larger than such files are.
inline constexpr qsizetype kMaxSize = 256 * 1024;

// Whether name is such a file's.
bool named(QByteArrayView name);

// Why text, the whole of such a file (nullopt when not known), may not land without a card: the user's yarn,
// asked for it alone with its own path switched off, takes a program from it to hand over to; yarn could not
// read it or did not answer; the text is not known or larger than kMaxSize. nullopt when it names none, or
// when the user has no yarn, or one that cannot start. Waits for yarn (a few seconds at most): off the main thread.
std::optional<QString> refusal(const std::optional<QByteArray>& text);

// The program the user's yarn hands every command over to by text, the whole of such a file in folder
// (absolute): absolute, as yarn resolves it from the file's folder; empty when it names none or the user has
// no yarn; nullopt when yarn could not tell. Waits for yarn: off the main thread.
std::optional<QString> handedTo(const QByteArray& text, const QString& folder);

// Why a file may not be written without a card where the user's yarn configuration names it the program yarn
// hands over to.
QString handedToReason();

// Whether such a file stands in folder (absolute) or one above it: a few looks, no read.
bool configurationAbove(const QString& folder);

// Whether the user has a yarn (a program of that name, or Debian's): a few looks.
bool installed();

// What the user's yarn configuration, as it stands, has yarn hand over to in each folder of a tree: the
// configuration files of a folder, of the folders above it and of the home, which yarn reads wherever it runs,
// and with a top those anywhere below it (the
// user's yarn, run in one folder, hands over to a program in another), read when regular and asked of yarn
// a few dozen times a judgement, the rest unchecked.
class HandOvers {
public:
    explicit HandOvers(QString top = {}) : m_top(std::move(top)) {}

    // Why path (absolute) may not be written without a card: a configuration file in its folder or one above
    // names it; or one there could not be asked. nullopt when neither, or when the user has no yarn.
    std::optional<QString> refusal(const QString& path);

private:
    struct Folder {
        bool unchecked = false;
        QStringList programs;  // what the files in it name, absolute
    };
    const Folder& folder(const QString& path);
    // The configuration files below the top, looked for once (not in node_modules or .git).
    void lookBelowTop();
    QHash<QString, Folder> m_folders;
    QString m_top;
    bool m_looked = false;
    bool m_belowUnchecked = false;
    QStringList m_belowPrograms;
    int m_asked = 0;
    std::optional<bool> m_hasYarn;
};

// Why a link, or a file that could not be read, may not land under such a name.
QString uncheckedReason();

}  // namespace yarnconfigfiles

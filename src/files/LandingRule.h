#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// What may land in a working folder without a card, judged on the folder as
// it will be after the change (the layer of a confined run over the folder,
// or a file tool's write over the disk): no link that leads outside the
// folder (but for an absolute one into /usr, /bin, /sbin, /lib or /lib64, as
// a virtual environment's interpreter, or one to a file inside a toolchain
// shown to the run, as pyenv's), no existing file or folder replaced
// by a link, no folder laid out as a repository the way git's discovery
// takes one, judged by its shape (a HEAD of any content or type with objects
// and refs, or with a commondir, of any type, links included), in any folder
// the change touches and at the top, and nothing at a path the repository's
// configuration has git run or read as configuration (a Guard), nor in place
// of a folder above one.
namespace landingrule {

// One entry of the folder as it will be.
struct Entry {
    enum class Kind { none, file, folder, link, other };
    Kind kind = Kind::none;
    QByteArray target;  // a link's, as it reads
    QByteArray head;    // a file's first bytes, when asked for
};

// The working folder after the change, by path relative to its top (bytes,
// "" the top). Asked only for paths whose every folder above is a folder of
// the view.
class View {
public:
    virtual ~View() = default;
    virtual Entry entry(const QByteArray& relative, bool withHead) const = 0;
};

struct Refusal {
    QByteArray path;  // relative to the top, "" the top itself
    QString reason;
    bool operator==(const Refusal&) const = default;
};

// Where the link at relative, reading target, leads inside the folder whose
// absolute path is top (relative to it), or into the system's folders (the
// absolute path), or to a file that is there now inside one of toolchains
// (absolute, canonical: the folders shown read-only to the run) by an absolute
// path that stays inside them; nullopt when elsewhere (or past 40 links), or
// when it climbs back out of a name that does not exist yet or of the system's
// folders.
std::optional<QByteArray> resolve(const View& view, const QByteArray& top, const QByteArray& relative, const QByteArray& target,
                                  const QStringList& toolchains = {});

// Whether git would take folder (relative) for a repository, by its shape.
bool laidOutAsRepository(const View& view, const QByteArray& folder);

// Judges a change: links are the links it makes; folders every folder it
// touches (the top and each folder above them are judged too); before tells
// what was at a path before the change; toolchains as resolve takes them.
QList<Refusal> judge(const View& view, const QByteArray& top, const QList<QByteArray>& links,
                     const QList<QByteArray>& folders, const std::function<Entry::Kind(const QByteArray&)>& before,
                     const QStringList& toolchains = {});

// A path (relative to the top, bytes) git runs or reads as configuration, and why: an included
// configuration file, a hooks folder (with all below it), a program a configuration value names. With
// importable, path is a folder Python imports from first, and what Python takes there for a module is
// guarded instead: its "*.py", "*.pyc" and "*.so" entries and each folder's "__init__.*".
struct Guard {
    QByteArray path;
    QString reason;
    bool importable = false;
    bool operator==(const Guard&) const = default;
};

// Why a change at relative is refused by guards: it lies at or below a guarded path (or what an importable
// guard covers, and whole, a link or a tree copied whole right in its folder), or (unless it is a container,
// a folder made or merged with the one there whose entries are judged one by one) replaces or removes a
// folder above one. nullopt when no guard covers it.
std::optional<QString> guarded(const QList<Guard>& guards, const QByteArray& relative, bool container, bool whole = false);

// The reasons, as a refusal names them.
QString hooksReason();
QString includedReason();
QString programReason(const QString& key);
QString importReason(const QString& key);
QString configurationUnreadReason(const QString& why);

QString linkOutsideReason();
QString linkReplacesReason();
QString repositoryReason();

// Why nothing may be written in path (canonical) without a card, nullopt when
// it may: a dot-folder of the home (any folder directly under it whose name
// begins with a dot: .local, .config, .vim, .emacs.d ...), a folder one of
// the home's dot-entries links into (a dotfiles repository), the
// configuration folder or /etc at or above path, or a folder on PATH that
// path is in, or is: the app's own PATH, the PATH the user's shells build
// (platform/ShellPath; await shellpath::ready() first) and the per-user
// program folders (~/bin, ~/.local/bin, ~/go/bin, ~/.cargo/bin ...). With
// holding, path is a run's working folder: also one that is or holds any of
// them.
std::optional<QString> forbiddenPlace(const QString& path, bool holding = false);

}  // namespace landingrule

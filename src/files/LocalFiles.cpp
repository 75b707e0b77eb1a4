#include "files/LocalFiles.h"

#include "base/Errors.h"
#include "base/RawName.h"
#include "base/Text.h"
#include "files/BoundFolders.h"
#include "files/CargoConfigFiles.h"
#include "files/CargoConfigReads.h"
#include "files/CargoConfigTree.h"
#include "files/CorepackEnvFiles.h"
#include "files/DirenvLoads.h"
#include "files/FileLanding.h"
#include "files/LandingRule.h"
#include "files/LandingTurn.h"
#include "files/LocalFileChanging.h"
#include "files/LocalFileError.h"
#include "files/LocalFilePaths.h"
#include "files/LocalFileReading.h"
#include "files/LocalTextFile.h"
#include "files/PnpmHookFiles.h"
#include "files/PnpmWorkspaceFiles.h"
#include "files/PythonStartModules.h"
#include "files/SurgicalEdit.h"
#include "files/ToolchainFiles.h"
#include "files/YarnConfigFiles.h"
#include "files/YarnPluginFiles.h"
#include "platform/ShellPath.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LocalFiles {

namespace {

QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QJsonValue pathArgument(const QJsonObject& arguments)
{
    for (const char* key : {"path", "file_path", "filepath"}) {
        if (arguments.contains(QLatin1String(key)))
            return arguments.value(QLatin1String(key));
    }
    return QJsonValue(QJsonValue::Undefined);
}

// The scope roots, each standardised and kept once, in order.
QStringList uniqueFolders(const QStringList& folders)
{
    QStringList unique;
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        const QString standard = normalized(folder);
        if (!unique.contains(standard))
            unique.append(standard);
    }
    return unique;
}

bool readsOrWritesText(Operation operation)
{
    return operation == Operation::readTextFile || operation == Operation::readMultipleFiles
           || operation == Operation::editTextFile || operation == Operation::writeTextFile;
}

bool inScope(Operation operation, const QString& requested, const QString& resolvedPath, const QSet<QString>& deliveredFiles,
             const QList<QPair<QString, QString>>& roots)
{
    if (sensitive(requested) || sensitive(resolvedPath))
        return false;
    if (readsOrWritesText(operation) && requested == resolvedPath && deliveredFiles.contains(requested))
        return true;
    // A second name of a file may sit anywhere on the disk: the folder does
    // not vouch for what a hard link inside it reaches.
    struct stat info {};
    if (::lstat(rawname::encoded(resolvedPath).constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink > 1)
        return false;
    return std::any_of(roots.begin(), roots.end(), [&](const QPair<QString, QString>& root) {
        return hasPrefixComponents(requested, root.first) && hasPrefixComponents(resolvedPath, root.second);
    });
}

// Whether every path of the call lies in the turn's scope: the bound folder
// (unless the call replaces text), the project folders and the delivered files.
bool withinScope(Operation operation, bool replacing, const QStringList& pathList,
                 const std::optional<QStringList>& resolvedBefore, const std::optional<QString>& directory,
                 const QStringList& projectDirectories, const QSet<QString>& deliveredFiles)
{
    if (!resolvedBefore)
        return false;
    QStringList scope;
    if (!replacing && directory)
        scope.append(*directory);
    scope += projectDirectories;
    const QList<QPair<QString, QString>> roots = resolveRoots(uniqueFolders(scope));
    for (qsizetype i = 0; i < pathList.size(); ++i) {
        if (!inScope(operation, pathList[i], (*resolvedBefore)[i], deliveredFiles, roots))
            return false;
    }
    return true;
}

bool landsCardless(Operation operation)
{
    return operation == Operation::writeTextFile || operation == Operation::editTextFile ||
           operation == Operation::createDirectory || operation == Operation::copyItem;
}

// Where a card-less write lands: the target, and the outermost folder of the scope that holds it.
std::pair<QString, QString> landingPlace(Operation operation, const QStringList& resolved, const std::optional<QString>& directory,
                                         const QStringList& projectDirectories)
{
    const QString target = operation == Operation::copyItem ? resolved.value(1) : resolved.value(0);
    QStringList scope;
    if (directory)
        scope.append(*directory);
    scope += projectDirectories;
    QString top;
    for (const QPair<QString, QString>& root : resolveRoots(uniqueFolders(scope))) {
        if (target != root.second && hasPrefixComponents(target, root.second) && (top.isEmpty() || root.second.size() < top.size()))
            top = root.second;
    }
    if (top.isEmpty())
        top = parentOf(target);
    return {target, top};
}

// The nearest repository below top whose work tree holds target, when one is.
QStringList nestedRepository(const QString& target, const QString& top)
{
    for (QString folder = parentOf(target); folder.size() > top.size() && hasPrefixComponents(folder, top); folder = parentOf(folder)) {
        struct stat info {};
        if (::lstat(rawname::encoded(folder + QStringLiteral("/.git")).constData(), &info) == 0)
            return {folder};
    }
    return {};
}

// What a card-less write would land that the landing rule refuses, one text each: a place never
// written without a card, a link leading outside, a repository's layout, what the repository's
// configuration runs or reads (guards, relative to the top).
QStringList cardlessRefusals(Operation operation, const QStringList& resolved, const std::optional<QString>& directory,
                             const QStringList& projectDirectories, const std::optional<QString>& content,
                             const QList<landingrule::Guard>& guards)
{
    if (!landsCardless(operation))
        return {};
    const auto [target, top] = landingPlace(operation, resolved, directory, projectDirectories);
    QStringList refused;
    if (const std::optional<QString> why = landingrule::forbiddenPlace(target))
        refused.append(target + QStringLiteral("（") + *why + QStringLiteral("）"));
    refused += landingRefusals(operation, top, target, content,
                               operation == Operation::copyItem ? resolved.value(0) : QString(), guards);
    return refused;
}

// The files of cargo's configuration a copy of the tree at source to target (absolute) lands, by target path,
// with their text (nullopt for a link or an unread file), and the links it lands under the name of cargo's folder;
// every file and link it lands in landed; false past the entries a copy is judged for.
bool cargoConfigsCopied(const QByteArray& source, const QByteArray& target, QList<std::pair<QByteArray, std::optional<QByteArray>>>& found,
                        qsizetype& count, QList<QByteArray>& landed)
{
    constexpr qsizetype kLimit = 100000;
    if (++count > kLimit)
        return false;
    struct stat info {};
    if (::lstat(source.constData(), &info) != 0)
        return true;
    const QByteArray name = target.mid(target.lastIndexOf('/') + 1);
    if (!S_ISDIR(info.st_mode))
        landed.append(target);
    if (S_ISLNK(info.st_mode)) {
        if (cargoconfigfiles::named(target) || cargoconfigfiles::namesFolder(name))
            found.append({target, std::nullopt});
        return true;
    }
    if (!S_ISDIR(info.st_mode)) {
        if (cargoconfigfiles::named(target))
            found.append({target, toolchainfiles::regularText(rawname::decoded(source), cargoconfigfiles::kMaxSize)});
        return true;
    }
    DIR* listing = ::opendir(source.constData());
    if (!listing)
        return false;
    std::unique_ptr<DIR, int (*)(DIR*)> closer(listing, ::closedir);
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray child(entry->d_name);
        if (child != "." && child != ".." && !cargoConfigsCopied(source + '/' + child, target + '/' + child, found, count, landed))
            return false;
    }
    return true;
}

// Whether the user's cargo, run in the folder that holds path (absolute, below top) or in any folder of top's
// tree, may read it as configuration; only what ends in ".toml" besides the files of its own names.
bool readAsConfiguration(const QString& path, const QString& top)
{
    if (!path.endsWith(QLatin1String(".toml")))
        return false;
    const QByteArray clean = rawname::encoded(QDir::cleanPath(path));
    return cargoconfigtree::read(top, {{toolchainfiles::existingFolder(QFileInfo(path).path()), {clean}}}).contains(clean);
}

// What rustup, cargo, yarn, corepack, pnpm, direnv and python3 would take from the files a write of text (nullopt: not known before it is made)
// to target, or a copy of source to it, lands below top. Walks a copy's tree and asks the tools: off the main thread.
QStringList landedToolchainRefusals(Operation operation, const QString& target, const QString& top, const QString& source,
                                    std::optional<QByteArray> text)
{
    const QByteArray name = rawname::encoded(target.section(u'/', -1));
    QList<std::pair<QByteArray, std::optional<QByteArray>>> cargoFiles;
    bool cargoUnchecked = false;
    QList<QByteArray> landed{rawname::encoded(target)};
    if (operation == Operation::copyItem) {
        qsizetype count = 0;
        landed.clear();
        cargoUnchecked = !cargoConfigsCopied(rawname::encoded(source), rawname::encoded(target), cargoFiles, count, landed);
    } else if (cargoconfigfiles::named(rawname::encoded(target)) || readAsConfiguration(target, top)) {
        cargoFiles.append({rawname::encoded(target), text});
    }
    if (operation == Operation::copyItem && !cargoUnchecked) {
        // What else the copy lands that the user's cargo reads as configuration, asked at once: it all lands
        // below the folder that holds the target.
        const QByteArray from = rawname::encoded(source);
        const QByteArray to = rawname::encoded(target);
        QList<QByteArray> candidates;
        for (const QByteArray& path : std::as_const(landed)) {
            const bool known = std::any_of(cargoFiles.begin(), cargoFiles.end(), [&](const auto& file) { return file.first == path; });
            if (!known && path.endsWith(".toml"))
                candidates.append(path);
        }
        if (!candidates.isEmpty()) {
            const QString folder = toolchainfiles::existingFolder(QFileInfo(target).path());
            const QSet<QByteArray> read = cargoconfigtree::read(top, {{folder, candidates}});
            for (const QByteArray& path : std::as_const(candidates)) {
                if (read.contains(path))
                    cargoFiles.append({path, toolchainfiles::regularText(rawname::decoded(from + path.mid(to.size())), cargoconfigfiles::kMaxSize)});
            }
        }
    }
    // The modules the copy or write lands at the top, by path, with their name.
    QList<std::pair<QByteArray, QByteArray>> modules;
    const QByteArray root = rawname::encoded(top) + '/';
    for (const QByteArray& path : std::as_const(landed)) {
        if (const std::optional<QByteArray> module = path.startsWith(root) ? pythonstartmodules::moduleName(path.mid(root.size())) : std::nullopt)
            modules.append({path, *module});
    }
    // The files the copy or write lands under a name yarn reads its configuration, or corepack its settings,
    // from, with their text and their judge, and pnpm's hooks, a program whatever they hold.
    struct Read {
        QByteArray path;
        std::optional<QByteArray> text;
        std::optional<QString> (*refusal)(const std::optional<QByteArray>&);
    };
    QList<Read> readFiles;
    for (const QByteArray& path : std::as_const(landed)) {
        const QByteArrayView last = QByteArrayView(path).sliced(path.lastIndexOf('/') + 1);
        const bool yarn = yarnconfigfiles::named(last);
        const bool workspace = pnpmworkspacefiles::named(last);
        if (pnpmhookfiles::named(last)) {
            readFiles.append({path, std::nullopt, &pnpmhookfiles::refusal});
            continue;
        }
        if (!yarn && !workspace && !corepackenvfiles::named(last))
            continue;
        const qsizetype limit = yarn ? yarnconfigfiles::kMaxSize : workspace ? pnpmworkspacefiles::kMaxSize : corepackenvfiles::kMaxSize;
        const QByteArray to = rawname::encoded(target);
        readFiles.append({path,
                          operation == Operation::copyItem ? toolchainfiles::regularText(rawname::decoded(rawname::encoded(source) + path.mid(to.size())), limit)
                                                           : text,
                          yarn ? (last == ".yarnrc.yml" ? &yarnpluginfiles::refusal : &yarnconfigfiles::refusal) : workspace ? &pnpmworkspacefiles::refusal : &corepackenvfiles::refusal});
    }
    // What the user's yarn configuration has yarn hand every command over to, in the folders above the target or
    // anywhere in the working folder: yarn run in another folder hands over to a file here too.
    const bool handOvers = yarnconfigfiles::configurationAbove(QFileInfo(target).path()) || yarnconfigfiles::installed();
    // What an allowed direnv configuration in the folders of the working folder's tree, or above it, loads on
    // entering them.
    const bool direnv = direnvloads::installed();
    const bool toolchain = toolchainfiles::named(name);
    if (!toolchain && cargoFiles.isEmpty() && !cargoUnchecked && modules.isEmpty() && readFiles.isEmpty() && !handOvers && !direnv)
        return {};
    if (operation == Operation::copyItem && toolchain)
        text = toolchainfiles::regularText(source, toolchainfiles::kMaxSize);
    const auto shown = [&](const QString& path, const QString& why) {
        return (path.startsWith(top + u'/') ? path.mid(top.size() + 1) : path) + QStringLiteral("（") + why + QStringLiteral("）");
    };
    QStringList refused;
    if (toolchain) {
        if (const std::optional<QString> why = toolchainfiles::refusal(name, text))
            refused.append(shown(target, *why));
    }
    if (cargoUnchecked) {
        if (const std::optional<QString> why = cargoconfigfiles::refusal(std::nullopt))
            refused.append(shown(target, *why));
    }
    for (const auto& [path, module] : modules) {
        if (const std::optional<QString> why = pythonstartmodules::refusal(module))
            refused.append(shown(rawname::decoded(path), *why));
    }
    if (handOvers) {
        yarnconfigfiles::HandOvers judged(top);
        for (const QByteArray& path : std::as_const(landed)) {
            if (const std::optional<QString> why = judged.refusal(rawname::decoded(path)))
                refused.append(shown(rawname::decoded(path), *why));
        }
    }
    if (direnv) {
        direnvloads::Loads loads(top);
        for (const QByteArray& path : std::as_const(landed)) {
            if (const std::optional<QString> why = loads.refusal(rawname::decoded(path)))
                refused.append(shown(rawname::decoded(path), *why));
        }
    }
    // A few asked of cargo, yarn and node, the rest unchecked.
    constexpr qsizetype kAsked = 8;
    for (qsizetype i = 0; i < readFiles.size(); ++i) {
        if (const std::optional<QString> why = readFiles[i].refusal(i < kAsked ? readFiles[i].text : std::nullopt))
            refused.append(shown(rawname::decoded(readFiles[i].path), *why));
    }
    for (qsizetype i = 0; i < cargoFiles.size(); ++i) {
        const std::optional<QString> why =
            cargoconfigfiles::refusal(i < kAsked ? cargoFiles[i].second : std::nullopt, rawname::decoded(cargoFiles[i].first), top);
        if (why)
            refused.append(shown(rawname::decoded(cargoFiles[i].first), *why));
    }
    return refused;
}

// What rustup, cargo, yarn, corepack, pnpm and python3, asked off the main thread, would take from the files a card-less write, edit or
// copy lands.
QCoro::Task<QStringList> toolchainRefusals(Operation operation, QStringList resolved, std::optional<QString> directory,
                                           QStringList projectDirectories, std::optional<QString> content)
{
    if (operation != Operation::writeTextFile && operation != Operation::editTextFile && operation != Operation::copyItem)
        co_return QStringList{};
    const auto [target, top] = landingPlace(operation, resolved, directory, projectDirectories);
    // A write or edit of a name no tool takes asks nothing, and goes nowhere near the pool.
    if (operation != Operation::copyItem) {
        const QByteArray path = rawname::encoded(target);
        const QByteArray root = rawname::encoded(top) + '/';
        // Any ".toml" may be one that cargo's configuration includes.
        const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
        const bool nodes = yarnconfigfiles::named(name) || corepackenvfiles::named(name) || pnpmhookfiles::named(name) ||
                           pnpmworkspacefiles::named(name) || yarnconfigfiles::installed() || direnvloads::installed();
        if (!toolchainfiles::named(name) && !nodes && !cargoconfigfiles::named(path) && !path.endsWith(".toml") &&
            !(path.startsWith(root) && pythonstartmodules::moduleName(path.mid(root.size()))))
            co_return QStringList{};
    }
    // What an edit leaves is not known before it is made; a copy's is its source's, a regular file's.
    std::optional<QByteArray> text;
    if (operation == Operation::writeTextFile && content)
        text = content->toUtf8();
    const QString source = operation == Operation::copyItem ? resolved.value(0) : QString();
    co_return co_await QtConcurrent::run(
        [=, target = target, top = top] { return landedToolchainRefusals(operation, target, top, source, text); });
}

bool mustAsk(Operation operation, Access mode, bool replacing, const QStringList& pathList,
             const std::optional<QStringList>& resolvedBefore, const std::optional<QString>& directory,
             const QStringList& projectDirectories, const QSet<QString>& deliveredFiles)
{
    if (mode == Access::scoped && resolvedBefore
        && (!replacing || !projectDirectories.isEmpty() || !deliveredFiles.isEmpty())) {
        if (operation == Operation::trashItem || operation == Operation::moveItem)
            return true;
        return !withinScope(operation, replacing, pathList, resolvedBefore, directory, projectDirectories, deliveredFiles);
    }
    return mode != Access::full;
}

QString approvalTarget(const QStringList& notes, bool hasDestination, const std::optional<QString>& content, Operation operation,
                       const QList<EditHunk>& edits)
{
    QString target = hasDestination && notes.size() >= 2
                         ? QStringLiteral("从 ") + notes[0] + QStringLiteral("\n到 ") + notes[1]
                         : notes.join(QLatin1Char('\n'));
    if (operation == Operation::writeTextFile && content) {
        target += QStringLiteral("\n\n写入 ") + QString::number(content->toUtf8().size()) + QStringLiteral(" 字节\n")
                  + text::graphemePrefix(*content, 240);
        if (text::graphemeCount(*content) > 240)
            target += QStringLiteral("…");
    }
    for (const EditHunk& edit : edits)
        target += QStringLiteral("\n\n原文：\n") + text::graphemePrefix(edit.oldText, 400) + QStringLiteral("\n替换为：\n")
                  + text::graphemePrefix(edit.newText, 400);
    return target;
}

}  // namespace

QCoro::Task<NewFileLanding> newFileLanding(QString target, std::optional<QString> directory, QStringList projectDirectories,
                                           std::optional<QString> content, GuardsCallback guards, CancellationToken cancellation)
{
    const Operation operation = Operation::writeTextFile;
    const QStringList resolved = resolveTargets(operation, {target});
    co_await shellpath::ready(cancellation);
    NewFileLanding landing;
    landing.turn = co_await landingturn::wait(cancellation);
    QList<landingrule::Guard> guarded;
    if (guards) {
        const auto [place, top] = landingPlace(operation, resolved, directory, projectDirectories);
        guarded = co_await guards(top, nestedRepository(place, top));
    }
    landing.refused = cardlessRefusals(operation, resolved, directory, projectDirectories, content, guarded);
    landing.refused += co_await toolchainRefusals(operation, resolved, directory, projectDirectories, content);
    if (!landing.refused.isEmpty())
        landing.turn = {};
    co_return landing;
}

QCoro::Task<QString> perform(QString name, QJsonObject arguments, std::optional<QString> directory,
                             QStringList projectDirectories, Access mode, QSet<QString> deliveredFiles, WriteCallback onWrite,
                             MoveCallback onMove, AuthorizePathsCallback authorizePaths, ApproveCallback approve,
                             CancellationToken cancellation, QSet<QString> ownFiles, GuardsCallback guards)
{
    const std::optional<Operation> found = operationFromRawValue(name);
    if (!found)
        throw WorkspaceError(QStringLiteral("未知的文件操作。"));
    const Operation operation = *found;

    std::optional<QString> workingBase = directory;
    if (!workingBase && !deliveredFiles.isEmpty()) {
        // The first delivered file by path, so the choice does not depend on hashing.
        QStringList files(deliveredFiles.begin(), deliveredFiles.end());
        std::sort(files.begin(), files.end());
        workingBase = parentOf(files.first());
    }

    const QJsonValue base = arguments.value(QStringLiteral("base"));
    // Each path argument with the base it is taken against: read again when the tool acts.
    QList<std::tuple<QJsonValue, QJsonValue, std::optional<QString>>> pathArguments;
    bool lineNumbers = true;
    if (operation == Operation::readMultipleFiles) {
        const QJsonValue paths = arguments.value(QStringLiteral("paths"));
        const QJsonValue numbers = arguments.value(QStringLiteral("line_numbers"));
        const QJsonArray list = paths.toArray();
        const bool valid = paths.isArray() && !list.isEmpty() && list.size() <= 8
                           && std::all_of(list.begin(), list.end(), [](const QJsonValue& entry) { return entry.isString(); })
                           && (numbers.isUndefined() || numbers.isBool());
        if (!valid)
            throw WorkspaceError(QStringLiteral("paths 应包含 1–8 个文件路径，line_numbers 应为布尔值。"));
        lineNumbers = numbers.isBool() ? numbers.toBool() : true;
        for (const QJsonValue& entry : list)
            pathArguments.append({entry, base, workingBase});
    } else {
        pathArguments.append({pathArgument(arguments), base, workingBase});
    }
    const bool hasDestination = transfers(operation);
    if (hasDestination) {
        const QJsonValue destinationBase = arguments.contains(QStringLiteral("destination_base"))
                                               ? arguments.value(QStringLiteral("destination_base"))
                                               : base;
        pathArguments.append({arguments.value(QStringLiteral("destination")), destinationBase, directory});
    }
    // Every rule, card and step below judges the files a \xNN names, the ones acted on.
    const auto namedPaths = [&pathArguments] {
        QStringList named;
        for (const auto& [value, against, folder] : pathArguments)
            named.append(path(value, against, folder));
        return named;
    };
    QStringList pathList = namedPaths();
    const QStringList requested = hasDestination ? pathList.first(1) : pathList;

    const QJsonValue replaceValue = arguments.value(QStringLiteral("replace_existing"));
    const bool replace = replaceValue.isBool() ? replaceValue.toBool() : (mode == Access::full && replaceValue.isUndefined());
    const bool replacing = operation == Operation::editTextFile || (operation == Operation::writeTextFile && replace);

    const QJsonValue contentValue = arguments.value(QStringLiteral("content"));
    const std::optional<QString> content = contentValue.isString() ? std::optional<QString>(contentValue.toString()) : std::nullopt;
    if (operation == Operation::writeTextFile && (!content || content->toUtf8().size() > kTextLimit || content->contains(QChar(0))))
        throw WorkspaceError(QStringLiteral("写入内容应为 1 MB 以内的纯文本。"));

    QList<EditHunk> edits;
    if (operation == Operation::editTextFile)
        edits = EditHunk::parse(arguments);

    QString action = actionTitle(operation, replacing);
    const QString icon = iconName(operation);

    std::optional<QStringList> resolvedBefore;
    try {
        resolvedBefore = resolveTargets(operation, pathList);
    } catch (...) {
        if (operation == Operation::readMultipleFiles)
            throw WorkspaceError(QStringLiteral("无法验证批量读取的全部路径，请核对文件路径和访问权限。"));
    }

    bool asks = mustAsk(operation, mode, replacing, pathList, resolvedBefore, directory, projectDirectories,
                        deliveredFiles);
    QStringList refusedLanding;
    QStringList movedFolders;  // bound folders that lead elsewhere now
    landingturn::Held turn;    // a card-less change is judged and made in one landing's turn
    if (!asks && mode == Access::scoped && resolvedBefore) {
        // The rule judges by the PATH the user's shells build, read once a start.
        co_await shellpath::ready(cancellation);
        if (landsCardless(operation))
            turn = co_await landingturn::wait(cancellation);
        QList<landingrule::Guard> guarded;
        if (guards && landsCardless(operation)) {
            const auto [target, top] = landingPlace(operation, *resolvedBefore, directory, projectDirectories);
            guarded = co_await guards(top, nestedRepository(target, top));
        }
        refusedLanding = cardlessRefusals(operation, *resolvedBefore, directory, projectDirectories, content, guarded);
        refusedLanding += co_await toolchainRefusals(operation, *resolvedBefore, directory, projectDirectories, content);
        QStringList bound = projectDirectories;
        if (directory)
            bound.prepend(*directory);
        for (const QString& folder : uniqueFolders(bound)) {
            const bool holds = std::any_of(pathList.begin(), pathList.end(),
                                           [&](const QString& p) { return hasPrefixComponents(p, folder); });
            if (!holds)
                continue;
            if (const std::optional<QString> leadsTo = boundfolders::movedTo(folder)) {
                refusedLanding.append(boundfolders::movedText(folder, *leadsTo));
                movedFolders.append(folder);
            }
            const QList<QPair<QString, QString>> resolvedRoot = resolveRoots({folder});
            if (const std::optional<QString> other = resolvedRoot.isEmpty() ? std::nullopt
                                                     : boundfolders::otherProject(folder, resolvedRoot.first().second))
                refusedLanding.append(boundfolders::otherProjectText(folder, *other));
        }
        asks = !refusedLanding.isEmpty();
        if (asks)
            turn = {};
    }
    // A write names what it will do to the file as it is now: over an
    // existing file without the replace flag it cannot succeed, so the model
    // hears why before anyone is asked; but of a place outside the turn's
    // scope it learns nothing about the disk before the user agrees (the
    // write itself then refuses to replace the file). A file the conversation
    // wrote itself is no secret to it, wherever it lies.
    if (operation == Operation::writeTextFile) {
        const QString target = resolvedBefore ? resolvedBefore->first() : pathList.first();
        struct stat info {};
        const bool exists = ::lstat(rawname::encoded(target).constData(), &info) == 0;
        const bool own = resolvedBefore && ownFiles.contains(pathList.first()) && ownFiles.contains(target);
        const bool known = !asks || own
                           || withinScope(operation, false, pathList, resolvedBefore, directory, projectDirectories,
                                          deliveredFiles);
        if (exists && !replace && known)
            throw existingFileRefusal(target);
        // Even the card's title, which a declined call repeats, waits.
        action = actionTitle(operation, known ? exists : replace);
    }

    if (asks) {
        const QStringList notes = locationNotes(pathList, resolvedBefore ? *resolvedBefore : pathList);
        QString target = approvalTarget(notes, hasDestination, content, operation, edits);
        if (!refusedLanding.isEmpty())
            target += QStringLiteral("\n\n未经批准不能写入：") + refusedLanding.join(QStringLiteral("、"));
        if (authorizePaths && resolvedBefore)
            co_await authorizePaths(action, pathList + *resolvedBefore, target, icon);
        else if (approve)
            co_await approve(action, target, icon);
        else
            throw WorkspaceError(QStringLiteral("无法请求批准：") + action);
        // Approved where the bound folder leads now: that folder is the bound one from here on.
        for (const QString& folder : movedFolders)
            boundfolders::accept(folder);
    }

    cancellation.throwIfCancelled();
    const QString joinedPaths = pathList.join(QStringLiteral(" → "));
    try {
        if (namedPaths() != pathList)
            throw WorkspaceError(QStringLiteral("路径在授权后发生变化，请重新执行。"));
        const QStringList resolvedAfter = resolveTargets(operation, pathList);
        if (resolvedBefore && *resolvedBefore != resolvedAfter)
            throw WorkspaceError(QStringLiteral("路径在授权后发生变化，请重新执行。"));
        const QString& target = resolvedAfter.first();
        const QString& shown = requested.first();
        switch (operation) {
        case Operation::createDirectory: co_return createDirectory(target, shown);
        case Operation::listDirectory: co_return listDirectory(target, shown);
        case Operation::readTextFile: co_return readTextFile(target, shown, arguments);
        case Operation::readMultipleFiles: {
            QList<QPair<QString, QString>> files;
            for (qsizetype i = 0; i < requested.size(); ++i)
                files.append({resolvedAfter[i], requested[i]});
            co_return readMultipleFiles(files, lineNumbers);
        }
        case Operation::editTextFile: co_return editTextFile(target, shown, edits, onWrite);
        case Operation::writeTextFile: co_return writeTextFile(target, shown, *content, replace, onWrite);
        case Operation::copyItem:
        case Operation::moveItem:
            co_return co_await transferItem(target, resolvedAfter[1], operation == Operation::copyItem, onMove, cancellation);
        case Operation::trashItem: co_return trashItem(target, shown);
        }
    } catch (const Cancelled&) {
        throw;
    } catch (const WorkspaceError&) {
        throw;
    } catch (...) {
        std::rethrow_exception(fileError(std::current_exception(), joinedPaths));
    }
    throw WorkspaceError(QStringLiteral("未知的文件操作。"));
}

}  // namespace LocalFiles

#include "confined/ConfinedCommand.h"

#include "projects/git/ResolvedPath.h"

#include "base/Errors.h"
#include "base/PrivateFolders.h"
#include "base/SensitivePath.h"
#include "confined/ConfinedLayer.h"
#include "confined/ConfinedRunFailure.h"
#include "confined/KeptTree.h"
#include "confined/LayerQuota.h"
#include "confined/LayerRepositories.h"
#include "files/BoundFolders.h"
#include "files/LandingRule.h"
#include "platform/AppPaths.h"
#include "platform/CommandSandbox.h"
#include "platform/CoverMasks.h"
#include "platform/GitCommand.h"
#include "platform/ShellPath.h"
#include "projects/git/RepositoryGuards.h"
#include "projects/git/RepositoryLayout.h"
#include "projects/process/ProjectCommandFailure.h"
#include "projects/process/ProjectProcess.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <exception>
#include <memory>

#include <sys/stat.h>

namespace confinedcommand {

namespace {

bool within(const QString& path, const QString& folder)
{
    return path == folder || folder == u"/" || path.startsWith(folder + u'/');
}

// Whether a run may write in folder (where the bound path leads) without a
// card: not the home folder nor one that holds it, nothing the file tools
// would ask for.
bool writableWithoutCard(const QString& folder)
{
    const QString home = resolvedpath::of(apppaths::home()).value_or(apppaths::home());
    if (folder == u"/" || within(home, folder))
        return false;
    // Nor one that holds the layers or lies among them.
    const QString layers = resolvedpath::of(apppaths::appData()).value_or(apppaths::appData());
    if (within(layers, folder) || within(folder, layers))
        return false;
    // Nor a folder on PATH, in the home's .local or .config, in /etc, or one holding any of them.
    if (landingrule::forbiddenPlace(folder, true))
        return false;
    return !sensitivepath::isSensitive(folder + QStringLiteral("/-"));
}

bool isRepository(const QString& path)
{
    return path.section(u'/', -1).compare(QStringLiteral(".git"), Qt::CaseInsensitive) == 0;
}

// What a worktree's or submodule's ".git" file leads git to read, when laid
// out as git lays it out: its own folder of the repository and the
// repository's common folder. Nothing for any other.
QStringList linkedRepository(const QString& gitFile)
{
    try {
        const std::optional<RepositoryLayout> layout = RepositoryLayout::at(QFileInfo(gitFile).path());
        if (!layout || layout->kind == RepositoryLayout::Kind::folder)
            return {};
        return layout->gitDir == layout->commonDir ? QStringList{layout->gitDir} : QStringList{layout->gitDir, layout->commonDir};
    } catch (const RepositoryOutside&) {
        return {};
    }
}

ChildEnvironment confinedEnvironment(const QString& executable)
{
    const QString path = ProjectProcess::environment(executable).value(QStringLiteral("PATH"));
    ChildEnvironment environment = commandsandbox::environment(currentEnvironment(), path);
    environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    environment.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
    if (executable == gitcommand::executable())
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    return gitcommand::shellEnvironment(std::move(environment));
}

}  // namespace

namespace {

std::atomic<int>& warmingLooks()
{
    static std::atomic<int> count{0};
    return count;
}

}  // namespace

void warmToolchains()
{
    const QString path = confinedEnvironment(QStringLiteral("/bin/sh")).value(QStringLiteral("PATH"));
    const commandsandbox::Withheld withheld =
        commandsandbox::withheld(resolvedpath::of(apppaths::home()).value_or(apppaths::home()), {},
                                 resolvedpath::of(apppaths::appData()).value_or(apppaths::appData()), boundfolders::places());
    ++warmingLooks();
    QThreadPool::globalInstance()->start([path, withheld] {
        commandsandbox::toolchains(path, withheld);
        --warmingLooks();
    });
}

bool warming()
{
    return warmingLooks() > 0;
}

namespace {

// The folders (canonical) a card-less run that may write in writable gets, or nullopt when it cannot go without a card.
std::optional<QStringList> cardlessFolders(const QStringList& writable)
{
    QStringList folders;
    for (const QString& path : writable) {
        const std::optional<QString> resolved = resolvedpath::of(path);
        if (!resolved)
            continue;
        // A bound path that leads to another folder than the one bound, or through a link into another project.
        if (boundfolders::movedTo(path) || boundfolders::otherProject(path, *resolved))
            return std::nullopt;
        if (!writableWithoutCard(*resolved))
            return std::nullopt;
        if (!folders.contains(*resolved))
            folders.append(*resolved);
    }
    return folders;
}

}  // namespace

QCoro::Task<> warmFolders(QStringList writable)
{
    if (!co_await available())
        co_return;
    co_await shellpath::ready();
    const std::optional<QStringList> folders = cardlessFolders(writable);
    if (!folders || folders->isEmpty())
        co_return;
    ++warmingLooks();
    QThreadPool::globalInstance()->start([folders = *folders] {
        KeptTree::warm(folders);
        --warmingLooks();
    });
}

QCoro::Task<std::optional<Confinement>> prepare(QStringList writable, CancellationToken cancellation)
{
    if (!co_await available(cancellation))
        co_return std::nullopt;
    // Nothing on PATH is bound, as the user's shells build it too.
    co_await shellpath::ready(cancellation);
    const std::optional<QStringList> cardless = cardlessFolders(writable);
    if (!cardless)
        co_return std::nullopt;
    const QStringList folders = *cardless;
    // The toolchains' look for their credentials goes on beside the scan; neither is on the main thread.
    const QString path = confinedEnvironment(QStringLiteral("/bin/sh")).value(QStringLiteral("PATH"));
    const commandsandbox::Withheld withheld =
        commandsandbox::withheld(resolvedpath::of(apppaths::home()).value_or(apppaths::home()), folders,
                                 resolvedpath::of(apppaths::appData()).value_or(apppaths::appData()), boundfolders::places());
    QFuture<commandsandbox::Toolchains> look = QtConcurrent::run([path, withheld] { return commandsandbox::toolchains(path, withheld); });
    std::optional<ConfinedTree> tree = co_await QtConcurrent::run([folders] { return KeptTree::scan(folders, kEntryLimit); });
    commandsandbox::Toolchains toolchains = co_await look;
    cancellation.throwIfCancelled();
    if (!tree)
        co_return std::nullopt;
    // Without a place for its layer the run cannot go without a card either.
    try {
        privatefolders::make(ConfinedLayer::place());
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    co_return Confinement{folders, std::move(*tree), std::move(toolchains), {}};
}

QCoro::Task<ProjectResult> run(Confinement confinement, QString executable, QStringList arguments, QString directory,
                               double timeoutSeconds, bool captureTerminalTail, Repository repository,
                               CancellationToken cancellation, AppliedCallback onApplied)
{
    const std::optional<QString> folder = resolvedpath::of(directory);
    if (!folder)
        throw WorkspaceError(QStringLiteral("指定的工作目录不存在：") + directory);
    auto scratch = std::make_shared<QTemporaryDir>();
    QTemporaryDir& empty = *scratch;
    const QString emptyFolder = empty.filePath(QStringLiteral("folder"));
    const QString emptyFile = empty.filePath(QStringLiteral("file"));
    if (!empty.isValid() || !QDir().mkdir(emptyFolder) || !QFile(emptyFile).open(QIODevice::WriteOnly))
        throw WorkspaceError(QStringLiteral("无法准备隔离运行的临时目录。"));

    // Each outer working folder gets its layer; one inside another is seen through the outer's.
    QStringList tops;
    for (const QString& f : confinement.folders) {
        const bool nested = std::any_of(confinement.folders.begin(), confinement.folders.end(),
                                        [&](const QString& other) { return other != f && within(f, other); });
        if (!nested && !tops.contains(f))
            tops.append(f);
    }
    auto layer = std::make_shared<ConfinedLayer>(tops, confinement.owner);

    commandsandbox::ScopedView view;
    view.overlays = layer->overlays();
    view.emptyFolder = emptyFolder;
    view.emptyFile = emptyFile;
    view.cwd = *folder;
    for (const ConfinedTree::Entry& entry : confinement.tree.entries()) {
        // A link cannot be covered: what it names is shown or covered on its own.
        if (entry.kind == ConfinedTree::Entry::Kind::link)
            continue;
        if (repository == Repository::readOnly && isRepository(entry.path)) {
            view.readOnly.append(entry.path);
            if (entry.kind == ConfinedTree::Entry::Kind::other) {
                for (const QString& linked : linkedRepository(entry.path)) {
                    // Never over a working folder, which the run sees through its layer.
                    const bool holdsFolder = std::any_of(confinement.folders.begin(), confinement.folders.end(),
                                                         [&](const QString& f) { return within(f, linked); });
                    if (!holdsFolder && !view.readOnly.contains(linked))
                        view.readOnly.append(linked);
                }
            }
        } else if (entry.kind == ConfinedTree::Entry::Kind::folder) {
            view.hiddenFolders.append(entry.path);
        } else {
            view.hiddenFiles.append(entry.path);
        }
    }
    ChildEnvironment environment = confinedEnvironment(executable);
    const commandsandbox::Toolchains& toolchains = confinement.toolchains;
    view.toolchains = toolchains.folders;
    view.hiddenFolders.append(toolchains.coveredFolders);
    // A folder holding many of them (a test suite's keys) is covered in one mount.
    covermasks::Split covered = covermasks::make(toolchains.coveredFiles, confinement.folders, empty.filePath(QStringLiteral("masks")));
    view.masks = std::move(covered.masks);
    view.hiddenFiles.append(covered.files);
    for (auto it = toolchains.environment.cbegin(); it != toolchains.environment.cend(); ++it)
        environment.insert(it.key(), it.value());

    ProjectResult result;
    std::exception_ptr failure;
    // Past its limit the run is stopped and its layer dropped.
    const CancellationToken stop = cancellation.child();
    QStringList uppers;
    for (const commandsandbox::ScopedView::Overlay& overlay : layer->overlays())
        uppers.append(overlay.upper);
    const qint64 limit = LayerQuota::limitBytes();
    auto quota = std::make_unique<LayerQuota>(uppers, limit, stop);
    try {
        result = co_await ProjectProcess::run(commandsandbox::executable(), commandsandbox::scopedArguments(view, executable, arguments),
                                              *folder, timeoutSeconds, captureTerminalTail, std::move(environment), stop);
    } catch (...) {
        failure = std::current_exception();
    }
    // The run has ended: the folders the measures opened up get the modes it left.
    co_await quota->closeAgain();
    if (quota->exceeded() && !cancellation.isCancelled()) {
        QThreadPool::globalInstance()->start([layer] { layer->remove(); });
        throw WorkspaceError(LayerQuota::note(limit));
    }
    quota.reset();
    // Done, failed, timed out or stopped: what the run wrote is applied now, with the user's rights.
    if (onApplied)
        layer->whenApplied([onApplied, tops](const QList<LayerOutcome>& written) { onApplied(appliedFiles(written, tops)); });
    ConfinedTree before = std::move(confinement.tree);
    // In the apply's turn, once the applies before it are in: what the folders' repositories run or read as
    // configuration, asked of git just before the look.
    ApplyTurn turn = ApplyTurn::ask();
    co_await turn.given();
    const QList<QStringList> nested = co_await QtConcurrent::run([overlays = layer->overlays(), &before] {
        QList<QStringList> tops;
        for (const commandsandbox::ScopedView::Overlay& overlay : overlays)
            tops.append(layerrepositories::touched(overlay.folder, overlay.upper, before));
        return tops;
    });
    QList<QList<landingrule::Guard>> guards;
    for (qsizetype i = 0; i < layer->overlays().size(); ++i)
        guards.append(co_await repositoryguards::read(layer->overlays()[i].folder, nested.value(i)));
    const QList<LayerOutcome> outcomes = co_await QtConcurrent::run(
        [layer, held = &turn, before, guards, shown = toolchains.folders] { return layer->apply(*held, before, guards, shown); });
    turn.end();
    layer->handOver();
    // What is left of the layer (the files the run replaced, its scratch) goes after the result, and with it
    // the run's empty folder and masks and what the scan saw.
    QThreadPool::globalInstance()->start([layer, scratch, seen = std::make_shared<ConfinedTree>(std::move(before))]() mutable {
        layer->remove();
        scratch.reset();
        seen.reset();
    });
    const QString text = layerNote(outcomes, tops);
    if (failure) {
        if (!text.isEmpty()) {
            ConfinedApplyTold told{text, keptFolder(outcomes)};
            try {
                std::rethrow_exception(failure);
            } catch (const ProjectCommandFailure&) {
                throw;
            } catch (const Cancelled&) {
                throw ConfinedRunStopped(std::move(told));
            } catch (const WorkspaceError& error) {
                throw ConfinedRunFailure(error.message(), std::move(told));
            }
        }
        std::rethrow_exception(failure);
    }
    const auto note = [&](const QString& line) {
        if (!result.output.isEmpty() && !result.output.endsWith(u'\n'))
            result.output += u'\n';
        result.output += line;
    };
    if (showsRefusal(result.output))
        note(refusalNote());
    if (!text.isEmpty())
        note(text);
    // What the user reads on the command's step: the same note.
    result.applyNote = text;
    result.keptVersions = keptFolder(outcomes);
    if (const QString missing = toolchainNote(result.status, toolchains.leftOut); !missing.isEmpty())
        note(missing);
    co_return result;
}

bool showsRefusal(const QString& output)
{
    // The system's texts for EROFS, ENETUNREACH and EAI_AGAIN, in English and in the Chinese locale.
    static const QStringList signs{
        QStringLiteral("Read-only file system"), QStringLiteral("Network is unreachable"),
        QStringLiteral("Temporary failure in name resolution"), QStringLiteral("Could not resolve host"),
        QStringLiteral("getaddrinfo EAI_AGAIN"), QStringLiteral("只读文件系统"), QStringLiteral("网络不可达"),
        QStringLiteral("域名解析暂时失败"),
    };
    for (const QString& sign : signs) {
        if (output.contains(sign, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString refusalNote()
{
    return QStringLiteral("（隔离运行拒绝了工作目录之外的写入或网络连接。确有需要时，请说明原因，由用户批准后再运行。）");
}

QList<AppliedFile> appliedFiles(const QList<LayerOutcome>& outcomes, const QStringList& folders)
{
    const auto text = [](const std::optional<QByteArray>& bytes) -> std::optional<QString> {
        if (!bytes)
            return std::nullopt;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString decoded = decoder.decode(*bytes);
        if (decoder.hasError())
            return std::nullopt;
        return decoded;
    };
    QList<AppliedFile> files;
    for (qsizetype i = 0; i < outcomes.size() && i < folders.size(); ++i) {
        for (const LayerOutcome::Written& one : outcomes[i].written) {
            // Two names that are not UTF-8 never share one decoded text.
            const bool notUtf8 = !QByteArrayView(one.path).isValidUtf8();
            files.append(AppliedFile{folders[i] + u'/' + (notUtf8 ? layerapply::displayPath(one.path) : QFile::decodeName(one.path)),
                                     one.change, text(one.before), text(one.after), one.folder, notUtf8});
        }
    }
    return files;
}

QString layerNote(const QList<LayerOutcome>& outcomes, const QStringList& folders)
{
    constexpr qsizetype kShown = 8;
    qsizetype applied = 0;
    QStringList dropped;
    QStringList kept;
    qsizetype droppedCount = 0;
    qsizetype keptCount = 0;
    QString keptRoot;
    QString keptStopped;
    bool stopped = false;
    bool switched = false;
    bool rewritten = false;  // a link kept as text, or a repository's names kept with ".kept"
    for (qsizetype i = 0; i < outcomes.size(); ++i) {
        applied += outcomes[i].applied;
        stopped = stopped || outcomes[i].stopped;
        switched = switched || outcomes[i].switched;
        if (keptRoot.isEmpty())
            keptRoot = outcomes[i].keptRoot;
        if (keptStopped.isEmpty())
            keptStopped = outcomes[i].keptStopped;
        for (const LayerOutcome::Refusal& refusal : outcomes[i].refused) {
            const bool isKept = !refusal.keptAt.isEmpty();
            rewritten = rewritten || (isKept && !refusal.keptAt.endsWith(QFile::decodeName(refusal.path)));
            QStringList& names = isKept ? kept : dropped;
            ++(isKept ? keptCount : droppedCount);
            if (names.size() == kShown)
                continue;
            QString name = layerapply::displayPath(refusal.path);
            if (folders.size() > 1 && i < folders.size())
                name = folders[i].section(u'/', -1) + u'/' + name;
            // After a branch switch every entry has the one reason, said once.
            names.append(isKept && switched ? name : name + QStringLiteral("（") + refusal.reason + QStringLiteral("）"));
        }
    }
    if (droppedCount == 0 && keptCount == 0 && applied == 0 && !stopped && keptStopped.isEmpty())
        return {};
    const auto listed = [&](const QStringList& names, qsizetype count) {
        QString list = names.join(QStringLiteral("、"));
        if (count > kShown)
            list += QStringLiteral(" 等 ") + QString::number(count) + QStringLiteral(" 项");
        return list;
    };
    QString text = applied > 0 ? QStringLiteral("隔离运行的 ") + QString::number(applied) + QStringLiteral(" 项改动已写入工作目录")
                               : QStringLiteral("隔离运行的改动均未写入工作目录");
    if (stopped)
        text += QStringLiteral("；应用退出，写入已停止");
    if (switched && keptCount > 0)
        text += QStringLiteral("；运行期间仓库已切换分支或提交，运行写入的文件均未写入，运行的版本保存在 ") + keptRoot +
                QStringLiteral("：") + listed(kept, keptCount);
    else if (keptCount > 0)
        text += QStringLiteral("；以下文件保留用户在运行期间的改动，运行的版本保存在 ") + keptRoot + QStringLiteral("：") +
                listed(kept, keptCount);
    if (rewritten)
        text += QStringLiteral("；其中的链接只以文本记下其指向（.symlink.txt），仓库布局的 HEAD 等名称加了 .kept，"
                               "保存的版本不会被 git 或其他工具当作仓库或链接");
    if (!keptStopped.isEmpty())
        text += QStringLiteral("；") + keptStopped;
    if (droppedCount > 0)
        text += QStringLiteral("；以下改动未写入，已随隔离层丢弃：") + listed(dropped, droppedCount) +
                QStringLiteral("。确有需要时，请说明原因，由用户批准后再运行");
    return QStringLiteral("（") + text + QStringLiteral("。）");
}

QString keptFolder(const QList<LayerOutcome>& outcomes)
{
    for (const LayerOutcome& outcome : outcomes) {
        if (!outcome.keptRoot.isEmpty())
            return outcome.keptRoot;
    }
    return {};
}

QString toolchainNote(int status, const QList<std::pair<QString, QString>>& leftOut)
{
    QStringList entries;
    for (const auto& [entry, why] : leftOut)
        entries.append(entry + QStringLiteral("（") + why + QStringLiteral("）"));
    QString text;
    // 127: the shell found no such command.
    if (status == 127)
        text = QStringLiteral("隔离运行中找不到命令：隔离运行只提供系统目录和 PATH 中的工具链目录。");
    if (!entries.isEmpty())
        text += QStringLiteral("PATH 中以下目录未提供给隔离运行：") + entries.join(QStringLiteral("、")) + QStringLiteral("。");
    return text.isEmpty() ? text : QStringLiteral("（") + text + QStringLiteral("）");
}

QString unconfinedText()
{
    return QStringLiteral("该命令无法在隔离环境中运行，需要用户批准。");
}

}  // namespace confinedcommand

/*
 * Connects LocalFiles, which does the file work, to the running turn. The entry point, perform,
 * hands it callbacks for approvals, finished writes and moves, and repository guards, each working
 * on the same ToolCall. Approvals granted in ask mode collect in the turn's grants, and writes and
 * moves end up in the run's operation and the history's file records. Browser calls take a
 * separate path, localPreview, which resolves and approves one file for opening.
 */
#include "tools/LocalFileTools.h"

#include "base/Errors.h"
#include "base/RawName.h"
#include "files/LocalFilePaths.h"
#include "files/LocalFilePreview.h"
#include "files/LocalFiles.h"
#include "projects/git/RepositoryGuards.h"
#include "store/RunStatus.h"
#include "store/Workspace.h"
#include "tools/ToolHost.h"
#include "trace/OperationCodePreview.h"

bool LocalFileTools::handles(const QString& name) const
{
    return LocalFiles::handles(name);
}

QList<SlottedSchema> LocalFileTools::definitions(const ToolListRequest&) const
{
    QList<SlottedSchema> list;
    for (const QJsonObject& schema : LocalFiles::definitions())
        list.append({ToolSlot::localFiles, schema});
    return list;
}

bool LocalFileTools::remembers(const QString& name)
{
    // A tool outside this list asks again for each call in ask mode, even for the same path.
    return name == u"read_text_file" || name == u"read_multiple_files" || name == u"list_directory" ||
           name == u"edit_text_file" || name == u"write_text_file";
}

QCoro::Task<> LocalFileTools::authorize(ToolCall& call, QString action, QStringList paths, QString target, QString icon)
{
    // The key is the action followed by its paths in order, so approving one action on a path does
    // not cover another action on it. Target and icon are only shown, not compared.
    const bool remember = call.mode() == Access::ask && remembers(call.name());
    QStringList key{action};
    key.append(paths);
    if (remember && call.turn.grants.files.contains(key))
        co_return;
    co_await call.host.approve(call.context, action, target, icon);
    // Reached only when approve returned: an exception from it leaves no grant behind.
    if (remember)
        call.turn.grants.files.insert(key);
}

void LocalFileTools::written(ToolCall& call, const QString& file, const std::optional<QString>& previous,
                             const QString& content)
{
    QString pathText = file;
    // The first of these keys that is present decides, even if its value is no string: with "path"
    // a number and "file_path" a string, file itself is kept.
    for (const char* key : {"path", "file_path", "filepath"}) {
        const QString name = QString::fromLatin1(key);
        if (!call.arguments().contains(name))
            continue;
        const QJsonValue value = call.arguments().value(name);
        if (value.isString())
            pathText = value.toString();
        break;
    }
    // Both spellings are checked, the argument's and the written file's, since either alone may
    // show that the path is sensitive.
    const bool sensitive = OperationCodePreview::isSensitivePath(pathText) || OperationCodePreview::isSensitivePath(file);
    // A name that is not UTF-8 is named alone, as a run's is: no path of it opens the file to compare or restore.
    const bool notUtf8 = rawname::hasRawBytes(file);
    if (std::optional<ChatOperation> operation = call.host.runOperation(call.context)) {
        if (sensitive || notUtf8)
            operation->codePreview.reset();
        else
            operation->codePreview = call.host.snapshotAfterWrite(call.context, file, previous, content);
        // The step counts as applied even where the preview was withheld.
        operation->state = ChatOperation::State::applied;
        call.host.setRunOperation(call.context, std::move(operation));
    }
    // Outside the condition above, so the file is recorded as delivered even when the run has no
    // operation to update.
    call.host.recordOutput(call.context, file, call.conversation());
}

void LocalFileTools::moved(ToolCall& call, const QString& source, const QString& destination)
{
    const std::optional<QUuid> run = call.host.currentRun(call.context);
    const QStringList sourceParts = LocalFiles::components(source);
    Workspace& workspace = call.host.workspace();
    const qsizetype count = workspace.history().files.size();
    // Goes by index because modifyHistory runs inside the loop; only a record's url is replaced,
    // so count stays right.
    for (qsizetype i = 0; i < count; ++i) {
        const OutputFile& file = workspace.history().files.at(i);
        if (file.runID != run || !file.url.isLocalFile())
            continue;
        QString resolved;
        try {
            resolved = LocalFiles::resolved(file.url.localPath());
        } catch (const std::exception&) {
            // A record whose path can't be resolved keeps its old url, and the others are still
            // looked at.
            continue;
        }
        // The record is resolved but source is compared as it came, so callers must pass source in
        // resolved form.
        if (!LocalFiles::hasPrefixComponents(resolved, source))
            continue;
        QString path = destination;
        const QStringList parts = LocalFiles::components(resolved);
        // Carries over what lies below source: moving /w/a to /w/b turns /w/a/x/y.txt into
        // /w/b/x/y.txt. If the record is source itself, nothing is appended and destination stands
        // alone.
        for (qsizetype p = sourceParts.size(); p < parts.size(); ++p)
            path += u'/' + parts.at(p);
        const StoredUrl url = StoredUrl::fromLocalPath(path);
        workspace.modifyHistory([&](History& history) { history.files[i].url = url; });
    }
}

QCoro::Task<QString> LocalFileTools::perform(ToolCall& call)
{
    // The callbacks keep this pointer across suspensions, so the call must outlive the whole
    // operation.
    ToolCall* const c = &call;
    // The files this conversation wrote: a write may say at once that one exists.
    QSet<QString> own;
    if (call.name() == u"write_text_file") {
        for (const OutputFile& file : call.host.history().files)
            if (file.conversation == call.conversation() && file.url.isLocalFile())
                own.insert(file.url.localPath());
    }
    const QString result = co_await LocalFiles::perform(
        call.name(), call.arguments(), call.turn.directory, call.turn.roots, call.mode(), call.scopedArtifacts,
        [c](QString file, std::optional<QString> previous, QString content) { written(*c, file, previous, content); },
        [c](QString source, QString destination) { moved(*c, source, destination); },
        [c](QString action, QStringList paths, QString target, QString icon) {
            return authorize(*c, std::move(action), std::move(paths), std::move(target), std::move(icon));
        },
        [c](QString action, QString target, QString icon) {
            return c->host.approve(c->context, std::move(action), std::move(target), std::move(icon));
        },
        call.context.cancellation, std::move(own), [c](QString top, QStringList nested) {
            return repositoryguards::read(std::move(top), std::move(nested), c->context.cancellation);
        });
    // The step shows just the first line of the result, or all of it without a line feed; the
    // model still gets the full text.
    const qsizetype lineFeed = result.indexOf(u'\n');
    call.host.updateRun(call.context, runstatus::running, lineFeed < 0 ? result : result.left(lineFeed));
    co_return result;
}

QCoro::Task<std::optional<QString>> LocalFileTools::localPreview(ToolCall& call, QString text)
{
    const std::optional<QString> file = LocalFiles::localPreview(text);
    if (!file)
        co_return std::nullopt;
    // A root that can't be resolved counts as not containing the file, which can only lead to more
    // asking.
    bool insideRoot = false;
    for (const QString& root : call.turn.roots) {
        try {
            if (LocalFiles::hasPrefixComponents(*file, LocalFiles::resolved(root)))
                insideRoot = true;
        } catch (const std::exception&) {
        }
    }
    // Only files delivered by the current run count here, not those of earlier runs.
    bool deliveredNow = false;
    const std::optional<QUuid> run = call.host.currentRun(call.context);
    for (const OutputFile& record : call.host.history().files) {
        if (record.runID != run || !record.url.isLocalFile())
            continue;
        try {
            if (LocalFiles::resolved(record.url.localPath()) == *file)
                deliveredNow = true;
        } catch (const std::exception&) {
        }
    }
    // Full access does not ask, nor does a page already granted. Scoped access also skips asking
    // for a file in a root, delivered by this run or among the scoped artifacts, but not if it is
    // sensitive: a sensitive file inside a root still asks.
    const bool asks = call.mode() != Access::full && !call.turn.grants.pages.contains(QUrl::fromLocalFile(*file)) &&
                      !(call.mode() == Access::scoped && !LocalFiles::sensitive(*file) &&
                        (insideRoot || deliveredNow || call.scopedArtifacts.contains(*file)));
    if (asks) {
        const QString action = QStringLiteral("打开本地预览");
        const QString icon = QStringLiteral("doc.richtext");
        co_await call.host.approve(call.context, action, *file, icon);
    }
    // The approval can take a while, so the text is resolved once more. A file that is gone or now
    // resolves elsewhere differs from the approved one and must not be opened.
    const std::optional<QString> again = LocalFiles::localPreview(text);
    if (again != file)
        throw WorkspaceError(QStringLiteral("预览路径已变化。"));
    co_return file;
}

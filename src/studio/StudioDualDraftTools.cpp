/*
 * Offers a draft model a reduced tool list and runs each of its calls against one slot's copy.
 * tools rewrites the definitions, but invoke checks every call again, since a model can send
 * arguments it was never offered. From there a call goes to the stored listing, the search, a
 * sandboxed command or LocalFiles. Paths pass through relative first, and text writes end in the
 * writes map with their copy-time hash. Commands meet in verifyDraft, which does not start them
 * without a sandbox.
 */
#include "studio/StudioDualDraftTools.h"

#include "base/Errors.h"
#include "base/FileError.h"
#include "base/Timestamp.h"
#include "confined/ConfinedCommand.h"
#include "files/LocalFiles.h"
#include "platform/DraftSandbox.h"
#include "projects/ProjectAction.h"
#include "projects/ProjectSearch.h"
#include "projects/process/ProjectProcess.h"
#include "studio/StudioDraftRules.h"
#include "trace/CodeLineComparison.h"
#include "trace/OperationCodePreview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace StudioDualDraft {

namespace {

const QString kOnlyCopy = QStringLiteral("双稿仅能使用当前隔离副本。");

[[noreturn]] void onlyCopy()
{
    throw WorkspaceError(kOnlyCopy);
}

// Only tells the model what to send; relative does the enforcing.
QJsonObject pathSchema()
{
    return {{QStringLiteral("type"), QStringLiteral("string")},
            {QStringLiteral("description"), QStringLiteral("仅限隔离副本内的相对路径。")}};
}

// create_directory is not listed, so new folders do not count towards kMaxStagedPaths.
bool isWriteTool(const QString& name)
{
    return name == u"save_text" || name == u"write_text_file" || name == u"edit_text_file";
}

bool isCommandTool(const QString& name)
{
    return name == u"run_command" || name == u"test_project" || name == u"build_project";
}

// Makes any request for approval fail the call, because nobody is asked during a draft. The
// co_return is never reached, but it makes the lambda a coroutine, so the error surfaces where the
// task is awaited.
ApproveCallback refuseApproval()
{
    return [](QString, QString, QString) -> QCoro::Task<> {
        onlyCopy();
        co_return;
    };
}

// Quotes a word for a POSIX shell. Nothing can be escaped inside single quotes, so each one closes
// the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
QString quoted(const QString& word)
{
    QString out = word;
    out.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// Joins the lines with &&, so the first failing one ends the run and gives the status. With
// executable make and the lines "clean" and "all" the result is 'make' 'clean' && 'make' 'all'.
QString commandText(const projectaction::CommandLines& commands)
{
    QStringList lines;
    for (const QStringList& arguments : commands.lines) {
        QStringList words{quoted(commands.executable)};
        for (const QString& argument : arguments)
            words.append(quoted(argument));
        lines.append(words.join(QLatin1Char(' ')));
    }
    return lines.join(QStringLiteral(" && "));
}

// realpath needs the path to exist, so callers must create a folder before asking for it.
QString canonical(const QString& path)
{
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), resolved))
        throw FileError(QStringLiteral("realpath"), path, errno);
    return QFile::decodeName(resolved);
}

// Compares with the copy-time text, so after several edits of one file the counts show the total
// change and not the last step. An original that is present but empty still counts as an edit;
// only a missing one makes a new file.
OperationCodePreview stagedPreview(const QString& path, const std::optional<QString>& original, const QString& content)
{
    OperationCodePreview preview;
    preview.kind = original ? OperationCodePreview::Kind::edit : OperationCodePreview::Kind::write;
    preview.fileName = path.section(QLatin1Char('/'), -1);
    preview.filePath = path;
    preview.content = content;
    if (original)
        preview.oldText = CompactText(*original);
    const CodeLineComparison comparison =
        OperationCodePreview::compareLines(original.value_or(QString()), content, true);
    preview.addedLines = comparison.addedCount();
    preview.removedLines = comparison.removedCount();
    preview.isTruncated = false;
    preview.isFileSnapshot = true;
    preview.createdNewFile = !original.has_value();
    return preview;
}

QCoro::Task<QString> runCommandTool(const Shadow& shadow, QString name, QJsonObject arguments,
                                    ChatOperation& operation, CancellationToken cancellation)
{
    // Refused because the draft waits for the result, which is recorded in the operation below.
    if (arguments.value(u"background") == QJsonValue(true))
        onlyCopy();
    const QJsonValue cwdValue = arguments.contains(u"cwd") ? arguments.value(u"cwd") : QJsonValue(QStringLiteral("."));
    const QString cwd = relative(shadow, cwdValue, true);
    const QString folder = cwd == u"." ? shadow.root : shadow.root + QLatin1Char('/') + cwd;
    QString command;
    if (name == u"run_command") {
        const QJsonValue value = arguments.value(u"command");
        // Measured in UTF-8 bytes, not characters: 3000 Chinese characters take 9000 bytes and
        // exceed the limit of 8192. A missing or non-string command has size 0 and is refused as
        // well.
        const qsizetype size = value.isString() ? value.toString().toUtf8().size() : 0;
        if (size < 1 || size > kMaxCommandBytes)
            onlyCopy();
        command = value.toString();
    } else {
        const ProjectAction action = name == u"test_project" ? ProjectAction::test : ProjectAction::build;
        // The model has no say in this text; it is derived from the action and the folder.
        command = commandText(projectaction::commands(action, folder, true));
    }
    // Set only after the checks, so a refused call leaves the caller's operation untouched.
    operation = ChatOperation::shell(command, name == u"test_project" ? QStringLiteral("运行测试")
                                                                      : QStringLiteral("隔离运行命令"));
    operation.started = Timestamp::now();
    const ProjectResult result = co_await verifyDraft(command, shadow.root, folder, cancellation);
    // A failing command is a normal result: its status is recorded and the model reads the report.
    // If verifyDraft throws, the operation keeps its start time but gets no result.
    operation.recordTerminalResult(result.status, result.output, result.terminalTail);
    co_return result.report();
}

}  // namespace

// Both tools and invoke read this set, so a name added here is offered and accepted at once. It
// then needs a branch in invoke, or it falls through to LocalFiles.
const QSet<QString>& allowedTools()
{
    static const QSet<QString> names{
        QStringLiteral("list_directory"),      QStringLiteral("read_text_file"), QStringLiteral("read_multiple_files"),
        QStringLiteral("create_directory"),    QStringLiteral("write_text_file"), QStringLiteral("edit_text_file"),
        QStringLiteral("save_text"),           QStringLiteral("search_project_text"),
        QStringLiteral("inspect_project"),     QStringLiteral("run_command"), QStringLiteral("test_project"),
        QStringLiteral("build_project"),
    };
    return names;
}

QList<QJsonObject> tools(const QList<QJsonObject>& definitions)
{
    QList<QJsonObject> out;
    for (const QJsonObject& definition : definitions) {
        // A definition without the expected shape is skipped, not reported, so one odd entry does
        // not cost the draft its other tools.
        const QJsonValue functionValue = definition.value(u"function");
        if (!functionValue.isObject())
            continue;
        QJsonObject function = functionValue.toObject();
        const QJsonValue nameValue = function.value(u"name");
        const QJsonValue parametersValue = function.value(u"parameters");
        if (!nameValue.isString() || !parametersValue.isObject() || !allowedTools().contains(nameValue.toString()))
            continue;
        QJsonObject parameters = parametersValue.toObject();
        const QJsonValue propertiesValue = parameters.value(u"properties");
        if (!propertiesValue.isObject())
            continue;
        QJsonObject properties = propertiesValue.toObject();
        // Takes away the choices a draft does not have, such as another base or a background run.
        for (const char* drop : {"base", "source_folder", "background", "wait_ms", "timeout_seconds"})
            properties.remove(QLatin1String(drop));
        if (properties.contains(u"path"))
            properties.insert(QStringLiteral("path"), pathSchema());
        const QString name = nameValue.toString();
        const QString description = QStringLiteral("description");
        if (name == u"run_command") {
            properties.insert(QStringLiteral("cwd"), pathSchema());
            // The 60 seconds told to the model must match kCommandTimeoutSeconds, the default
            // runCommandTool relies on.
            function.insert(description, QStringLiteral("在副本中运行前台验证命令，限时 60 秒。源码只读，无网络，仅临时缓存可写。"));
        } else if (name == u"search_project_text") {
            // invoke accepts no search path other than ".", so the property is not offered.
            properties.remove(QStringLiteral("path"));
            function.insert(description, QStringLiteral("在当前隔离副本中搜索源码。"));
        } else if (name == u"create_directory") {
            function.insert(description, QStringLiteral("在当前副本中新建目录。仅采纳包含已暂存文件的目录。"));
        } else if (name == u"save_text" || name == u"write_text_file") {
            function.insert(description, QStringLiteral("暂存完整 UTF-8 文本，不加 Markdown 围栏。可使用副本内相对路径。"));
        }
        parameters.insert(QStringLiteral("properties"), properties);
        function.insert(QStringLiteral("parameters"), parameters);
        out.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("function")}, {QStringLiteral("function"), function}});
    }
    return out;
}

// Validates the text first and then looks at the disk. "./src/a.c" becomes "src/a.c", while
// "././a" fails, because only one prefix is dropped and "." is not a valid piece. A value that is
// not a string becomes the empty path and fails too.
QString relative(const Shadow& shadow, const QJsonValue& value, bool allowRoot)
{
    QString text = value.isString() ? value.toString() : QString();
    if (allowRoot && text == u".")
        return text;
    if (text.startsWith(QStringLiteral("./")))
        text.remove(0, 2);
    studiodraft::validate(text);
    QString partial = shadow.root;
    for (const QString& piece : text.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        partial += QLatin1Char('/') + piece;
        struct stat status {};
        // lstat reports on the link itself, where stat would follow it. Every level is tested,
        // since a linked parent folder would lead out of the copy just as a linked file would.
        if (::lstat(QFile::encodeName(partial).constData(), &status) != 0) {
            // Nothing exists from here down, so there is no link left to find. This is what lets a
            // draft name a new file.
            if (errno == ENOENT || errno == ENOTDIR)
                break;
            throw WorkspaceError(QStringLiteral("无法核对副本路径。"));
        }
        if (S_ISLNK(status.st_mode))
            throw WorkspaceError(QStringLiteral("隔离副本不允许符号链接。"));
    }
    return text;
}

// shadow, operation and writes are references held across awaits, so all three must outlive the
// task. The checks that apply to every tool come first, then the branches that return early; what
// remains are the file tools, whose paths are replaced by checked ones before LocalFiles sees
// them.
QCoro::Task<QString> invoke(const Shadow& shadow, QString name, QJsonObject arguments, ChatOperation& operation,
                            QHash<QString, StagedWrite>& writes, CancellationToken cancellation)
{
    if (!allowedTools().contains(name))
        onlyCopy();
    if (const QJsonValue base = arguments.value(u"base"); base.isString() && base.toString() != u"workspace")
        onlyCopy();
    // This is the list made at copy time, so files the draft adds later do not appear in it.
    if (name == u"inspect_project")
        co_return shadow.listing;
    if (name == u"search_project_text") {
        if (arguments.contains(u"path") && arguments.value(u"path") != QJsonValue(QStringLiteral(".")))
            onlyCopy();
        if (arguments.contains(u"source_folder"))
            onlyCopy();
        arguments.remove(QStringLiteral("path"));
        co_return co_await ProjectSearch::perform(arguments, {shadow.root}, Access::scoped, refuseApproval(),
                                                  cancellation);
    }
    if (isCommandTool(name))
        co_return co_await runCommandTool(shadow, name, arguments, operation, cancellation);

    if (name == u"read_multiple_files") {
        const QJsonValue paths = arguments.value(u"paths");
        if (!paths.isArray())
            onlyCopy();
        // Checks every path before anything is read, so one bad path refuses the whole call.
        QJsonArray safe;
        for (const QJsonValue& path : paths.toArray()) {
            if (!path.isString())
                onlyCopy();
            safe.append(relative(shadow, path, false));
        }
        arguments.insert(QStringLiteral("paths"), safe);
    } else {
        // save_text carries its target in "filename". Storing the checked result under "path" lets
        // the steps below treat all file tools alike. Only list_directory may name the root.
        const QJsonValue path = arguments.value(name == u"save_text" ? u"filename" : u"path");
        arguments.insert(QStringLiteral("path"), relative(shadow, path, name == u"list_directory"));
    }
    if (isWriteTool(name)) {
        const QString path = arguments.value(u"path").toString();
        // A path already staged can be written again at the limit; only a 49th different path is
        // refused.
        if (!writes.contains(path) && writes.size() >= kMaxStagedPaths)
            throw WorkspaceError(QStringLiteral("单稿最多变更 48 个文件。"));
        // Most targets already exist in the copy, so replacing is the default, but a value sent by
        // the model stands.
        if (!arguments.contains(u"replace_existing"))
            arguments.insert(QStringLiteral("replace_existing"), true);
    }
    const QString path = arguments.value(u"path").toString();
    const Shadow* copy = &shadow;
    QHash<QString, StagedWrite>* staged = &writes;
    ChatOperation* record = &operation;
    // Ignores the old text it is handed and takes the baseline from the copy-time map. After two
    // edits of one file, the entry holds the newest content with the hash of the first state. A
    // path missing from the map gets no hash.
    LocalFiles::WriteCallback stage = [copy, staged, record, path](QString, std::optional<QString>, QString content) {
        if (path.isEmpty())
            return;
        const auto found = copy->original.constFind(path);
        const std::optional<QString> original =
            found == copy->original.cend() ? std::nullopt : std::optional<QString>(*found);
        staged->insert(path, StagedWrite{path, content,
                                         original ? std::optional<QByteArray>(StagedWrite::hash(*original))
                                                  : std::nullopt});
        record->codePreview = stagedPreview(path, original, content);
    };
    const QString tool = name == u"save_text" ? QStringLiteral("write_text_file") : name;
    co_return co_await LocalFiles::perform(tool, arguments, shadow.root, {}, Access::full, {}, std::move(stage), {}, {},
                                           refuseApproval(), cancellation);
}

// Creates the scratch folder before resolving the paths, because canonical fails on a missing one.
// The sandbox arguments thus name real folders even when root is reached through a link.
QCoro::Task<ProjectResult> verifyDraft(QString command, QString root, QString cwd, CancellationToken cancellation,
                                       double timeoutSeconds)
{
    const QString scratchPath = QDir(root).filePath(QStringLiteral(".tamsel-tmp"));
    if (!QDir().mkpath(scratchPath))
        throw FileError(QStringLiteral("mkdir"), scratchPath, errno ? errno : EIO);
    const QString canonicalRoot = canonical(root);
    const QString scratch = canonical(scratchPath);
    const QString folder = canonical(cwd);
    // Without a sandbox the call ends here; there is no fallback that runs the command directly.
    if (!co_await confinedcommand::available(cancellation))
        throw WorkspaceError(draftsandbox::unavailableText());
    co_return co_await ProjectProcess::run(draftsandbox::executable(),
                                           draftsandbox::arguments(canonicalRoot, scratch, folder, command), folder,
                                           timeoutSeconds, true, draftsandbox::environment(scratch),
                                           cancellation);
}

}  // namespace StudioDualDraft

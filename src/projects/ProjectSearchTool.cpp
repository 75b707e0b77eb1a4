/*
 * Turns a JSON tool call into a text search over project folders. Options::fromArguments checks
 * the search options, and perform() then chooses the roots, opens them, asks for approval where
 * the access mode requires it and runs scan() on a worker thread. What the worker needs is
 * gathered in one shared ScanJob, which must be complete before the thread starts, since after
 * that only its atomic flag is changed here. definition() gives the schema of the call, and its
 * limits repeat those that fromArguments enforces.
 */
#include "projects/ProjectSearch.h"

#include "base/Errors.h"
#include "base/Text.h"
#include "files/LocalFilePaths.h"
#include "shell/AgentShell.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

namespace ProjectSearch {

namespace {

// Accepts 3 and 3.0 but not 2.5, "3" or true. The bound lies just under 2^53, up to which a double
// holds every integer exactly; NaN fails the first comparison and infinity the second.
bool isWholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    return d == std::floor(d) && std::abs(d) < 9.0e15;
}

// Covers LF, VT, FF and CR as one range, then NEL and the Unicode line and paragraph separators.
// All of them are single UTF-16 units, so surrogate pairs need no special handling.
bool hasLineBreak(const QString& text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029)
            return true;
    }
    return false;
}

QJsonObject stringProperty(const QString& description)
{
    return {{QStringLiteral("type"), QStringLiteral("string")}, {QStringLiteral("description"), description}};
}

struct Root {
    QString folder;
    // Can be true only for an explicit path; in scoped mode it is what makes perform() ask first.
    bool outside = false;
};

// Whether folder (resolved) lies in one of the source folders after their links are resolved.
bool insideSources(const QString& folder, const QStringList& directories)
{
    for (const QString& source : directories) {
        QString resolved;
        try {
            resolved = LocalFiles::resolved(source);
        } catch (...) {
            // A source that can't be resolved is passed over. If no other source holds the folder,
            // it counts as outside, so scoped mode asks instead of the call failing here.
            continue;
        }
        if (LocalFiles::hasPrefixComponents(folder, resolved))
            return true;
    }
    return false;
}

// Shared by the coroutine, the worker and the cancel callback, so it lives until the last of them
// lets go.
struct ScanJob {
    Options options;
    std::vector<OpenedRoot> roots;
    // Counts the chat's folders, not the roots searched: with three folders and an explicit path
    // this is 3 while roots holds one.
    int sourceFolderCount = 0;
    QString subdirectory;
    // Roots that could not be opened although others might be; handed to scan() with the rest.
    QStringList failed;
    // Atomic because the cancel callback may set it while the worker is running.
    std::atomic<bool> cancelled{false};
};

}  // namespace

// Throws WorkspaceError on the first bad argument. An absent optional argument gets a default, but
// one that is present with the wrong type, JSON null included, is refused.
Options Options::fromArguments(const QJsonObject& arguments)
{
    Options options;
    const QJsonValue query = arguments.value(QStringLiteral("query"));
    const QString badQuery = QStringLiteral("搜索词须为 512 字节以内的非空单行文本。");
    if (!query.isString())
        throw WorkspaceError(badQuery);
    options.query = query.toString();
    // The limit counts UTF-8 bytes, not characters: 170 Chinese characters of three bytes each
    // make 510 and pass, 171 make 513 and fail.
    if (text::isBlank(options.query) || text::utf8Size(options.query) > 512 || hasLineBreak(options.query) ||
        options.query.contains(QChar(0)))
        throw WorkspaceError(badQuery);

    if (arguments.contains(QStringLiteral("file_pattern"))) {
        const QJsonValue pattern = arguments.value(QStringLiteral("file_pattern"));
        const QString text = pattern.toString();
        // toString() gives an empty string for a non-string value, so the tests are harmless in
        // any order. A slash is refused because the pattern applies to file names, not paths.
        if (!pattern.isString() || text.isEmpty() || text::utf8Size(text) > 256 || text.contains(QLatin1Char('/')) ||
            text.contains(QChar(0)))
            throw WorkspaceError(QStringLiteral("请提供有效的文件名匹配模式。"));
        options.filePattern = text;
    }

    const QJsonValue subdirectory = arguments.value(QStringLiteral("subdirectory"));
    const QJsonValue caseSensitive = arguments.value(QStringLiteral("case_sensitive"));
    const QJsonValue maxResults = arguments.value(QStringLiteral("max_results"));
    const QJsonValue context = arguments.value(QStringLiteral("context_lines"));
    if ((arguments.contains(QStringLiteral("subdirectory")) && !subdirectory.isString()) ||
        (arguments.contains(QStringLiteral("case_sensitive")) && !caseSensitive.isBool()) ||
        (arguments.contains(QStringLiteral("max_results")) && !isWholeNumber(maxResults)) ||
        (arguments.contains(QStringLiteral("context_lines")) && !isWholeNumber(context)))
        throw WorkspaceError(QStringLiteral("请检查项目搜索参数的类型。"));

    const QString sub = subdirectory.toString();
    QStringList components;
    // Empty and "." pieces are dropped, so "src//./app/" becomes src, app. A missing or empty
    // subdirectory leaves no components and means the root itself.
    for (const QString& piece : sub.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (piece != u".")
            components.append(piece);
    // The leading slash has to be looked for in the raw text: splitting drops it, and "/etc" would
    // pass as the relative folder "etc".
    bool refused = sub.startsWith(QLatin1Char('/')) || sub.startsWith(QLatin1Char('~')) || sub.contains(QChar(0)) ||
                   components.size() > 47;
    // The leading-dot test refuses hidden folders and also "..", so the path cannot climb out of
    // its root.
    for (const QString& component : components)
        refused = refused || component.startsWith(QLatin1Char('.')) || skippedDirectories().contains(component.toLower());
    if (refused)
        throw WorkspaceError(QStringLiteral("请使用所选项目内的普通相对子目录。"));
    options.path = components;

    if (caseSensitive.isBool())
        options.caseSensitive = caseSensitive.toBool();
    // Types were checked above, so a value that is not a double here is simply absent and becomes
    // 20 results or 1 context line.
    const double results = maxResults.isDouble() ? maxResults.toDouble() : 20;
    const double lines = context.isDouble() ? context.toDouble() : 1;
    // The range is tested on the doubles, before the casts: converting something like 1e12 to int
    // would be undefined.
    if (results < 1 || results > 60 || lines < 0 || lines > 3)
        throw WorkspaceError(QStringLiteral("max_results 应在 1–60 之间，context_lines 应在 0–3 之间。"));
    options.maxResults = int(results);
    options.context = int(lines);
    return options;
}

const QJsonObject& definition()
{
    // Built once, on the first call; the returned reference stays valid for later calls.
    static const QJsonObject schema = [] {
        QJsonObject properties{
            {QStringLiteral("query"), stringProperty(QStringLiteral("一个要查找的非空单行文本，默认区分大小写。"))},
            {QStringLiteral("path"), stringProperty(QStringLiteral("可选，项目目录，支持未绑定目录的搜索。"))},
            {QStringLiteral("file_pattern"), stringProperty(QStringLiteral("按文件名 glob 过滤，例如 *.swift。"))},
            {QStringLiteral("source_folder"),
             stringProperty(QStringLiteral("选填，当前聊天某一源文件夹的完整路径。省略时检索全部源文件夹。"))},
            {QStringLiteral("subdirectory"), stringProperty(QStringLiteral("可选，项目内的相对子目录。"))},
            {QStringLiteral("case_sensitive"), QJsonObject{{QStringLiteral("type"), QStringLiteral("boolean")}}},
            {QStringLiteral("max_results"), QJsonObject{{QStringLiteral("type"), QStringLiteral("integer")},
                                                        {QStringLiteral("minimum"), 1},
                                                        {QStringLiteral("maximum"), 60}}},
            {QStringLiteral("context_lines"), QJsonObject{{QStringLiteral("type"), QStringLiteral("integer")},
                                                          {QStringLiteral("minimum"), 0},
                                                          {QStringLiteral("maximum"), 3}}},
        };
        const QJsonObject parameters{{QStringLiteral("type"), QStringLiteral("object")},
                                     {QStringLiteral("properties"), properties},
                                     {QStringLiteral("required"), QJsonArray{QStringLiteral("query")}},
                                     {QStringLiteral("additionalProperties"), false}};
        return QJsonObject{
            {QStringLiteral("type"), QStringLiteral("function")},
            {QStringLiteral("function"),
             QJsonObject{{QStringLiteral("name"), QStringLiteral("search_project_text")},
                         {QStringLiteral("description"),
                          QStringLiteral("在所选项目中按普通文本搜索，返回相对路径、行号和相邻代码。自动跳过隐藏项、构建产"
                                         "物、常见凭据文件和二进制文件。")},
                         {QStringLiteral("parameters"), parameters}}}};
    }();
    return schema;
}

// Parameters are taken by value because the coroutine outlives the call that started it, and
// references could dangle across a co_await. Returns the text from scan(), or throws Cancelled
// when the search was stopped.
QCoro::Task<QString> perform(QJsonObject arguments, QStringList directories, Access mode, ApproveCallback approve,
                             CancellationToken cancellation)
{
    auto job = std::make_shared<ScanJob>();
    job->options = Options::fromArguments(arguments);
    job->sourceFolderCount = int(directories.size());

    const bool explicitPath = arguments.contains(QStringLiteral("path"));
    QList<Root> roots;
    if (explicitPath) {
        const QJsonValue value = arguments.value(QStringLiteral("path"));
        // path and source_folder exclude each other, so a call never names two starting points.
        if (!value.isString() || text::isBlank(value.toString()) || arguments.contains(QStringLiteral("source_folder")))
            throw WorkspaceError(QStringLiteral("请指定有效 path，或使用 source_folder。"));
        const std::optional<QString> bound =
            directories.isEmpty() ? std::nullopt : std::optional<QString>(directories.first());
        const QString folder = AgentShell::resolveDirectory(value.toString(), bound);
        // One refused name anywhere in the resolved path rejects it, not just a refused last
        // component.
        for (const QString& component : LocalFiles::components(folder))
            if (!allowsEntry(component))
                throw WorkspaceError(QStringLiteral("无法搜索隐藏、凭据或构建目录。"));
        roots.append(Root{folder, !insideSources(folder, directories)});
    } else if (arguments.contains(QStringLiteral("source_folder"))) {
        const QJsonValue value = arguments.value(QStringLiteral("source_folder"));
        // The text must equal a list entry exactly; the same folder written with an extra trailing
        // slash is refused.
        if (!value.isString() || !directories.contains(value.toString()))
            throw WorkspaceError(QStringLiteral("source_folder 必须是当前聊天的一个完整源文件夹路径。"));
        roots.append(Root{value.toString(), false});
    } else {
        if (directories.isEmpty())
            throw WorkspaceError(QStringLiteral("请传入 path 或选择要检索的项目文件夹。"));
        for (const QString& directory : directories)
            roots.append(Root{directory, false});
    }

    job->subdirectory = job->options.path.join(QLatin1Char('/'));
    QStringList opened;
    bool outside = false;
    for (const Root& root : roots) {
        QString display;
        try {
            // Source folders are resolved inside the try, so one that has vanished is handled like
            // one that can't be opened.
            const QString base = explicitPath ? root.folder : LocalFiles::resolved(root.folder);
            // Set before opening, so a failure can be reported with the full path: /work/app with
            // src/ui gives /work/app/src/ui.
            display = job->subdirectory.isEmpty() ? base : base + QLatin1Char('/') + job->subdirectory;
            // An explicit path is opened from "/" with its own components followed by the
            // subdirectory's: /work/app with lib passes work, app, lib. A source folder is the
            // base itself, and only the subdirectory is passed as components.
            DirectoryHandle handle = explicitPath
                                         ? openDirectory(QStringLiteral("/"), LocalFiles::components(base) + job->options.path)
                                         : openDirectory(base, job->options.path);
            job->roots.push_back(OpenedRoot{std::move(handle), display});
            opened.append(display);
            outside = outside || root.outside;
        } catch (const std::exception&) {
            // With a single root the original error says more than the general one below. With
            // several, the search goes on with those that opened.
            if (roots.size() == 1)
                throw;
            job->failed.append(display.isEmpty() ? root.folder : display);
        }
    }
    if (job->roots.empty())
        throw WorkspaceError(QStringLiteral("未找到可检索的项目目录。"));

    // Roots are opened before the question, so it lists only folders that could be opened, and the
    // same handles go on to scan(). An approve call that throws ends the search here.
    if (mode == Access::ask || (mode == Access::scoped && outside))
        co_await approve(QStringLiteral("搜索项目文本并将匹配交给模型"),
                         opened.join(QLatin1Char('\n')) + QStringLiteral("\n查找 ") + job->options.query,
                         QStringLiteral("magnifyingglass"));

    // The question may have stayed open for long, so a cancel that came meanwhile is honoured
    // before a thread is started.
    cancellation.throwIfCancelled();
    CancellationToken::Registration onCancel = cancellation.onCancel([job] { job->cancelled.store(true); });
    QFuture<std::optional<QString>> running = QtConcurrent::run([job] {
        return scan(job->options, job->roots, job->sourceFolderCount, job->subdirectory, job->failed, job->cancelled);
    });
    std::optional<QString> result = co_await running;
    onCancel.reset();
    // An empty result counts as cancelled, and a cancel that arrives just after the scan ended
    // still discards the text.
    if (!result || cancellation.isCancelled())
        throw Cancelled();
    co_return *result;
}

}  // namespace ProjectSearch

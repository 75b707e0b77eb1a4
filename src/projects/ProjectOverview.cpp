/*
 * Builds a Chinese text report on project folders from marker files, package.json, the git branch,
 * a source tree and saved commands, and holds the JSON schema of the tool that asks for it. report
 * picks the folders, asks for approval where the access mode needs it, then awaits describe for
 * one folder after another. describe first tests which marker files exist and derives most of its
 * lines from that set. An unreadable package.json or branch costs only its own details, while a
 * path that changes during approval ends the whole report.
 */
#include "projects/ProjectOverview.h"

#include "base/Errors.h"
#include "base/Text.h"
#include "files/LocalFilePaths.h"
#include "files/LocalTextFile.h"
#include "platform/GitCommand.h"
#include "projects/LocalProject.h"
#include "projects/ProjectSourceTree.h"
#include "projects/git/ProjectGit.h"
#include "projects/process/ProjectProcess.h"
#include "shell/AgentShell.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace ProjectOverview {

namespace {

// Paths relative to the folder, in the order the report lists them. describe knows a file only if
// it is named here, so a name used in platforms or in a has.contains test has to be in this list
// too.
const QStringList markers{
    QStringLiteral("Package.swift"),   QStringLiteral("package.json"),       QStringLiteral("pnpm-lock.yaml"),
    QStringLiteral("yarn.lock"),       QStringLiteral("bun.lockb"),          QStringLiteral("bun.lock"),
    QStringLiteral("package-lock.json"), QStringLiteral("tsconfig.json"),    QStringLiteral("vite.config.ts"),
    QStringLiteral("vite.config.js"),  QStringLiteral("next.config.js"),     QStringLiteral("next.config.mjs"),
    QStringLiteral("next.config.ts"),  QStringLiteral("pyproject.toml"),     QStringLiteral("requirements.txt"),
    QStringLiteral("uv.lock"),         QStringLiteral("Cargo.toml"),         QStringLiteral("go.mod"),
    QStringLiteral("Makefile"),        QStringLiteral("Dockerfile"),         QStringLiteral("compose.yaml"),
    QStringLiteral("docker-compose.yml"), QStringLiteral("vercel.json"),     QStringLiteral(".vercel/project.json"),
    QStringLiteral("wrangler.toml"),   QStringLiteral("wrangler.jsonc"),     QStringLiteral("netlify.toml"),
    QStringLiteral("fly.toml"),        QStringLiteral("railway.json"),       QStringLiteral(".env.example"),
};
const QStringList primaryScripts{QStringLiteral("build"), QStringLiteral("test"), QStringLiteral("deploy")};
const QStringList keyScripts{QStringLiteral("dev"),  QStringLiteral("start"),     QStringLiteral("build"),
                             QStringLiteral("test"), QStringLiteral("lint"),      QStringLiteral("typecheck"),
                             QStringLiteral("preview"), QStringLiteral("deploy")};
const QStringList keyDependencies{
    QStringLiteral("next"),   QStringLiteral("vite"),        QStringLiteral("react"),       QStringLiteral("vue"),
    QStringLiteral("svelte"), QStringLiteral("express"),     QStringLiteral("fastify"),     QStringLiteral("hono"),
    QStringLiteral("prisma"), QStringLiteral("drizzle-orm"), QStringLiteral("tailwindcss"), QStringLiteral("vitest"),
    QStringLiteral("jest"),   QStringLiteral("@playwright/test"), QStringLiteral("wrangler")};

// A platform counts as found when at least one of its files is present, and its label is then
// added once: Dockerfile and compose.yaml together still give a single Docker.
struct Platform {
    QStringList files;
    QString label;
};
const QList<Platform> platforms{
    {{QStringLiteral("vercel.json"), QStringLiteral(".vercel/project.json")}, QStringLiteral("Vercel (npx vercel)")},
    {{QStringLiteral("wrangler.toml"), QStringLiteral("wrangler.jsonc")}, QStringLiteral("Cloudflare Workers/Pages (npx wrangler)")},
    {{QStringLiteral("netlify.toml")}, QStringLiteral("Netlify (npx netlify)")},
    {{QStringLiteral("fly.toml")}, QStringLiteral("Fly.io (flyctl)")},
    {{QStringLiteral("Dockerfile"), QStringLiteral("compose.yaml"), QStringLiteral("docker-compose.yml")}, QStringLiteral("Docker")},
};

const QString sep = QStringLiteral("、");

// Falls back to the path as given when resolving throws, so a folder and a root that cannot be
// resolved are still compared by their spelling.
QString resolvedOrSelf(const QString& path)
{
    try {
        return LocalFiles::resolved(path);
    } catch (...) {
        return path;
    }
}

// Gives nothing for a file that cannot be read, for invalid JSON and for a top level that is no
// object, such as an array; the caller treats these cases alike.
std::optional<QJsonObject> packageJson(const QString& folder)
{
    try {
        const QString text = LocalFiles::readText(folder + QStringLiteral("/package.json"));
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return std::nullopt;
        return document.object();
    } catch (...) {
        return std::nullopt;
    }
}

void describePackage(const QString& folder, const QSet<QString>& present, QStringList& lines)
{
    // The lock files are tried in a fixed order and the first hit wins: with both pnpm-lock.yaml
    // and yarn.lock the answer is pnpm. With none of them, or only package-lock.json, it stays
    // npm.
    QString manager = QStringLiteral("npm");
    if (present.contains(QStringLiteral("pnpm-lock.yaml")))
        manager = QStringLiteral("pnpm");
    else if (present.contains(QStringLiteral("yarn.lock")))
        manager = QStringLiteral("yarn");
    else if (present.contains(QStringLiteral("bun.lockb")) || present.contains(QStringLiteral("bun.lock")))
        manager = QStringLiteral("bun");
    const std::optional<QJsonObject> package = packageJson(folder);
    // The manager found above is dropped here as well, because the line added says only that the
    // scripts are unknown.
    if (!package) {
        lines.append(QStringLiteral("未能读取 package.json，脚本情况未知。"));
        return;
    }
    // A missing or non-object scripts value becomes an empty object, which leads to the line about
    // no defined scripts.
    const QJsonObject scripts = package->value(QStringLiteral("scripts")).toObject();
    // The order is primaryScripts, the rest of keyScripts, then other names sorted: alpha, build,
    // dev and zeta come out as build, dev, alpha, zeta.
    QStringList listed;
    for (const QString& name : primaryScripts)
        if (scripts.value(name).isString())
            listed.append(name);
    for (const QString& name : keyScripts)
        if (!primaryScripts.contains(name) && scripts.value(name).isString())
            listed.append(name);
    QStringList others;
    for (const QString& name : scripts.keys())
        if (!keyScripts.contains(name))
            others.append(name);
    std::sort(others.begin(), others.end());
    listed += others;
    if (listed.isEmpty())
        lines.append(QStringLiteral("包管理器 ") + manager + QStringLiteral("；未定义 build、test 或 deploy 脚本。"));
    else
        lines.append(QStringLiteral("包管理器 ") + manager + QStringLiteral("；已定义脚本 ") + listed.join(sep));

    // The set merges both groups, so a package declared in each appears once, in the order of
    // keyDependencies.
    QSet<QString> declared;
    for (const char* key : {"dependencies", "devDependencies"})
        for (const QString& name : package->value(QLatin1String(key)).toObject().keys())
            declared.insert(name);
    QStringList key;
    for (const QString& name : keyDependencies)
        if (declared.contains(name))
            key.append(name);
    if (!key.isEmpty())
        lines.append(QStringLiteral("关键依赖 ") + key.join(sep));
}

// The branch with stdout read apart from stderr, so a warning never becomes the name.
QCoro::Task<std::optional<QString>> branch(QString folder, CancellationToken cancellation)
{
    try {
        // symbolic-ref fails on a detached HEAD, and the non-zero status then means no branch
        // line. On a branch named main, --short gives main rather than refs/heads/main.
        const ProjectResult result = co_await projectgit::run(
            folder, {}, {QStringLiteral("symbolic-ref"), QStringLiteral("--quiet"), QStringLiteral("--short"), QStringLiteral("HEAD")},
            3, projectgit::Output::apart, {}, cancellation);
        if (result.status != 0)
            co_return std::nullopt;
        co_return text::trimmed(result.output);
    } catch (...) {
        // The branch is optional, so whatever is thrown here leaves out its line and describe goes
        // on.
        co_return std::nullopt;
    }
}

// Builds the block of one folder; first only selects the heading. Taking the arguments by value
// gives the coroutine its own copies, which stay valid while it is suspended in the branch query.
QCoro::Task<QString> describe(QString folder, bool first, QList<SavedProjectCommand> saved, CancellationToken cancellation)
{
    cancellation.throwIfCancelled();
    QStringList present;
    for (const QString& marker : markers)
        if (QFileInfo::exists(folder + QLatin1Char('/') + marker))
            present.append(marker);
    const QSet<QString> has(present.begin(), present.end());

    QStringList lines{(first ? QStringLiteral("工作目录 ") : QStringLiteral("其他源目录 ")) + folder,
                      QStringLiteral("配置文件 ") + (present.isEmpty() ? QStringLiteral("未识别") : present.join(sep))};
    if (has.contains(QStringLiteral("Package.swift")))
        lines.append(QStringLiteral("Swift Package 支持 swift build 和 swift test。"));
    if (has.contains(QStringLiteral("package.json")))
        describePackage(folder, has, lines);
    // uv.lock alone adds no Python line; it only changes the runner from python3 to uv run.
    if (has.contains(QStringLiteral("pyproject.toml")) || has.contains(QStringLiteral("requirements.txt"))) {
        const QString runner = has.contains(QStringLiteral("uv.lock")) ? QStringLiteral("uv run") : QStringLiteral("python3");
        lines.append(QStringLiteral("Python 项目（推荐使用 ") + runner + QStringLiteral(" 执行脚本或 pytest）。"));
    }
    if (has.contains(QStringLiteral("Cargo.toml")))
        lines.append(QStringLiteral("Rust 项目（支持 cargo check / cargo build / cargo test）。"));
    if (has.contains(QStringLiteral("go.mod")))
        lines.append(QStringLiteral("Go 项目（支持 go build ./... 与 go test ./...）。"));
    QStringList labels;
    for (const Platform& platform : platforms)
        if (std::any_of(platform.files.begin(), platform.files.end(), [&](const QString& f) { return has.contains(f); }))
            labels.append(platform.label);
    if (!labels.isEmpty())
        lines.append(QStringLiteral("部署平台配置 ") + labels.join(sep));
    // .git may be a directory or, in a linked worktree, a file; both count. A subfolder of a
    // repository normally has no .git of its own and gets no branch line.
    if (QFileInfo::exists(folder + QStringLiteral("/.git"))) {
        const std::optional<QString> name = co_await branch(folder, cancellation);
        if (name)
            lines.append(QStringLiteral("Git 分支 ") + *name);
    }
    lines += sourceTree(folder);
    QStringList titles;
    const QString path = projectpaths::standardized(folder);
    for (const SavedProjectCommand& command : saved)
        if (projectpaths::standardized(command.directory) == path)
            titles.append(command.title);
    if (!titles.isEmpty())
        lines.append(QStringLiteral("已保存命令 ") + titles.join(sep));
    co_return lines.join(QLatin1Char('\n'));
}

}  // namespace

const QJsonObject& definition()
{
    // Built on the first call and kept, so the returned reference stays valid. path is not listed
    // as required, which lets the model omit it, and no other argument is allowed.
    static const QJsonObject schema{
        {QStringLiteral("type"), QStringLiteral("function")},
        {QStringLiteral("function"),
         QJsonObject{
             {QStringLiteral("name"), QStringLiteral("inspect_project")},
             {QStringLiteral("description"),
              QStringLiteral("查看项目目录的技术栈、包管理器、构建/开发/测试/部署脚本、云平台配置文件与目录结构。不会执行任何项目脚本。"
                             "若当前对话尚未绑定目录，可传 path 查看指定目录。")},
             {QStringLiteral("parameters"),
              QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                          {QStringLiteral("properties"),
                           QJsonObject{{QStringLiteral("path"),
                                        QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                                                    {QStringLiteral("description"),
                                                     QStringLiteral("可选，要检查的项目文件夹路径（绝对路径或 ~/ "
                                                                    "路径）。省略时检查当前对话已绑定的项目目录。")}}}}},
                          {QStringLiteral("additionalProperties"), false}}}}}};
    return schema;
}

QCoro::Task<QString> report(QStringList roots, std::optional<QString> overridePath, QList<SavedProjectCommand> saved,
                            Access mode, ApproveCallback approve, CancellationToken cancellation)
{
    QStringList folders;
    // A path of blanks only counts as omitted, and the roots are used.
    const QString trimmedPath = overridePath ? text::trimmed(*overridePath) : QString();
    if (!trimmedPath.isEmpty()) {
        const std::optional<QString> bound = roots.isEmpty() ? std::nullopt : std::optional<QString>(roots.first());
        folders.append(AgentShell::resolveDirectory(trimmedPath, bound));
    } else {
        if (roots.isEmpty())
            throw WorkspaceError(QStringLiteral(
                "当前对话尚未绑定项目目录。请传入 path 参数，或先用 bind_project_directory 绑定项目文件夹。"));
        folders = roots;
    }

    // Folders and roots are compared in resolved form, and this list is kept to be compared again
    // after the approval.
    QStringList resolved;
    for (const QString& folder : folders)
        resolved.append(resolvedOrSelf(folder));
    QStringList resolvedRoots;
    for (const QString& root : roots)
        resolvedRoots.append(resolvedOrSelf(root));
    // One folder outside all roots is enough. With no roots, a folder given by path is always
    // outside, so the scoped mode asks.
    bool outside = false;
    for (const QString& folder : resolved) {
        const bool inside = std::any_of(resolvedRoots.begin(), resolvedRoots.end(),
                                        [&](const QString& root) { return LocalFiles::hasPrefixComponents(folder, root); });
        if (!inside) {
            outside = true;
            break;
        }
    }
    // An error thrown by approve leaves the function before describe has looked at a folder.
    if (mode == Access::ask || (mode == Access::scoped && outside))
        co_await approve(QStringLiteral("查看项目配置"), folders.join(QLatin1Char('\n')), QStringLiteral("folder"));
    // Waiting for an answer gives time for a folder to be moved or a link to be changed. If
    // /p/link resolved to /p/a before and resolves to /p/b now, the lists differ and the report is
    // refused. The test also runs when nobody was asked.
    QStringList again;
    for (const QString& folder : folders)
        again.append(resolvedOrSelf(folder));
    if (again != resolved)
        throw WorkspaceError(QStringLiteral("项目路径在授权后发生变化。"));

    QStringList blocks;
    // Index 0 gets the working directory heading, also when the folder came from path.
    for (qsizetype i = 0; i < folders.size(); ++i) {
        QString block = co_await describe(folders.at(i), i == 0, saved, cancellation);
        blocks.append(block);
    }
    co_return blocks.join(QStringLiteral("\n\n"));
}

}  // namespace ProjectOverview

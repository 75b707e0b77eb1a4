/*
 * Offers a small set of file tools for restricted gateways and works out which delivered file a
 * code fence should replace. The choice in target narrows step by step: the wording of the
 * message, files with the fence's extension, then names that the message, the attachments or the
 * fence give. Each doubtful step ends with no result, and a single remaining candidate must still
 * pass the path checks. The schema functions share no state with that choice.
 */
#include "trace/GatewayFileRecovery.h"

#include "base/IcuRegex.h"
#include "base/SensitivePath.h"

#include <QJsonArray>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Each name in strings becomes a required string property. The flag becomes an optional boolean,
// since it is not added to the required list.
QJsonObject reducedTool(const QString& name, const QStringList& strings, const QString& flag = {})
{
    QJsonObject properties;
    QJsonArray required;
    for (const QString& property : strings) {
        properties.insert(property, QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}});
        required.append(property);
    }
    if (!flag.isEmpty())
        properties.insert(flag, QJsonObject{{QStringLiteral("type"), QStringLiteral("boolean")}});
    const QJsonObject parameters{{QStringLiteral("type"), QStringLiteral("object")},
                                 {QStringLiteral("properties"), properties},
                                 {QStringLiteral("required"), required}};
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("function")},
                       {QStringLiteral("function"),
                        QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("parameters"), parameters}}}};
}

QString lastComponent(const QString& path)
{
    QString p = path;
    // Trailing slashes are dropped first, so "/a/b/" gives "b"; the root "/" gives an empty name.
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p.mid(p.lastIndexOf(u'/') + 1);
}

QString extensionOf(const QString& path)
{
    const QString name = lastComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot in first place does not start an extension: ".env" has none, while "a.tar.GZ" gives
    // "gz".
    return dot <= 0 ? QString() : name.mid(dot + 1).toLower();
}

// An existing regular file reached without any symbolic link.
bool isPlainRegularFile(const QString& path)
{
    const QByteArray native = path.toUtf8();
    struct stat info {};
    // lstat describes a link itself instead of its target, so a path that ends in a symbolic link
    // fails the regular-file test.
    if (::lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    char resolved[PATH_MAX];
    if (!::realpath(native.constData(), resolved))
        return false;
    // realpath also resolves links in the parent folders. Equality therefore requires an absolute
    // path already in resolved form: a linked folder, a ".." or a doubled slash makes the result
    // false.
    return QString::fromUtf8(resolved) == path;
}

}  // namespace

QList<QJsonObject> GatewayFileRecovery::tools()
{
    return {
        reducedTool(QStringLiteral("read_text_file"), {QStringLiteral("path")}),
        reducedTool(QStringLiteral("edit_text_file"),
                    {QStringLiteral("path"), QStringLiteral("old_text"), QStringLiteral("new_text")},
                    QStringLiteral("replace_all")),
        reducedTool(QStringLiteral("write_text_file"), {QStringLiteral("path"), QStringLiteral("content")},
                    QStringLiteral("replace_existing")),
        reducedTool(QStringLiteral("save_text"), {QStringLiteral("filename"), QStringLiteral("content")}),
    };
}

QJsonObject GatewayFileRecovery::compatible(const QJsonObject& tool, const ParameterRewrite& rewrite)
{
    const QJsonValue function = tool.value(QStringLiteral("function"));
    if (!function.isObject() || !rewrite)
        return tool;
    QJsonObject changed = function.toObject();
    const QJsonValue parameters = changed.value(QStringLiteral("parameters"));
    if (!parameters.isObject())
        return tool;
    changed.insert(QStringLiteral("parameters"), rewrite(parameters.toObject()));
    // The tool is rebuilt from its type and function alone, so other top-level keys are not
    // carried over. The early returns above hand back the tool unchanged.
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("function")}, {QStringLiteral("function"), changed}};
}

std::optional<QString> GatewayFileRecovery::target(const StreamingArtifactFence& fence, const QString& editableText,
                                                   const QStringList& attachedDocuments, bool retried,
                                                   const QStringList& deliveredFiles)
{
    static const IcuRegex editIntent(QString::fromUtf8("改|修复|更新|替换|增加|加个|调整|优化|完善|edit|fix|update|change"));
    static const IcuRegex noChange(QString::fromUtf8("不要改|别改|不要修改|只解释|新建|另存|仅展示|do not (edit|modify)"));
    const QString text = editableText.toLower();
    // A retry needs no editing word, but the refusal test below still applies to it.
    if (!retried && !editIntent.contains(text))
        return std::nullopt;
    // This veto is needed because refusals contain editing words too: "不要改" passes the first test
    // through "改" and stops here.
    if (noChange.contains(text))
        return std::nullopt;

    // Only files with the fence's extension stay in play, each path once, so a repeated delivery
    // does not look like two candidates.
    const QString kind = extensionOf(fence.fileName);
    QStringList sameKind;
    for (const QString& file : deliveredFiles)
        if (extensionOf(file) == kind && !sameKind.contains(file))
            sameKind.append(file);

    QStringList named;
    QStringList fenceFiles;
    for (const QString& file : sameKind) {
        const QString name = lastComponent(file);
        // An attachment entry counts when it is the exact path, or when it starts with the file's
        // name followed by " : 第".
        const bool attached = std::any_of(attachedDocuments.begin(), attachedDocuments.end(), [&](const QString& entry) {
            return entry == file || entry.startsWith(name + QStringLiteral(" : 第"));
        });
        if (attached || text.contains(name.toLower()))
            named.append(file);
        if (name == fence.fileName)
            fenceFiles.append(file);
    }
    const bool generic = fence.fileName == u"artifact.html" || fence.fileName == u"animation.svg";
    // A message that names one file while the fence carries another specific name is
    // contradictory, so nothing is chosen. The two generic fence names carry no such meaning and
    // skip this test.
    if (!named.isEmpty() && !generic
        && std::none_of(fenceFiles.begin(), fenceFiles.end(), [&](const QString& f) { return named.contains(f); }))
        return std::nullopt;

    // Named files come first, then files with the fence's name, then, for a generic fence name
    // only, all files of the kind. With a.html and b.html delivered, neither named, a fence called
    // artifact.html leaves two candidates and so gives none.
    const QStringList candidates = !named.isEmpty() ? named : !fenceFiles.isEmpty() ? fenceFiles
                                                          : generic                 ? sameKind
                                                                                    : QStringList();
    if (candidates.size() != 1)
        return std::nullopt;
    const QString& candidate = candidates.first();
    if (sensitivepath::isSensitive(candidate) || !isPlainRegularFile(candidate))
        return std::nullopt;
    return candidate;
}

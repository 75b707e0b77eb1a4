/*
 * Tracks which edits and project commands of a run succeeded or failed, and checks a reply against
 * that record. action() and projectCheck() turn tool calls into comparable Action values, which
 * recordSuccess() and recordFailure() file away. Failures are kept per action, successes only per
 * label. From this, requestRecovery() grants at most one retry and failureReport() writes the
 * summary, while claimsUnperformedChange() relies on observed() having been told of the tools
 * used.
 */
#include "trace/ExecutionReceipts.h"

#include "base/IcuRegex.h"
#include "base/Text.h"
#include "trace/HeuristicText.h"
#include "trace/ToolTraits.h"

#include <QDir>
#include <QJsonArray>

#include <algorithm>

using Action = ExecutionReceipts::Action;

namespace {

std::optional<QString> stringArgument(const QJsonObject& arguments, const char* key)
{
    const QJsonValue value = arguments.value(QLatin1String(key));
    // A value of another type counts as missing, without conversion.
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

Action editFrom(const QString& path, const QJsonObject& arguments)
{
    Action edit;
    edit.kind = Action::Case::edit;
    edit.path = path;
    edit.replacement = stringArgument(arguments, "new_text").value_or(QString());
    // The old text is kept only for a deletion, where the replacement is empty and would not show
    // which text was meant. Two edits of a file that differ only in old_text but insert the same
    // text give the same fields.
    if (edit.replacement.isEmpty())
        edit.deletedText = stringArgument(arguments, "old_text");
    edit.replaceAll = arguments.value(QStringLiteral("replace_all")).toBool(false);
    return edit;
}

QString filePathOf(const QJsonObject& arguments, const std::optional<QString>& directory,
                   const ExecutionReceipts::Resolvers& resolvers)
{
    // The resolver has the first say. Without its answer, base "src" and path "a.c" join to
    // "src/a.c", and with neither argument the path is empty.
    if (resolvers.filePath)
        if (auto resolved = resolvers.filePath(arguments, directory))
            return *resolved;
    QStringList parts;
    for (const char* key : {"base", "path"})
        if (auto value = stringArgument(arguments, key))
            parts.append(*value);
    return parts.join(u'/');
}

std::optional<QList<QJsonObject>> editList(const QJsonObject& arguments)
{
    const QJsonValue edits = arguments.value(QStringLiteral("edits"));
    if (!edits.isArray())
        return std::nullopt;
    QList<QJsonObject> hunks;
    for (const QJsonValue& value : edits.toArray()) {
        // One entry that is not an object discards the whole list, and action() then reads the
        // call as a single edit.
        if (!value.isObject())
            return std::nullopt;
        hunks.append(value.toObject());
    }
    return hunks;
}

QStringList words(const QString& command)
{
    QStringList out;
    QString word;
    for (QChar c : command) {
        // Splits at spaces and tabs only; quotes and backslashes stay in the words as typed, so a
        // quoted argument with a space becomes two words.
        if (c == u' ' || c == u'\t') {
            if (!word.isEmpty())
                out.append(std::exchange(word, QString()));
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        out.append(word);
    return out;
}

bool isProjectFailureNeverRetried(const Action& action)
{
    return action.kind == Action::Case::project
        && (action.name == u"deploy_project" || action.name == u"run_saved_project_command");
}

}  // namespace

QString Action::label() const
{
    // The label names only the file, so different edits of one file share a label although they
    // are different actions.
    if (kind != Case::project)
        return QStringLiteral("修改 ") + (path.isEmpty() ? QStringLiteral("目标文件") : path);
    QString text;
    if (name == u"git_status")
        text = QStringLiteral("Git 状态");
    else if (name == u"git_diff")
        text = QStringLiteral("查看差异");
    else if (name == u"build_project")
        text = QStringLiteral("构建项目");
    else if (name == u"test_project")
        text = QStringLiteral("运行测试");
    else if (name == u"deploy_project")
        text = QStringLiteral("执行项目部署脚本");
    else
        text = QStringLiteral("运行已保存的项目命令");
    if (directory)
        text += QStringLiteral("（") + *directory + QStringLiteral("）");
    return text;
}

std::optional<Action> ExecutionReceipts::action(const QString& name, const QJsonObject& arguments,
                                                const std::optional<QString>& directory, const Resolvers& resolvers)
{
    if (name == u"edit_text_file" || name == u"write_text_file") {
        const QString path = filePathOf(arguments, directory, resolvers);
        if (name == u"write_text_file") {
            // The written content is not recorded, so a later write to the same path counts as the
            // same action.
            Action write;
            write.kind = Action::Case::write;
            write.path = path;
            return write;
        }
        // An empty "edits" array still makes a batch, one with no hunks.
        if (const auto hunks = editList(arguments)) {
            Action batch;
            batch.kind = Action::Case::batchEdit;
            batch.path = path;
            for (const QJsonObject& hunk : *hunks)
                batch.hunks.append(editFrom(path, hunk));
            return batch;
        }
        return editFrom(path, arguments);
    }
    if (!tooltraits::is(name, tooltraits::Kind::projectReceipt))
        return std::nullopt;
    Action project;
    project.kind = Action::Case::project;
    project.name = name;
    // Cleaned so that "app/./" and "app" compare as the same directory.
    if (directory)
        project.directory = QDir::cleanPath(*directory);
    project.commandID = stringArgument(arguments, "id");
    return project;
}

std::optional<Action> ExecutionReceipts::projectCheck(const QJsonObject& arguments,
                                                      const std::optional<QString>& directory,
                                                      const Resolvers& resolvers)
{
    // A background call never yields a project check.
    if (arguments.value(QStringLiteral("background")).toBool(false))
        return std::nullopt;
    const auto command = stringArgument(arguments, "command");
    if (!command || !resolvers.commandFolder || !resolvers.projectCommands)
        return std::nullopt;
    const auto folder = resolvers.commandFolder(stringArgument(arguments, "cwd"), directory);
    if (!folder)
        return std::nullopt;
    const QStringList typed = words(*command);
    // Tests come first, so a command configured for both tools is recorded as test_project.
    for (const QString& tool : {QStringLiteral("test_project"), QStringLiteral("build_project")}) {
        const auto commands = resolvers.projectCommands(*folder, tool);
        // A tool with several argument lists cannot be matched by one typed command, so only a
        // single list is considered.
        if (!commands || commands->argumentLists.size() != 1)
            continue;
        const QStringList& arguments = commands->argumentLists.first();
        QStringList first = arguments;
        QStringList second = arguments;
        // Accepts the program by full path or bare name: "/usr/bin/make" with "test" matches
        // "/usr/bin/make test" and "make test". With /usr/bin/env the arguments already begin with
        // the real program, so nothing is prepended.
        if (commands->program != u"/usr/bin/env") {
            first.prepend(commands->program);
            second.prepend(commands->program.mid(commands->program.lastIndexOf(u'/') + 1));
        }
        const QStringList npmTest{QStringLiteral("npm"), QStringLiteral("test")};
        // "npm run test" is accepted for a configured "npm test"; the reverse is not.
        const bool npmRunTest = (first == npmTest || second == npmTest)
            && typed == QStringList{QStringLiteral("npm"), QStringLiteral("run"), QStringLiteral("test")};
        if (typed == first || typed == second || npmRunTest) {
            // Carries the same fields as action() gives for the tool call without an "id", so a
            // typed test run can settle that call's earlier failure.
            Action project;
            project.kind = Action::Case::project;
            project.name = tool;
            project.directory = QDir::cleanPath(*folder);
            return project;
        }
    }
    return std::nullopt;
}

void ExecutionReceipts::observed(const QString& tool)
{
    // One tool outside the inspection kind is enough to clear the flag, and later inspections do
    // not set it again.
    if (!tooltraits::is(tool, tooltraits::Kind::inspection))
        onlyInspected = false;
}

void ExecutionReceipts::recordSuccess(const std::optional<Action>& action)
{
    if (!action)
        return;
    // Clears the failure of this exact action only; another failed edit of the same file stays
    // open.
    failures.removeIf([&](const auto& entry) { return entry.first == *action; });
    successful.insert(action->label());
}

void ExecutionReceipts::recordFailure(const std::optional<Action>& action, const QString& error)
{
    if (!action)
        return;
    // An earlier success under this label no longer counts, even if it came from a different edit
    // of the file.
    successful.remove(action->label());
    for (auto& entry : failures)
        if (entry.first == *action) {
            // A repeated failure replaces the error text, so each action has one entry with its
            // latest error.
            entry.second = error;
            return;
        }
    failures.append({*action, error});
}

bool ExecutionReceipts::requestRecovery()
{
    if (requestedRecovery || failures.isEmpty())
        return false;
    // A single failed deployment or saved command blocks the recovery for the other failures too.
    // The flag is not used up then, so a later call may still succeed.
    for (const auto& entry : failures)
        if (isProjectFailureNeverRetried(entry.first))
            return false;
    requestedRecovery = true;
    return true;
}

QString ExecutionReceipts::failureReport() const
{
    QStringList failureLines;
    QSet<QString> failedLabels;
    for (const auto& [action, error] : failures) {
        failureLines.append(action.label() + u'\n' + error);
        failedLabels.insert(action.label());
    }
    // Sorted so that the report does not depend on the order in which the steps failed.
    std::sort(failureLines.begin(), failureLines.end());
    QStringList succeeded;
    // A label with any open failure is left out here, so a file with one good and one failed edit
    // appears only among the failures.
    for (const QString& label : successful)
        if (!failedLabels.contains(label))
            succeeded.append(label);
    // QSet has no fixed order; sorting keeps the text the same for the same results.
    std::sort(succeeded.begin(), succeeded.end());
    QString report;
    if (!succeeded.isEmpty())
        report = QStringLiteral("已成功执行：") + succeeded.join(QStringLiteral("、")) + QStringLiteral("。\n");
    return report + QStringLiteral("以下步骤还没有成功回执：\n") + failureLines.join(QStringLiteral("\n\n"));
}

bool ExecutionReceipts::claimsUnperformedChange(const QString& reply) const
{
    // Once a tool other than an inspection has run, the reply is not questioned, whatever it
    // claims.
    if (!onlyInspected)
        return false;
    // The only required part is "已"; greeting, subject and adverbs are optional. The match is
    // removed below so that the claim expressions can start at the verb.
    static const IcuRegex lead(QString::fromUtf8(R"re(^(?:好的[，,。 ]*)?(?:我(?:们)?\s*)?已(?:经)?(?:帮你|为你)?(?:成功)?(?:在本地)?)re"));
    static const IcuRegex english(
        QString::fromUtf8(R"re(^I(?: have|'ve)? (?:updated|edited|saved|created|deleted) (?:the (?:local )?file|[\x60\w./-]+\.[A-Za-z][A-Za-z0-9]{0,8}\b))re"),
        IcuRegex::CaseInsensitive);
    static const IcuRegex fileClaim(
        QString::fromUtf8(R"re(^(?:修改|写入|保存|创建|删除|移动|修复)了?[^\n]{0,48}(?:文件|[\w-]+\.[A-Za-z][A-Za-z0-9]{0,8}\b))re"));
    static const IcuRegex projectClaim(
        QString::fromUtf8(R"re(^(?:完成了?(?:部署|构建)|运行了?(?:项目)?(?:测试|构建)|部署(?:了|到|成功)))re"));

    // Only the opening of the reply is judged, so a claim further down is not noticed.
    const QString head = text::graphemePrefix(text::trimmed(reply), 180);
    const auto match = lead.firstMatch(head);
    if (!match)
        return english.contains(head);
    QString clause = head.mid(match->end);
    // Cuts at the first comma, full stop, semicolon or line break so that a file named in a later
    // clause does not count. An ASCII dot does not end the clause, which keeps names such as
    // "main.cpp" whole.
    const qsizetype stop = std::distance(
        clause.begin(), std::find_if(clause.begin(), clause.end(), [](QChar c) {
            return QStringLiteral("，,。；;").contains(c) || heuristictext::isLineBreak(c);
        }));
    clause.truncate(stop);
    // "我已经帮你修改了 main.cpp 文件。" loses "我已经帮你" and the final stop, and the remaining "修改了 main.cpp
    // 文件" matches fileClaim.
    return fileClaim.contains(clause) || projectClaim.contains(clause);
}

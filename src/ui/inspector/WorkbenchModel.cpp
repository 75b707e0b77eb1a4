/*
 * Derives what the workbench shows from its inputs, anew on each call except for the kept list of
 * commands. The central question is staging(): when the slot from candidate() is not the adopted
 * one, operations and files come from that candidate and there is no test scope; otherwise they
 * come from the run. records() joins commands and test results on this basis, while latestTest()
 * reads history, which is filled from outside.
 */
#include "ui/inspector/WorkbenchModel.h"

#include <QFileInfo>

std::optional<QUrl> WorkbenchModel::folder() const
{
    if (projectFolder)
        return projectFolder;
    if (!roots.isEmpty())
        return roots.first();
    return std::nullopt;
}

// The slot is lensSlot, else the request's, else the adopted one, else A: with lens B and adopted
// A, candidate B is shown. The result is null without a dual draft, and callers also allow for a
// slot that has no candidate.
const StudioDraftCandidate* WorkbenchModel::candidate() const
{
    if (!run || !run->dualDraft())
        return nullptr;
    const StudioDualDraftResult& draft = *run->dualDraft();
    QString slot = QStringLiteral("A");
    if (lensSlot)
        slot = *lensSlot;
    else if (request && request->slot)
        slot = *request->slot;
    else if (draft.adoptedSlot)
        slot = *draft.adoptedSlot;
    return draft.candidate(slot);
}

std::optional<QString> WorkbenchModel::candidateSlot() const
{
    const StudioDraftCandidate* shown = candidate();
    return shown ? std::optional<QString>(shown->slot) : std::nullopt;
}

// Compares two optionals: with no slot adopted, a found candidate counts as staged; with A
// adopted, lens B is staged and lens A is not.
bool WorkbenchModel::staging() const
{
    if (!run || !run->dualDraft())
        return false;
    return candidateSlot() != run->dualDraft()->adoptedSlot;
}

QList<ChatOperation> WorkbenchModel::displayedOps() const
{
    if (staging()) {
        const StudioDraftCandidate* shown = candidate();
        return shown ? shown->operations : QList<ChatOperation>{};
    }
    return run ? run->operations.value_or(QList<ChatOperation>{}) : QList<ChatOperation>{};
}

// There is no scope while staging, so the project's test results and rollback times are not read
// for a candidate that is not adopted.
std::optional<StudioTestScope> WorkbenchModel::scope() const
{
    const std::optional<QUrl> shown = folder();
    if (staging() || !shown)
        return std::nullopt;
    std::optional<QUuid> conversation = selectedConversation;
    if (!conversation && run)
        conversation = run->conversation;
    return StudioTestScope{shown->isLocalFile() ? shown->toLocalFile() : shown->path(), conversation,
                           run ? std::optional<QUuid>(run->id) : std::nullopt};
}

namespace {

// Of a command's note, only the lines the app wrote into the run's record: the
// model's own words never stand in a verification report.
ChatOperation withRecordedNote(ChatOperation operation, const QStringList& steps)
{
    if (!operation.note())
        return operation;
    QStringList kept;
    // A part stays only if, once trimmed, it equals a whole step: a note of parts x and y with
    // just y among the steps becomes y, and one without a match becomes none.
    for (const QString& part : operation.note()->split(QStringLiteral("\n\n"))) {
        if (!part.trimmed().isEmpty() && steps.contains(part.trimmed()))
            kept.append(part.trimmed());
    }
    operation.extras().note = kept.isEmpty() ? std::nullopt : std::optional<QString>(kept.join(QStringLiteral("\n\n")));
    return operation;
}

}  // namespace

QList<ChatOperation> WorkbenchModel::records(const StudioTestRuns& tests) const
{
    QList<ChatOperation> list = commands();
    // The live operation may already end the run's list; comparing its id with the last one keeps
    // it from standing there twice.
    if (!staging() && currentOperation && StudioVerification::isCommand(*currentOperation) &&
        (list.isEmpty() || list.last().id != currentOperation->id))
        list.append(*currentOperation);
    if (const std::optional<StudioTestScope> shown = scope())
        list += tests.results().value(*shown);
    const QStringList steps = run ? run->steps : QStringList();
    for (ChatOperation& operation : list) {
        if (operation.note())
            operation = withRecordedNote(std::move(operation), steps);
    }
    return list;
}

QList<ChatOperation> WorkbenchModel::commands() const
{
    const QList<ChatOperation> operations = displayedOps();
    // A list sharing the kept one's storage holds the same operations: a change would have copied it.
    if (m_commands && m_commands->of.constData() == operations.constData()
        && m_commands->of.size() == operations.size())
        return m_commands->commands;
    QList<ChatOperation> list;
    for (const ChatOperation& operation : operations)
        if (StudioVerification::isCommand(operation))
            list.append(operation);
    m_commands = Commands{operations, list};
    return list;
}

// Takes the first match, so history must run from newest to oldest.
std::optional<StudioVerification> WorkbenchModel::latestTest() const
{
    for (const StudioVerification& record : history)
        if (record.isTest || record.isAutoVerify)
            return record;
    return std::nullopt;
}

bool WorkbenchModel::needsRetest(const StudioTestRuns& tests) const
{
    const std::optional<StudioVerification> latest = latestTest();
    if (!latest)
        return false;
    // With neither an exit code nor a state there is no outcome that could be out of date.
    if (!latest->operation.exitCode && !latest->operation.state)
        return false;
    std::optional<Timestamp> rollback;
    if (const std::optional<StudioTestScope> shown = scope())
        if (tests.lastRollback().contains(*shown))
            rollback = tests.lastRollback().value(*shown);
    // Files were rolled back but no time is known for it, and the test has no start to compare
    // with: it counts as out of date.
    if (!rollback && !rolledBack.isEmpty() && !latest->operation.started)
        return true;
    return StudioVerification::needsRetest(latest->operation, displayedOps(), rollback);
}

QList<InspectorFileItem> WorkbenchModel::shownItems() const
{
    if (staging())
        return rules.itemsOf ? rules.itemsOf(displayedOps()) : QList<InspectorFileItem>{};
    return items;
}

qsizetype WorkbenchModel::snapshots() const
{
    qsizetype count = 0;
    const QList<InspectorFileItem> shown = shownItems();
    for (const InspectorFileItem& item : shown)
        if (rules.canRollback && rules.canRollback(item, roots) && !rolledBack.contains(InspectorFileRules::key(item)))
            ++count;
    return count;
}

// The slot is copied even when it is none, so a new request drops the earlier lens choice and
// candidate() falls back to the adopted slot or A.
void WorkbenchModel::apply(const StudioRequest& next)
{
    request = next;
    mode = next.mode;
    lensSlot = next.slot;
}

namespace {

bool uniqueName(const QList<InspectorFileItem>& shown, const InspectorFileItem& item)
{
    qsizetype same = 0;
    for (const InspectorFileItem& each : shown)
        same += each.preview.fileName == item.preview.fileName ? 1 : 0;
    return same == 1;
}

}  // namespace

// An entry under the file's key wins. One under the bare name counts only while a single shown
// file has that name: with two called index.html it is ignored, as it could mean either.
std::optional<bool> WorkbenchModel::choice(const InspectorFileItem& item) const
{
    if (manualChoices.contains(InspectorFileRules::key(item)))
        return manualChoices.value(InspectorFileRules::key(item));
    if (manualChoices.contains(item.preview.fileName) && uniqueName(shownItems(), item))
        return manualChoices.value(item.preview.fileName);
    return std::nullopt;
}

// The entry under the name goes too, else choice() would find it again once the key's entry is
// removed.
void WorkbenchModel::setChoice(const InspectorFileItem& item, std::optional<bool> value)
{
    if (uniqueName(shownItems(), item))
        manualChoices.remove(item.preview.fileName);
    if (!value)
        manualChoices.remove(InspectorFileRules::key(item));
    else
        manualChoices.insert(InspectorFileRules::key(item), *value);
}

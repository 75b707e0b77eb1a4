// The line comparison: its sets are an edit script that turns the old lines
// into the new ones, and a shortest one whichever way it is found.
#include "FuzzInput.h"

#include "trace/CodeLineComparison.h"

#include <QList>

namespace {

QList<int> kept(const std::vector<int>& items, const QSet<qsizetype>& dropped)
{
    QList<int> out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!dropped.contains(qsizetype(i)))
            out.append(items[i]);
    }
    return out;
}

// The new items rebuilt from the old ones and the script: the old items not
// removed, in order, fill the places of the new items not added.
bool applies(const std::vector<int>& oldIds, const std::vector<int>& newIds, const CodeLineComparison& script)
{
    for (qsizetype index : *script.removed) {
        if (index < 0 || index >= qsizetype(oldIds.size()))
            return false;
    }
    for (qsizetype index : *script.added) {
        if (index < 0 || index >= qsizetype(newIds.size()))
            return false;
    }
    const QList<int> common = kept(oldIds, *script.removed);
    qsizetype next = 0;
    for (std::size_t i = 0; i < newIds.size(); ++i) {
        if (script.added->contains(qsizetype(i)))
            continue;
        if (next >= common.size() || common[next] != newIds[i])
            return false;
        ++next;
    }
    return next == common.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const int alphabet = 1 + input.byte() % 8;
    const std::size_t oldCount = input.byte() % 128;
    std::vector<int> oldIds;
    std::vector<int> newIds;
    while (!input.empty()) {
        std::vector<int>& side = oldIds.size() < oldCount ? oldIds : newIds;
        side.push_back(input.byte() % alphabet);
    }

    const CodeLineComparison automatic = CodeLineComparison::compareIds(oldIds, newIds, true);
    const CodeLineComparison script =
        CodeLineComparison::compareIds(oldIds, newIds, true, CodeLineComparison::Strategy::editScript);
    const CodeLineComparison bits =
        CodeLineComparison::compareIds(oldIds, newIds, true, CodeLineComparison::Strategy::bitParallel);
    for (const CodeLineComparison* each : {&automatic, &script, &bits}) {
        FUZZ_CHECK(!each->skipped());
        FUZZ_CHECK(applies(oldIds, newIds, *each));
    }
    // Every way finds a shortest script.
    const qsizetype length = script.removedCount() + script.addedCount();
    FUZZ_CHECK(automatic.removedCount() + automatic.addedCount() == length);
    FUZZ_CHECK(bits.removedCount() + bits.addedCount() == length);
    // The same inputs always give the same sets.
    FUZZ_CHECK(CodeLineComparison::compareIds(oldIds, newIds, true) == automatic);

    // Over lines of text, through the trimming of the common head and tail.
    QList<QString> oldLines;
    QList<QString> newLines;
    for (int id : oldIds)
        oldLines.append(QString::number(id));
    for (int id : newIds)
        newLines.append(QString::number(id));
    const CodeLineComparison lines = CodeLineComparison::compare(oldLines, newLines, true);
    FUZZ_CHECK(applies(oldIds, newIds, lines));
    FUZZ_CHECK(lines.removedCount() + lines.addedCount() == length);
    return 0;
}

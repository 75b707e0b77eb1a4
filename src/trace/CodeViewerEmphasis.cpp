/*
 * Marks the changed words between removed and added diff rows. emphasize() finds a removed run
 * with the added run behind it, splits the paired rows with tokens(), lets CodeLineComparison
 * compare the token lists, and turns the resulting token indices into text ranges with
 * changedRanges(). Rows are edited in place, and limits on bytes, cost per pair and cost per call
 * bound the work.
 */
#include "trace/CodeViewerEmphasis.h"

#include "base/IcuRegex.h"
#include "base/Text.h"
#include "trace/CodeLineComparison.h"

#include <algorithm>

namespace codeviewer {

namespace {

const IcuRegex& tokenExpression()
{
    // The order of the alternatives matters: \X matches any character, so placed first it would
    // split words into single characters. "foo_1 += 2" gives "foo_1", " ", "+", "=", " ", "2".
    static const IcuRegex compiled(QStringLiteral("[\\p{L}\\p{M}\\p{N}_]+|\\h+|\\X"));
    return compiled;
}

}  // namespace

QStringList tokens(QStringView text)
{
    QStringList out;
    for (const IcuRegex::Match& match : tokenExpression().allMatches(text))
        out.append(text.mid(match.start, match.length()).toString());
    return out;
}

QList<TextRange> changedRanges(const QStringList& tokens, const std::optional<QSet<qsizetype>>& indices)
{
    QList<TextRange> ranges;
    if (!indices)
        return ranges;
    // A QSet has no fixed order, and merging below only looks at the last range, so the indices
    // must ascend.
    QList<qsizetype> sorted(indices->begin(), indices->end());
    std::sort(sorted.begin(), sorted.end());
    QList<qsizetype> starts;
    starts.reserve(tokens.size());
    qsizetype offset = 0;
    // Summing token sizes gives correct offsets only because the tokens cover the text without
    // gaps.
    for (const QString& token : tokens) {
        starts.append(offset);
        offset += token.size();
    }
    for (qsizetype index : sorted) {
        if (index < 0 || index >= tokens.size())
            continue;
        const TextRange range{starts[index], tokens[index].size()};
        // With tokens "a", " ", "bc" and indices 1 and 2, the range {1,1} ends where {2,2} starts,
        // so they become {1,3}.
        if (!ranges.isEmpty() && ranges.last().end() == range.start)
            ranges.last().length += range.length;
        else
            ranges.append(range);
    }
    return ranges;
}

void emphasize(QList<DiffRow>& rows)
{
    qint64 budget = kCallBudget;
    qsizetype i = 0;
    while (i < rows.size()) {
        if (rows[i].kind != DiffLineKind::removed) {
            ++i;
            continue;
        }
        const qsizetype removedStart = i;
        while (i < rows.size() && rows[i].kind == DiffLineKind::removed)
            ++i;
        const qsizetype addedStart = i;
        while (i < rows.size() && rows[i].kind == DiffLineKind::added)
            ++i;
        // Rows pair by position: three removed and two added rows make two pairs, and the third
        // removed row stays unmarked.
        const qsizetype pairs = std::min(addedStart - removedStart, i - addedStart);
        for (qsizetype p = 0; p < pairs; ++p) {
            DiffRow& removed = rows[removedStart + p];
            DiffRow& added = rows[addedStart + p];
            if (text::utf8Size(removed.text) + text::utf8Size(added.text) > kPairBytes)
                continue;
            const QStringList oldTokens = tokens(removed.text);
            const QStringList newTokens = tokens(added.text);
            // The product of the token counts, with an empty row counted as one so that each
            // compared pair uses up some budget. 200 by 200 tokens cost 40000 and pass; 300 by 300
            // cost 90000 and are skipped.
            const qint64 cost = std::max<qint64>(1, oldTokens.size()) * std::max<qint64>(1, newTokens.size());
            if (cost > kPairCost)
                continue;
            // Ends the whole call, not just this pair: later rows get no emphasis even if they are
            // cheap, while pairs already marked keep theirs.
            if (cost > budget)
                return;
            budget -= cost;
            const CodeLineComparison comparison = CodeLineComparison::compare(oldTokens, newTokens, false);
            removed.emphasizedRanges = changedRanges(oldTokens, comparison.removed);
            added.emphasizedRanges = changedRanges(newTokens, comparison.added);
        }
    }
}

}  // namespace codeviewer

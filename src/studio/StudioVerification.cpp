/*
 * Reads command output and operation state to tell how a check went. The constructor takes pass
 * and skip counts from the output through a shared set of compiled patterns, and `summary`, `icon`
 * and `color` turn those counts, the state, the exit code and `outdated` into what is displayed.
 * `StudioRunChecks::latest` picks the operation that counts for a run, builds its record and sets
 * `outdated` from `needsRetest`. The constructor leaves that flag false, so records from `history`
 * are not checked for later changes.
 */
#include "studio/StudioVerification.h"

#include "base/IcuRegex.h"
#include "store/AppliedFileSteps.h"
#include "store/Run.h"
#include "trace/ToolTraits.h"

#include <algorithm>
#include <limits>

namespace {

// One compiled pattern whose only group is the number it reads.
class Counter {
public:
    // MultiLine lets ^ match at the start of each line, which the "Ran" and "# pass" patterns rely
    // on.
    explicit Counter(const char* pattern)
        : m_regex(QString::fromUtf8(pattern), IcuRegex::CaseInsensitive | IcuRegex::MultiLine)
    {
    }

    QList<qint64> values(const QString& text) const
    {
        QList<qint64> out;
        for (const IcuRegex::Match& match : m_regex.allMatches(text)) {
            // groups[0] is the first capture group, the same one captured() calls 1. A match whose
            // group took no part, or whose number does not fit 64 bits, is dropped.
            if (match.groups.isEmpty() || match.groups[0].first < 0)
                continue;
            const QString digits = match.captured(text, 1);
            bool ok = false;
            const qint64 value = digits.toLongLong(&ok, 10);
            if (!digits.isEmpty() && ok)
                out.append(value);
        }
        return out;
    }

    // The last match wins, so output with "3 passed" and later "5 passed" gives 5.
    std::optional<qint64> last(const QString& text) const
    {
        const QList<qint64> all = values(text);
        return all.isEmpty() ? std::nullopt : std::optional<qint64>(all.last());
    }

private:
    IcuRegex m_regex;
};

// The success patterns only match passing summaries: `xctest` demands "0 failures" and `cargo`
// demands "ok". "Tests: 1 skipped, 4 passed" gives 4 through the first of `passed`, whose entries
// are tried in order.
struct Counters {
    Counter skippedPrefix{"\\b(?:skipped|ignored)[=:\\s]+(\\d+)"};
    Counter skippedSuffix{"\\b(\\d+) (?:tests? )?(?:skipped|ignored)"};
    Counter xctest{"Executed (\\d+) tests?, (?:with )?(?:\\d+ tests? skipped and )?0 failures?"};
    Counter runSummary{"Test run with (\\d+) tests? .*passed"};
    Counter unittest{"^ *Ran (\\d+) tests?\\b"};
    Counter cargo{"test result: ok\\.\\s+(\\d+) passed"};
    Counter passed[3]{Counter{"Tests:\\s*(?:.*?,\\s*)?(\\d+) passed"}, Counter{"^# pass (\\d+)"},
                      Counter{"(\\d+) (?:passed|passing)\\b"}};
    IcuRegex okLine{QStringLiteral("(?m)^OK\\b")};
    IcuRegex testCommand{QStringLiteral("\\b(?:pytest|unittest|test|jest|vitest|mocha)\\b")};
};

const Counters& counters()
{
    // Compiled once, on first use; C++ makes the initialisation of a local static thread-safe.
    static const Counters shared;
    return shared;
}

// Stops at the largest qint64 instead of overflowing. The counts passed in are not negative, so
// the limit is needed at the upper end only.
qint64 saturatedAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<qint64>::max() : sum;
}

// Lines split at every line break, empty ones dropped.
qsizetype goPassLines(const QString& text)
{
    qsizetype count = 0;
    qsizetype start = 0;
    // Only a line that begins with the marker counts, so indented subtest results are left out.
    const auto take = [&](qsizetype end) {
        if (QStringView(text).mid(start, end - start).startsWith(u"--- PASS: "))
            ++count;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == u'\x85' || c == u'\u2028' || c == u'\u2029') {
            take(i);
            // Steps over the second half of "\r\n", so the next line starts after both characters.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    // Takes the last line, which may have no line break after it.
    take(text.size());
    return count;
}

Timestamp startOf(const ChatOperation& operation)
{
    // Minus infinity sorts an operation without a start before those with one.
    return operation.started.value_or(Timestamp{-std::numeric_limits<double>::infinity()});
}

// Neither a state nor an exit code means the operation is still running.
bool noResult(const ChatOperation& operation)
{
    return !operation.state && !operation.exitCode;
}

}  // namespace

StudioVerification::StudioVerification(ChatOperation op) : operation(std::move(op))
{
    const Counters& c = counters();
    isAutoVerify = operation.detail == u"auto_verify";
    // The output of an automatic check is not parsed, so numbers in it are not taken for test
    // counts.
    const QString text = isAutoVerify ? QString() : operation.outputPreview.value_or(QString()).toString();
    // The "skipped=2" form wins over "2 skipped" when the output has both.
    if (const std::optional<qint64> prefix = c.skippedPrefix.last(text))
        skipped = *prefix;
    else
        skipped = c.skippedSuffix.last(text).value_or(0);
    testCount = passedTests(text);
    // "test_project" needs its own comparison: the underscore is a word character, so \btest\b
    // does not match there.
    isTest = testCount.has_value() || operation.title == u"运行测试" || operation.detail == u"test_project" ||
             c.testCommand.contains(operation.detail);
}

// Tries the runners' formats in a fixed order and returns at the first that fits, the specific
// ones before the general "N passed". Zero means the output says there were no tests; none means
// no known summary was found.
std::optional<qint64> StudioVerification::passedTests(const QString& text)
{
    const Counters& c = counters();
    const std::optional<qint64> xctest = c.xctest.last(text);
    const std::optional<qint64> summary = c.runSummary.last(text);
    if (xctest || summary) {
        const qint64 skippedSuffix = c.skippedSuffix.last(text).value_or(0);
        // Executed tests include skipped ones. "Executed 12 tests, with 2 tests skipped and 0
        // failures" gives 12 - 2 = 10, and a "Test run with 5 tests passed" in the same output
        // raises it to 15.
        return saturatedAdd(std::max<qint64>(xctest.value_or(0) - skippedSuffix, 0), summary.value_or(0));
    }
    // "Ran 8 tests" counts only along with an OK line; with "OK (skipped=2)" the result is 6.
    if (const std::optional<qint64> ran = c.unittest.last(text); ran && c.okLine.contains(text))
        return std::max<qint64>(*ran - c.skippedPrefix.last(text).value_or(0), 0);
    // Each result line adds up, so "ok. 3 passed" and "ok. 4 passed" give 7.
    if (const QList<qint64> cargo = c.cargo.values(text); !cargo.isEmpty()) {
        qint64 sum = 0;
        for (const qint64 value : cargo)
            sum = saturatedAdd(sum, value);
        return sum;
    }
    for (const Counter& counter : c.passed) {
        if (const std::optional<qint64> value = counter.last(text))
            return value;
    }
    if (const qsizetype go = goPassLines(text); go > 0)
        return go;
    if (text.contains(u"no tests ran") || text.contains(u"[no test files]"))
        return 0;
    return std::nullopt;
}

bool StudioVerification::failed() const
{
    // An interrupted operation counts as failed only if it also has a non-zero exit code.
    return operation.state == ChatOperation::State::failed || (operation.exitCode && *operation.exitCode != 0);
}

// The first matching case wins, so the order matters: out of date hides any result, and a stop
// hides the exit code.
QString StudioVerification::summary() const
{
    using State = ChatOperation::State;
    const std::optional<State>& state = operation.state;
    const std::optional<qint32>& code = operation.exitCode;
    if (outdated)
        return QStringLiteral("待重新验证");
    if (state == State::interrupted)
        return QStringLiteral("执行已停止");
    if (isAutoVerify) {
        if (state == State::failed)
            return QStringLiteral("自动验证未通过");
        if (!code)
            return state ? QStringLiteral("未取得退出码") : QStringLiteral("正在自动验证…");
        if (*code != 0)
            return QStringLiteral("自动验证未通过");
        return operation.title.contains(u"页面") ? QStringLiteral("页面与脚本已验证") : QStringLiteral("文件校验已通过");
    }
    if (noResult(operation))
        return isTest ? QStringLiteral("正在运行测试…") : QStringLiteral("正在执行命令…");
    // An absent count does not equal 0, so this covers only output known to hold no passed test.
    // Failures are excluded here to reach the texts below.
    if (testCount == 0 && !failed())
        return skipped > 0 ? QStringLiteral("已跳过 ") + QString::number(skipped) + QStringLiteral(" 项测试")
                           : QStringLiteral("未发现测试");
    const QString notPassed = isTest ? QStringLiteral("测试未通过") : QStringLiteral("命令未通过");
    if (state == State::failed)
        return notPassed;
    if (!code)
        return QStringLiteral("未取得退出码");
    if (*code != 0)
        return notPassed;
    if (!testCount)
        return isTest ? QStringLiteral("测试命令成功 · 数量未知") : QStringLiteral("命令执行成功");
    QString text = QString::number(*testCount) + QStringLiteral(" 项测试通过");
    if (skipped > 0)
        text += QStringLiteral(" · 跳过 ") + QString::number(skipped) + QStringLiteral(" 项");
    return text;
}

QString StudioVerification::icon() const
{
    if (outdated)
        return QStringLiteral("arrow.clockwise");
    if (noResult(operation))
        return QStringLiteral("clock");
    if (failed())
        return QStringLiteral("xmark.circle.fill");
    // Finished without an exit code or without a passed test is neutral, not a success.
    if (!operation.exitCode || testCount == 0)
        return QStringLiteral("minus.circle");
    return QStringLiteral("checkmark.circle.fill");
}

StudioVerification::Tone StudioVerification::color() const
{
    if (outdated)
        return Tone::secondary;
    if (failed())
        return Tone::failed;
    // A running operation has no exit code either, so it ends up here without a check of its own.
    if (!operation.exitCode || testCount == 0)
        return Tone::secondary;
    return Tone::passed;
}

std::optional<QRgb> StudioVerification::rgb(Tone tone, bool dark)
{
    // The colours leave the top byte zero, so a caller must not read it as alpha.
    switch (tone) {
    case Tone::failed: return dark ? 0xFF9FA7u : 0xAD3545u;
    case Tone::passed: return dark ? 0x78D5A8u : 0x10754Du;
    case Tone::secondary: return std::nullopt;
    }
    return std::nullopt;
}

QList<StudioVerification> StudioVerification::history(const QList<ChatOperation>& operations)
{
    // Sorts oldest first and then reads backwards, so of two operations with the same start the
    // later one in the input comes first.
    QList<ChatOperation> sorted = operations;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ChatOperation& a, const ChatOperation& b) { return startOf(a) < startOf(b); });
    QList<StudioVerification> out;
    out.reserve(sorted.size());
    for (auto it = sorted.crbegin(); it != sorted.crend(); ++it)
        out.append(StudioVerification(*it));
    return out;
}

bool StudioVerification::isCommand(const ChatOperation& operation)
{
    return operation.detail == u"auto_verify" || operation.isShell == true || operation.exitCode ||
           operation.outputPreview || tooltraits::is(operation.detail, tooltraits::Kind::commandStep);
}

bool StudioVerification::needsRetest(const ChatOperation& verification, const QList<ChatOperation>& changes,
                                     const std::optional<Timestamp>& rollback)
{
    // A verification without a start lies before any real rollback time and is therefore out of
    // date.
    if (rollback && *rollback > startOf(verification))
        return true;
    // Only an applied operation that carries a code preview counts as a change.
    const auto takesEffect = [](const ChatOperation& op) {
        return op.state == ChatOperation::State::applied && op.codePreview.has_value();
    };
    // When the verification is in the list, position decides instead of time. In edit, test,
    // applied step, edit, the step right after the test is skipped and the last edit makes it out
    // of date.
    for (qsizetype p = changes.size() - 1; p >= 0; --p) {
        if (changes[p].id != verification.id)
            continue;
        // What the command itself wrote follows it and is part of what it checked.
        qsizetype after = p + 1;
        while (after < changes.size() && appliedfilesteps::isStep(changes[after]))
            ++after;
        return std::any_of(changes.cbegin() + after, changes.cend(), takesEffect);
    }
    // Reached when the verification is not in the list, as can happen with a manual run. Start
    // times must decide then; without one on both sides, a change is not counted.
    if (!verification.started)
        return false;
    return std::any_of(changes.cbegin(), changes.cend(), [&](const ChatOperation& op) {
        return takesEffect(op) && op.started && *op.started > *verification.started;
    });
}

std::optional<StudioVerification> StudioRunChecks::latest(const Run& run) const
{
    // This local copy must outlive `candidate` and `chosen`, which may point into it.
    const QList<ChatOperation> operations = run.operations.value_or(QList<ChatOperation>());
    const ChatOperation* candidate = nullptr;
    for (auto it = operations.crbegin(); it != operations.crend(); ++it) {
        if (StudioVerification::isCommand(*it) && !noResult(*it)) {
            candidate = &*it;
            break;
        }
    }
    const Timestamp earliest{-std::numeric_limits<double>::infinity()};
    const ChatOperation* chosen = candidate;
    // On equal starts the manual run wins, and with no candidate it is taken even without a start.
    // Its result is not checked, so a manual run still in progress can be chosen.
    if (manual && startOf(*manual) >= (candidate ? startOf(*candidate) : earliest))
        chosen = &*manual;
    if (!chosen)
        return std::nullopt;
    StudioVerification record(*chosen);
    record.outdated = StudioVerification::needsRetest(*chosen, operations, rollback);
    return record;
}

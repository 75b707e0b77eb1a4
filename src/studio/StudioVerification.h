#pragma once

#include "base/Timestamp.h"
#include "trace/ChatOperation.h"

#include <QList>
#include <QRgb>
#include <QString>
#include <QUuid>
#include <optional>

struct Run;

// The verification record of one command, test or automatic-check operation:
// pass and skip counts read from its output, whether it is a test, whether a
// later change made it out of date, and its status text, symbol and colour.
// Computed on demand, never stored; pure and thread-safe.
struct StudioVerification {
    // The status colour: the secondary text colour, or red or green.
    enum class Tone { secondary, failed, passed };

    ChatOperation operation;
    std::optional<qint64> testCount;  // tests passed, when the output holds a known summary
    qint64 skipped = 0;
    bool isAutoVerify = false;
    bool isTest = false;
    bool outdated = false;

    explicit StudioVerification(ChatOperation operation);

    QUuid id() const { return operation.id; }
    bool failed() const;
    QString summary() const;
    QString icon() const;  // a symbol name
    Tone color() const;
    // 0xRRGGBB of a coloured tone under a dark or a light appearance; none for secondary.
    static std::optional<QRgb> rgb(Tone tone, bool dark);

    // Newest first (stable on equal start times, a missing start is the earliest).
    static QList<StudioVerification> history(const QList<ChatOperation>& operations);
    static bool isCommand(const ChatOperation& operation);
    // A write or edit that took effect after the verification (not one the verification's own run
    // wrote, which follows it), or a later rollback.
    static bool needsRetest(const ChatOperation& verification, const QList<ChatOperation>& changes,
                            const std::optional<Timestamp>& rollback);
    // The passed count of a runner's output, or none.
    static std::optional<qint64> passedTests(const QString& output);

    bool operator==(const StudioVerification&) const = default;
};

// Picks the verification that counts for a run: its newest finished command,
// or the manual test run of its scope when that is not older.
struct StudioRunChecks {
    std::optional<ChatOperation> manual;
    std::optional<Timestamp> rollback;

    std::optional<StudioVerification> latest(const Run& run) const;

    bool operator==(const StudioRunChecks&) const = default;
};

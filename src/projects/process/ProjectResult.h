#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// What one finished child process of a tool left behind.
struct ProjectResult {
    // The exit code, or the number of the signal that ended the child.
    qint32 status = 0;
    // Standard output and standard error as they interleaved, at most 96,000
    // bytes of it, then "\n（其余输出已截断）" when truncated.
    QString output;
    // The cleaned tail of the output lines, when asked for and not blank.
    std::optional<QString> terminalTail;
    bool truncated = false;
    // The kept bytes (without the cut marker) are well-formed UTF-8.
    bool isValidUTF8 = true;
    // The kept bytes of the output as they came, for output that names files (git's -z listings).
    QByteArray bytes;
    // Standard error of a run that kept it apart (then output holds standard
    // output only): at most 16,000 bytes, then the same cut marker.
    QString errors;
    // Of a confined run: what its layer's apply did, as the output's note says it, and the folder the run's
    // versions were kept in (both empty when there is nothing to say).
    QString applyNote;
    QString keptVersions;

    // "退出码 " + status + "\n" + output.
    QString report() const;

    bool operator==(const ProjectResult&) const = default;
};

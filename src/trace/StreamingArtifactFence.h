#pragma once

#include <QString>
#include <optional>

// The first fenced code block of a (possibly still streaming) answer, taken as
// one standalone file: its code, the prose around it and the name to save it under.
struct StreamingArtifactFence {
    QString fileName;  // never empty
    QString code;
    QString prose;
    bool closed = false;      // a closing fence line was found
    bool extraFence = false;  // the text after the closing line opens another fence

    // None when the answer has no opening fence line.
    static std::optional<StreamingArtifactFence> from(const QString& answer);

    // The answer shown while no fence exists: a last line of one or two backticks
    // (a fence that is only beginning) is left out.
    static QString intro(const QString& text);

    // Whether the code may be saved now.
    bool readyToSave() const;

    bool operator==(const StreamingArtifactFence&) const = default;
};

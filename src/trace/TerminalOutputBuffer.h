#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

// The bounded, cleaned and masked tail of a child process's output: at most 28
// lines of at most 2,400 characters, with terminal escape sequences and control
// characters removed, secret-looking lines and private-key blocks shown as
// "•••". Memory stays bounded whatever the amount of output.
//
// A plain value: each producer owns one and feeds it from one task at a time.
class TerminalOutputBuffer {
public:
    static constexpr qsizetype kMaxLines = 28;
    static constexpr qsizetype kMaxLineCharacters = 2400;
    static constexpr qsizetype kMaxPendingBytes = 16384;

    // Feeds output bytes in arrival order; chunks may split UTF-8 sequences,
    // escape sequences and lines anywhere.
    void append(QByteArrayView data);

    // The text to show now (an unterminated last line included), or nullopt
    // when nothing but empty lines arrived. Does not change the buffer.
    std::optional<QString> preview() const;

    // One-shot helper: the preview of a whole output.
    static std::optional<QString> previewOf(QByteArrayView output);

    // The finished display lines, oldest first.
    const QStringList& completed() const { return m_completed; }

    bool operator==(const TerminalOutputBuffer&) const = default;

private:
    void finishLine();

    QStringList m_completed;
    QByteArray m_line;
    bool m_oversized = false;
    bool m_privateKey = false;
};

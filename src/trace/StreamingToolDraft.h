#pragma once

#include "trace/OperationCodePreview.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

// Scans the JSON arguments of a tool call while they stream, byte by byte and
// each byte once, keeping the few top-level string fields that a live preview
// needs (path, file name, address, query and, for file-writing tools, the
// code), each up to a byte limit. Malformed JSON never fails: it only yields
// fewer fields. Shared by reference (the publisher keeps the last one it
// published); used by one stream-reading task.
class StreamingToolDraft {
public:
    explicit StreamingToolDraft(QString name);

    const QString& name() const { return m_name; }
    qint64 byteCount() const { return m_byteCount; }

    // Feeds the next fragment; chunks may end anywhere, inside a UTF-8
    // sequence or an escape too.
    void append(QByteArrayView fragment);
    void append(const QString& fragment) { append(QByteArrayView(fragment.toUtf8())); }

    // The file name, address summary or query summary to show.
    std::optional<QString> target() const;
    // Whether a code preview can be shown now.
    bool hasCode() const;
    // The early code preview, none without code.
    std::optional<OperationCodePreview> preview() const;

    // The path-like field whose change is published at once: "filename" for
    // save_text and continue_file_draft, "path" for other tools.
    std::optional<QString> completePathLike() const;
    // The path being streamed is unreadable, cut, or (even partly) a credential path.
    bool blocksPreview() const;

    // The decoded text of a captured field so far (partial for an open one).
    std::optional<QString> fieldText(const QString& key) const;
    // The text of a closed, whole, non-empty field.
    std::optional<QString> complete(const QString& key) const;

    // Byte limit of a captured value, none for keys that are not captured.
    static std::optional<qint64> limit(const QString& tool, const QString& key);
    // Decodes JSON string content (between the quotes), strictly.
    static std::optional<QString> decodeJsonString(QByteArrayView content);

private:
    struct Field {
        QByteArray bytes;
        qint64 limit = 0;
        bool truncated = false;
        bool closed = false;
        std::optional<QString> completeText;

        std::optional<QString> text();
    };

    bool blocks(const QString& key) const;

    QString m_name;
    qint64 m_byteCount = 0;
    qint64 m_depth = 0;
    bool m_expectingKey = false;
    std::optional<QString> m_pendingKey;
    bool m_inString = false;
    bool m_escaped = false;
    bool m_readingKey = false;
    std::shared_ptr<Field> m_capture;
    QHash<QString, std::shared_ptr<Field>> m_fields;
};

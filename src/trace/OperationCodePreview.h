#pragma once

#include "base/CompactText.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// What a file-writing tool call did or is about to do: the whole written text,
// or the old and new text of one edit, with added and removed line counts.
// Stored in operation records and interrupted drafts; no preview is ever made
// of a credential path.
struct CodeLineComparison;

struct OperationCodePreview {
    enum class Kind { write, edit };

    static constexpr qsizetype kWriteCharacters = 36000;
    static constexpr qsizetype kEditCharacters = 24000;

    Kind kind = Kind::write;
    QString fileName;
    std::optional<QString> filePath;
    // The texts are kept compact: nothing shows them until a trace is opened.
    CompactText content;
    std::optional<CompactText> oldText;
    std::optional<CompactText> newText;
    qint64 addedLines = 0;
    qint64 removedLines = 0;
    std::optional<bool> isTruncated;
    std::optional<bool> isFileSnapshot;
    std::optional<bool> baselineUnavailable;
    std::optional<bool> createdNewFile;

    QJsonObject toJson() const;
    // Throws JsonDecodeError when a required key is missing or mistyped.
    static OperationCodePreview fromJson(const QJsonValue& value);

    static QString kindRawValue(Kind kind);

    // The preview of a tool call's arguments, none for tools that write no
    // file, for missing arguments and for credential paths.
    static std::optional<OperationCodePreview> fromToolCall(const QString& name,
                                                            const std::optional<QJsonObject>& arguments);
    // An edit preview, each side cut to 24,000 characters and compared non-exactly.
    static OperationCodePreview makeEdit(const QString& fileName, const std::optional<QString>& filePath,
                                         const QString& oldText, const QString& newText);
    // A write preview of content cut to 36,000 characters.
    static OperationCodePreview makeWrite(const QString& fileName, const std::optional<QString>& filePath,
                                          const QString& content);
    // A whole-file preview compared against the earlier file's line digests only.
    static OperationCodePreview unavailableBaseline(const QUrl& url, const QList<QByteArray>& originalLines,
                                                    const QString& content);

    // Lines: CR LF read as LF, split at LF, one trailing empty piece dropped.
    static QStringList splitLines(QStringView text);
    // The same lines as views into text, copying nothing.
    static QList<QStringView> lineViews(QStringView text);
    // Which lines of oldText were removed and which of newText added, split as
    // splitLines splits them, compared on views without copying a line.
    static CodeLineComparison compareLines(QStringView oldText, QStringView newText, bool exact);
    // How many lines splitLines gives, counted without making them.
    static qsizetype lineCount(QStringView text);
    // SHA-256 of each line's UTF-8 bytes.
    static QList<QByteArray> lineDigests(QStringView text);
    // The credential-path test every preview and draft is gated on.
    static bool isSensitivePath(const QString& path);

    // The code card's label of the file's extension, else the extension in
    // upper case, else "代码".
    QString languageLabel() const;

    bool operator==(const OperationCodePreview&) const = default;
};

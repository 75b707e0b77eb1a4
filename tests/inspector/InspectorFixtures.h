/*
 * Builds the inputs of the inspector tests in layers: a preview describes a write or an edit, and
 * operationOf or appliedItem wraps it as a recorded step or a finished inspector row. Defaults
 * describe an applied whole-file change, so a test spells out just what differs. Tree adds real
 * files, folders and links under a temporary root.
 */
#pragma once

#include "trace/ChatOperation.h"
#include "trace/InspectorFileItem.h"
#include "trace/OperationCodePreview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>
#include <optional>

namespace inspectortest {

using State = ChatOperation::State;

// The name is what follows the last slash, or the whole path when it has none. Passing nullopt as
// snapshot leaves the flag unset, which the tests use for a change that is a mere snippet or
// proposal.
inline OperationCodePreview writePreview(const QString& path, const QString& content,
                                         std::optional<bool> snapshot = true)
{
    OperationCodePreview preview;
    preview.kind = OperationCodePreview::Kind::write;
    preview.fileName = path.section(u'/', -1);
    preview.filePath = path;
    preview.content = content;
    preview.isFileSnapshot = snapshot;
    return preview;
}

// Starts from a write and switches its kind. oldText is set even when empty, which differs from
// having none; a test wanting the latter resets it.
inline OperationCodePreview editPreview(const QString& path, const QString& oldText, const QString& content,
                                        std::optional<bool> snapshot = true)
{
    OperationCodePreview preview = writePreview(path, content, snapshot);
    preview.kind = OperationCodePreview::Kind::edit;
    preview.oldText = oldText;
    return preview;
}

// Draws a fresh id on each call, so two operations made from one preview are still distinct steps.
// A nullopt state stands for a step still running.
inline ChatOperation operationOf(const OperationCodePreview& preview, std::optional<State> state = State::applied)
{
    ChatOperation operation;
    operation.id = QUuid::createUuid();
    operation.codePreview = preview;
    operation.state = state;
    return operation;
}

// Without a directory a relative path stays unresolved and the item gets no url.
inline InspectorFileItem appliedItem(const OperationCodePreview& preview,
                                     const std::optional<QUrl>& directory = std::nullopt)
{
    return InspectorFileItem::make(preview, directory, State::applied, false);
}

// A temporary folder with its path resolved, and small helpers to lay out a tree.
class Tree {
public:
    // Resolves links in the temporary folder's own path, so paths built from m_root can be
    // compared with resolved ones.
    Tree() : m_root(QFileInfo(m_dir.path()).canonicalFilePath()) {}
    QString path(const QString& relative = QString()) const
    {
        return relative.isEmpty() ? m_root : m_root + u'/' + relative;
    }
    QUrl url(const QString& relative = QString()) const { return QUrl::fromLocalFile(path(relative)); }
    // Creates the parent folders first, since opening a file does not, and replaces earlier
    // content. The absolute path comes back for use in a preview.
    QString write(const QString& relative, const QByteArray& bytes) const
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(bytes);
        return file;
    }
    QString folder(const QString& relative) const
    {
        QDir().mkpath(path(relative));
        return path(relative);
    }
    // The target is used as given and need not lie in this tree, which lets a test link from one
    // Tree into another.
    QString link(const QString& relative, const QString& target) const
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile::link(target, path(relative));
        return path(relative);
    }

private:
    // Must stay declared before m_root, which is initialised from it. Its destructor removes the
    // folder, so paths handed out are good only while the Tree lives.
    QTemporaryDir m_dir;
    QString m_root;
};

}  // namespace inspectortest

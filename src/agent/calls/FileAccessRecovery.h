#pragma once

#include <QJsonObject>
#include <QSet>
#include <QString>

// A tool call refused access to a file or folder by the system (EACCES or
// EPERM) stops the turn once for an approval card per call key; the refusal
// then goes to the model, which may make the same call again. A second
// refusal of the same key ends the turn.
class FileAccessRecovery {
public:
    static inline const QString action = QStringLiteral("调整文件访问权限后继续？");
    static inline const QString icon = QStringLiteral("folder.badge.questionmark");
    static QString target(const QString& description);
    static QString stillDenied(const QString& description);

    // The tool name and the texts of "path", "base", "destination",
    // "destination_base" and "filename" (empty when missing or not text),
    // joined with NUL.
    static QString key(const QString& name, const QJsonObject& arguments);

    enum class Step { askUser, endTurn };
    // A refusal of key: marks it pending and asked; askUser the first time
    // since the last reset, endTurn when it was asked before.
    Step refused(const QString& key);
    // A call with key returned.
    void succeeded(const QString& key) { m_pending.remove(key); }
    // At a steering intake.
    void reset();

    bool hasPending() const { return !m_pending.isEmpty(); }
    const QSet<QString>& pending() const { return m_pending; }

private:
    QSet<QString> m_pending;
    QSet<QString> m_asked;
};

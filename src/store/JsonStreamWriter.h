#pragma once

#include "base/CompactText.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <vector>

// Writes compact JSON straight into bytes, in exactly the form QJsonDocument
// gives (same string escapes, same number forms). The caller writes object
// keys in sorted order, as QJsonObject keeps them. Used for the history file,
// where building the whole QJsonObject tree first would cost most of a save.
class JsonStreamWriter {
public:
    explicit JsonStreamWriter(qsizetype reserve = 0) { m_out.reserve(reserve); }
    // Writes into buffer, its capacity kept.
    explicit JsonStreamWriter(QByteArray buffer) : m_out(std::move(buffer)) { m_out.resize(0); }

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(const char* ascii);

    void value(const QString& text);
    void value(const CompactText& text);
    void value(bool flag);
    void value(qint64 number);
    void value(double number);
    void value(const QUuid& id);      // upper-case UUID string
    void value(const QJsonObject& object);  // as QJsonDocument writes it
    // JSON written before: one element, or several joined by commas, of the
    // open array; nothing when empty.
    void raw(QByteArrayView elements);

    // Raw elements of the open array are written elsewhere next: the comma
    // before them, when one is due.
    void beginRaw() { separate(); }
    // Drops the bytes written so far (after they went elsewhere), keeping
    // the capacity and the open containers.
    void clearBytes() { m_out.resize(0); }

    const QByteArray& bytes() const { return m_out; }
    QByteArray take() { return std::move(m_out); }

private:
    void separate();
    void string(const QString& text);
    void utf8String(QByteArrayView utf8);

    QByteArray m_out;
    std::vector<bool> m_first;  // per open container: nothing written yet
    bool m_afterKey = false;
};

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
    explicit JsonStreamWriter(qsizetype reserve = 0);
    // Writes into buffer, its capacity kept.
    explicit JsonStreamWriter(QByteArray buffer);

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
    void clearBytes() { m_size = 0; }

    QByteArrayView bytes() const { return {m_data, m_size}; }
    // The bytes written, in the buffer they were written to.
    QByteArray take();

private:
    void separate();
    void integer(qint64 number);
    void string(const QString& text);
    void utf8String(QByteArrayView utf8);

    // Room for n more bytes at the end; the pointer to it.
    char* room(qsizetype n)
    {
        if (m_out.size() - m_size < n)
            grow(n);
        return m_data + m_size;
    }
    void grow(qsizetype n);
    void put(char c) { *room(1) = c; ++m_size; }
    void put(QByteArrayView bytes);

    // Written bytes are the first m_size of m_out, whose size is its capacity.
    QByteArray m_out;
    char* m_data = nullptr;
    qsizetype m_size = 0;
    QByteArray m_scratch;  // a packed text, unpacked
    std::vector<bool> m_first;  // per open container: nothing written yet
    bool m_afterKey = false;
};

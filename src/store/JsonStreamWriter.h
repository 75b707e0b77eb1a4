#pragma once

#include "base/CompactText.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <charconv>
#include <cstring>

// Writes compact JSON straight into bytes, in exactly the form QJsonDocument
// gives (same string escapes, same number forms). The caller writes object
// keys in sorted order, as QJsonObject keeps them. Used for the history file,
// where building the whole QJsonObject tree first would cost most of a save.
class JsonStreamWriter {
public:
    // An object key: ASCII that needs no escape, its length known where it
    // is written.
    struct Key {
        template <size_t N>
        consteval Key(const char (&ascii)[N]) : text(ascii), size(qsizetype(N) - 1)  // NOLINT: a literal is a key
        {
        }
        const char* text;
        qsizetype size;
    };

    explicit JsonStreamWriter(qsizetype reserve = 0);
    // Writes into buffer, its capacity kept.
    explicit JsonStreamWriter(QByteArray buffer);

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    void key(Key name)
    {
        char* out = room(name.size + 4);
        if (m_comma)
            *out++ = ',';
        *out++ = '"';
        std::memcpy(out, name.text, size_t(name.size));
        out += name.size;
        *out++ = '"';
        *out++ = ':';
        m_size = out - m_data;
        m_comma = false;
    }

    void value(const QString& text);
    void value(const CompactText& text);
    void value(bool flag)
    {
        separate();
        if (flag)
            put("true", 4);
        else
            put("false", 5);
        m_comma = true;
    }
    void value(qint64 number)
    {
        separate();
        integer(number);
        m_comma = true;
    }
    void value(double number);
    void value(const QUuid& id);      // upper-case UUID string
    void value(const QJsonObject& object);  // as QJsonDocument writes it
    // JSON written before: one element, or several joined by commas, of the
    // open array; nothing when empty.
    void raw(QByteArrayView elements);

    // Raw elements of the open array are written elsewhere next: the comma
    // before them, when one is due.
    void beginRaw()
    {
        separate();
        m_comma = true;
    }
    // Drops the bytes written so far (after they went elsewhere), keeping
    // the capacity and the open containers.
    void clearBytes() { m_size = 0; }

    QByteArrayView bytes() const { return {m_data, m_size}; }
    // The bytes written, in the buffer they were written to.
    QByteArray take();

private:
    // The comma before an element, when one is due.
    void separate()
    {
        if (m_comma)
            put(',');
    }
    void open(char bracket)
    {
        char* out = room(2);
        if (m_comma)
            *out++ = ',';
        *out++ = bracket;
        m_size = out - m_data;
        m_comma = false;
    }
    void close(char bracket)
    {
        put(bracket);
        m_comma = true;
    }
    void integer(qint64 number)
    {
        char* out = room(24);
        m_size = std::to_chars(out, out + 24, number).ptr - m_data;
    }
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
    void put(char c)
    {
        *room(1) = c;
        ++m_size;
    }
    void put(const char* bytes, qsizetype n)
    {
        std::memcpy(room(n), bytes, size_t(n));
        m_size += n;
    }
    void put(QByteArrayView bytes) { put(bytes.data(), bytes.size()); }

    // Written bytes are the first m_size of m_out, whose size is its capacity.
    QByteArray m_out;
    char* m_data = nullptr;
    qsizetype m_size = 0;
    QByteArray m_scratch;  // a packed text, unpacked
    // An element was written last, in the open container: the next needs a
    // comma. Not after an opening bracket or a key.
    bool m_comma = false;
};

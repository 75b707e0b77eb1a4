#pragma once

#include "base/CompactText.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <string>
#include <string_view>

// A strict forward reader over JSON bytes that decodes values exactly as
// QJsonDocument does. It takes only the standard grammar (plus nothing Qt
// would read differently); at anything else it stops and ok() turns false.
// A stop is no verdict on the bytes: the caller hands that piece to Qt's
// parser, which decides. Nesting deeper than maxDepth stops it too, well
// inside Qt's own limit, so what it reads Qt reads the same in the whole file.
class JsonCursor {
public:
    static constexpr int maxDepth = 1000;

    // depth: how many containers enclose [begin, end) in the whole document.
    JsonCursor(const char* begin, const char* end, int depth = 0) : m_at(begin), m_end(end), m_depth(depth) {}

    bool ok() const { return m_ok; }
    const char* at() const { return m_at; }
    const char* end() const { return m_end; }
    int depth() const { return m_depth; }
    // Gives up on this piece; always returns false.
    bool stop()
    {
        m_ok = false;
        return false;
    }

    void skipSpace();
    // Moves to p, which must lie between the cursor and the end.
    void jumpTo(const char* p) { m_at = p; }
    // Moves the end on, over bytes that arrived since.
    void extendTo(const char* end) { m_end = end; }
    // True when only white space is left.
    bool atEnd();
    // The first character of the next value (after white space), or 0.
    char peek();

    // Objects: beginObject(), then member() for each key until it returns
    // false (at '}' or on a stop; check ok()). The key stays valid until the
    // next call.
    bool beginObject();
    bool member(bool& first, std::string_view& key);
    // The last key as it stands in the bytes, quotes included.
    std::string_view rawKey() const { return m_rawKey; }
    // Arrays: beginArray(), then element() until false; the cursor then
    // stands at the element's value.
    bool beginArray();
    bool element(bool& first);

    bool readString(QString& out);
    // A string as a compact text, without a QString of it in between.
    bool readText(CompactText& out);
    // A string of plain ASCII without escapes, as its bytes; stops otherwise.
    bool readAsciiString(std::string_view& out);
    bool readNumber(double& out);
    bool readBool(bool& out);
    // True and consumed when the next value is null.
    bool takeNull();
    // Checks one value of any kind and moves past it.
    bool skipValue();
    // Checks one object or array and gives it as Qt's tree.
    bool readObject(QJsonObject& out);
    bool readArray(QJsonArray& out);

private:
    bool scanString(QString* out);
    bool scanNumber(double& out);
    bool literal(std::string_view word);

    const char* m_at;
    const char* m_end;
    int m_depth;
    bool m_ok = true;
    std::string m_key;  // a key that needed decoding
    std::string_view m_rawKey;
};

namespace jsonscan {

// The end of the value that starts at p, found by matching brackets and
// quotes only (nothing is checked); maxDepth gets the deepest nesting seen
// relative to p. Returns nullptr when the bytes end first.
const char* valueEnd(const char* p, const char* end, int& maxDepth);

}  // namespace jsonscan

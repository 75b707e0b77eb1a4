// The history reader against Qt's reader: the fast path and the cursor under
// it give the same values as Qt's tree, or both refuse.
#include "FuzzInput.h"

#include "base/Json.h"
#include "store/HistoryDocument.h"
#include "store/HistoryJsonReader.h"
#include "store/JsonCursor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

namespace {

// A value read with the cursor's own primitives; false at a stop.
bool walk(JsonCursor& cursor, QJsonValue& out)
{
    // The next character picks the reader, and containers recurse. Both container loops end at the
    // closing bracket as well as at an error, so ok() has to tell the two apart afterwards.
    switch (cursor.peek()) {
    case '{': {
        if (!cursor.beginObject())
            return false;
        QJsonObject object;
        bool first = true;
        std::string_view key;
        while (cursor.member(first, key)) {
            // Copied before the recursion moves the cursor on, since key is only a view.
            const QString name = QString::fromUtf8(key.data(), qsizetype(key.size()));
            QJsonValue value;
            if (!walk(cursor, value))
                return false;
            // A repeated key replaces the earlier value, and the comparison with Qt's tree holds
            // the cursor to the same outcome.
            object.insert(name, value);
        }
        out = object;
        return cursor.ok();
    }
    case '[': {
        if (!cursor.beginArray())
            return false;
        QJsonArray array;
        bool first = true;
        while (cursor.element(first)) {
            QJsonValue value;
            if (!walk(cursor, value))
                return false;
            array.append(value);
        }
        out = array;
        return cursor.ok();
    }
    case '"': {
        QString text;
        if (!cursor.readString(text))
            return false;
        out = text;
        return true;
    }
    case 't':
    case 'f': {
        bool flag = false;
        if (!cursor.readBool(flag))
            return false;
        out = flag;
        return true;
    }
    case 'n':
        out = QJsonValue::Null;
        return cursor.takeNull();
    default: {
        double number = 0;
        if (!cursor.readNumber(number))
            return false;
        out = number;
        return true;
    }
    }
}

// Runs the cursor in three ways, each from the start of the bytes. The checks go one way: what the
// cursor takes, Qt must take too, while a text that only Qt takes is no finding here.
void checkCursor(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument tree = QJsonDocument::fromJson(bytes, &error);
    const bool qtTakes = error.error == QJsonParseError::NoError;
    // After a failed parse this is an empty array, which is why qtTakes is checked before any
    // comparison with it.
    const QJsonValue treeValue = tree.isObject() ? QJsonValue(tree.object()) : QJsonValue(tree.array());

    JsonCursor walking(bytes.constData(), bytes.constData() + bytes.size());
    QJsonValue walked;
    // Qt's reader takes only an object or an array at the top; the cursor
    // reads any value there, and the history reader asks for an object.
    if (walk(walking, walked) && walking.atEnd() && (walked.isObject() || walked.isArray())) {
        FUZZ_CHECK(qtTakes);
        FUZZ_CHECK(walked == treeValue);
    }

    JsonCursor skipping(bytes.constData(), bytes.constData() + bytes.size());
    // Skipping yields no value to ask for its type, so the first character after white space shows
    // whether the top is a container.
    if (skipping.skipValue() && skipping.atEnd() && (bytes.trimmed().startsWith('{') || bytes.trimmed().startsWith('[')))
        FUZZ_CHECK(qtTakes);

    JsonCursor reading(bytes.constData(), bytes.constData() + bytes.size());
    QJsonObject object;
    if (reading.readObject(object) && reading.atEnd()) {
        FUZZ_CHECK(qtTakes);
        FUZZ_CHECK(QJsonValue(object) == treeValue);
    }
}

struct Outcome {
    std::optional<History> history;
    QString error;
};

// Only a JsonDecodeError counts as a refusal; another exception passes through and ends the run as
// a finding.
template <typename Read>
Outcome outcomeOf(Read read)
{
    try {
        return {read(), QString()};
    } catch (const JsonDecodeError& error) {
        return {std::nullopt, error.message()};
    }
}

// Both decoders must agree on taking or refusing the bytes, and on the error text as well. The
// first check also makes it valid to dereference fast.history when only tree.history is tested.
void checkHistory(const QByteArray& bytes, int threads)
{
    const Outcome tree = outcomeOf([&] { return historyjsonreader::decodeTree(bytes); });
    const Outcome fast = outcomeOf([&] { return historyjsonreader::decode(bytes, threads); });
    FUZZ_CHECK(tree.history.has_value() == fast.history.has_value());
    FUZZ_CHECK(tree.error == fast.error);
    if (tree.history) {
        FUZZ_CHECK(*tree.history == *fast.history);
        FUZZ_CHECK(historydocument::encode(*tree.history) == historydocument::encode(*fast.history));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    // The lowest bit of the first byte picks the thread count and the rest is the document: 1{}
    // decodes {} with two threads, as the character 1 is 0x31. An empty input gives mode 0 and
    // empty bytes, so one thread.
    const std::uint8_t mode = input.byte();
    const QByteArray bytes = input.rest();
    checkCursor(bytes);
    checkHistory(bytes, (mode & 1) ? 2 : 1);
    return 0;
}

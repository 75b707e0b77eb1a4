#include "store/HistoryJsonReader.h"

#include "base/Json.h"
#include "store/HistoryRecordReader.h"
#include "store/JsonCursor.h"
#include "store/ParallelIndexes.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QThread>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

namespace historyjsonreader {

History decodeTree(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonDecodeError(QStringLiteral("invalid JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
    if (!document.isObject())
        throw JsonDecodeError(QStringLiteral("expected an object at the top"));
    return History::fromJson(document.object());
}

namespace {

// The root's lists that are read element by element, in the order
// History::fromJson reads them.
enum List { conversations, runs, files, listCount };
constexpr std::array<std::string_view, listCount> listKeys{"conversations", "runs", "files"};

struct Piece {
    const char* begin;
    const char* end;
};

struct Root {
    // The elements of each list that is an array; absent otherwise (the
    // skeleton then carries the value, and History::fromJson judges it).
    std::array<std::optional<std::vector<Piece>>, listCount> lists;
    // The root with every split list as [].
    QByteArray skeleton;
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

const char* skipSpace(const char* p, const char* end)
{
    while (p < end && isSpace(*p))
        ++p;
    return p;
}

// The elements of the array at p; nullptr when its layout is off.
const char* splitArray(const char* p, const char* end, std::vector<Piece>& pieces)
{
    p = skipSpace(p + 1, end);
    if (p < end && *p == ']')
        return p + 1;
    while (p < end) {
        int depth = 0;
        const char* valueEnd = jsonscan::valueEnd(p, end, depth);
        // Two levels enclose an element: the root and the list.
        if (!valueEnd || valueEnd == p || depth + 2 > JsonCursor::maxDepth)
            return nullptr;
        pieces.push_back({p, valueEnd});
        p = skipSpace(valueEnd, end);
        if (p < end && *p == ']')
            return p + 1;
        if (p == end || *p != ',')
            return nullptr;
        p = skipSpace(p + 1, end);
    }
    return nullptr;
}

// False when the root is anything but an object of distinct keys whose
// members can be told apart; the whole then goes to decodeTree.
bool splitRoot(const QByteArray& bytes, Root& root)
{
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    if (bytes.startsWith("\xef\xbb\xbf"))
        begin += 3;
    JsonCursor cursor(begin, end);
    if (!cursor.beginObject())
        return false;
    root.skeleton.reserve(4096);
    root.skeleton.append('{');
    std::set<std::string> seen;
    bool first = true;
    std::string_view key;
    while (cursor.member(first, key)) {
        if (!seen.insert(std::string(key)).second)
            return false;
        const std::string_view rawKey = cursor.rawKey();
        const char* value = skipSpace(cursor.at(), end);
        const auto list = std::find(listKeys.begin(), listKeys.end(), key);
        const char* valueEnd = nullptr;
        if (list != listKeys.end() && value < end && *value == '[') {
            std::vector<Piece> pieces;
            valueEnd = splitArray(value, end, pieces);
            root.lists[size_t(list - listKeys.begin())] = std::move(pieces);
            root.skeleton.append(rawKey.data(), qsizetype(rawKey.size())).append(":[],");
        } else {
            int depth = 0;
            valueEnd = jsonscan::valueEnd(value, end, depth);
            if (valueEnd && valueEnd != value && depth + 1 <= JsonCursor::maxDepth) {
                root.skeleton.append(rawKey.data(), qsizetype(rawKey.size())).append(':');
                root.skeleton.append(value, valueEnd - value).append(',');
            } else {
                valueEnd = nullptr;
            }
        }
        if (!valueEnd)
            return false;
        cursor.jumpTo(valueEnd);
    }
    if (!cursor.ok() || !cursor.atEnd())
        return false;
    if (root.skeleton.endsWith(','))
        root.skeleton.chop(1);
    root.skeleton.append('}');
    return true;
}

enum class Outcome : char { direct, tree, decodeError, syntaxError };

struct Slot {
    Outcome outcome = Outcome::syntaxError;
    std::optional<JsonDecodeError> error;
};

// One element: straight from the bytes, else through Qt's tree of the element
// alone, which gives fromJson's exact result or error.
template <typename T, typename Direct>
void decodeElement(const Piece& piece, T& out, Slot& slot, Direct direct)
{
    {
        JsonCursor cursor(piece.begin, piece.end, 2);
        if (direct(cursor, out) && cursor.atEnd()) {
            slot.outcome = Outcome::direct;
            return;
        }
        out = T();
    }
    QByteArray wrapped;
    wrapped.reserve(piece.end - piece.begin + 2);
    wrapped.append('[').append(piece.begin, piece.end - piece.begin).append(']');
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1) {
        slot.outcome = Outcome::syntaxError;
        return;
    }
    try {
        out = T::fromJson(json::requireObjectValue(document.array().at(0)));
        slot.outcome = Outcome::tree;
    } catch (const JsonDecodeError& failure) {
        slot.error = failure;
        slot.outcome = Outcome::decodeError;
    }
}

}  // namespace

History decode(const QByteArray& bytes, int threads, ReadReport* report)
{
    ReadReport ignored;
    ReadReport& counts = report ? *report : ignored;
    counts = ReadReport{};

    Root root;
    if (!splitRoot(bytes, root)) {
        counts.wholeTree = true;
        return decodeTree(bytes);
    }

    const std::vector<Piece> none;
    const auto& conversationPieces = root.lists[conversations] ? *root.lists[conversations] : none;
    const auto& runPieces = root.lists[runs] ? *root.lists[runs] : none;
    const auto& filePieces = root.lists[files] ? *root.lists[files] : none;
    std::vector<Conversation> conversationValues(conversationPieces.size());
    std::vector<Run> runValues(runPieces.size());
    std::vector<OutputFile> fileValues(filePieces.size());
    std::array<std::vector<Slot>, listCount> outcomes{std::vector<Slot>(conversationPieces.size()),
                                                   std::vector<Slot>(runPieces.size()),
                                                   std::vector<Slot>(filePieces.size())};

    // Largest first, so that one long conversation does not finish last.
    struct Unit {
        List list;
        size_t index;
        qsizetype size;
    };
    std::vector<Unit> units;
    units.reserve(conversationPieces.size() + runPieces.size() + filePieces.size());
    const std::array<const std::vector<Piece>*, listCount> pieces{&conversationPieces, &runPieces, &filePieces};
    for (int list = 0; list < listCount; ++list) {
        for (size_t i = 0; i < pieces[list]->size(); ++i) {
            const Piece& piece = pieces[list]->at(i);
            units.push_back({List(list), i, piece.end - piece.begin});
        }
    }
    std::sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) { return a.size > b.size; });

    auto decodeUnit = [&](const Unit& unit, const Piece& piece, Slot& slot) {
        switch (unit.list) {
        case conversations:
            decodeElement(piece, conversationValues[unit.index], slot, historyrecordreader::readConversation);
            break;
        case runs:
            decodeElement(piece, runValues[unit.index], slot, historyrecordreader::readRun);
            break;
        default:
            decodeElement(piece, fileValues[unit.index], slot, historyrecordreader::readOutputFile);
            break;
        }
    };
    if (threads <= 0)
        threads = QThread::idealThreadCount();
    parallelindexes::forEach(units.size(), threads, [&](size_t at) {
        const Unit& unit = units[at];
        const Piece& piece = pieces[unit.list]->at(unit.index);
        Slot& slot = outcomes[unit.list][unit.index];
        // Anything thrown here (out of memory) sends the whole document to
        // decodeTree on the calling thread, which throws it again there.
        try {
            decodeUnit(unit, piece, slot);
        } catch (...) {
            slot.outcome = Outcome::syntaxError;
        }
    });

    for (const auto& listSlots : outcomes) {
        for (const Slot& slot : listSlots) {
            if (slot.outcome == Outcome::direct)
                ++counts.directRecords;
            else
                ++counts.treeRecords;
        }
    }

    // A syntax error anywhere comes before any decode error: decodeTree
    // gives its message and offset.
    QJsonParseError skeletonError{};
    const QJsonDocument skeleton = QJsonDocument::fromJson(root.skeleton, &skeletonError);
    const bool syntaxError = std::any_of(outcomes.begin(), outcomes.end(), [](const std::vector<Slot>& listSlots) {
        return std::any_of(listSlots.begin(), listSlots.end(),
                           [](const Slot& slot) { return slot.outcome == Outcome::syntaxError; });
    });
    if (syntaxError || skeletonError.error != QJsonParseError::NoError || !skeleton.isObject()) {
        counts.wholeTree = true;
        return decodeTree(bytes);
    }

    // Then the lists in History::fromJson's order, the first failing element
    // of each; a list that is no array fails in the skeleton below.
    for (int list = 0; list < listCount; ++list) {
        if (!root.lists[list])
            break;
        for (size_t i = 0; i < outcomes[list].size(); ++i) {
            if (outcomes[list][i].outcome == Outcome::decodeError) {
                throw outcomes[list][i]
                    .error->within(QStringLiteral("[%1]").arg(i))
                    .within(QString::fromLatin1(listKeys[list].data(), qsizetype(listKeys[list].size())));
            }
        }
    }

    History history = History::fromJson(skeleton.object());
    auto gather = [](auto& values) {
        using Record = typename std::decay_t<decltype(values)>::value_type;
        QList<Record> out;
        out.reserve(qsizetype(values.size()));
        for (auto& value : values)
            out.append(std::move(value));
        return out;
    };
    history.conversations = gather(conversationValues);
    history.runs = gather(runValues);
    history.files = gather(fileValues);
    return history;
}

}  // namespace historyjsonreader

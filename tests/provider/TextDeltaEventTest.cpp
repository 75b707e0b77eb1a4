/*
 * Checks that a shortcut reader for streamed chat chunks agrees with the full JSON parser. Each
 * row's payload follows a fixed opening event into one stream as it stands, and into a second
 * stream in a form the shortcut declines. Both results are flattened into one string of errors,
 * text, finish reason and final message, and the strings must match. A flag in the row also pins
 * whether the shortcut takes the payload, so a shift between the two paths shows even when their
 * results agree.
 */
#include "base/Errors.h"
#include "provider/ChatCompletionStream.h"
#include "provider/TextDeltaEvent.h"

#include <QJsonDocument>
#include <QJsonObject>
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// name becomes the last part of the test's name, so googletest needs it unique in the table and
// made of letters, digits and underscores.
struct EventRow {
    const char* name;
    QString payload;
    bool quick;  // read without a JSON document
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EventRow. Printing the payload puts the failing input in the report.
void PrintTo(const EventRow& row, std::ostream* out)
{
    *out << row.name << ": " << row.payload.toStdString();
}

// The payload with a field the quick read does not know, which sends it to
// the JSON parser unchanged in meaning; one the parser refuses stays as it is.
QString fullParserForm(const QString& payload)
{
    // A lone surrogate has no UTF-8 form, so toUtf8 substitutes it before the parser sees the
    // text.
    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8());
    // Truncated, Empty and the array in NotAnObject leave here. Both streams then read the same
    // payload text.
    if (!document.isObject())
        return payload;
    // The object holds one value for each key and writes its keys in sorted order. The returned
    // text can therefore differ from the payload in more than the added field: spacing, key order,
    // escapes and repeated keys are not kept.
    QJsonObject object = document.object();
    object.insert(QStringLiteral("unread_field"), true);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// What a stream makes of an opening event and then the payload: the error
// each step raised, the text, the finish reason and the final message.
QString outcome(const QString& opening, const QString& payload)
{
    // A new stream for each call, so one reading can't carry state into the other.
    ChatCompletionStream stream({});
    QString out;
    for (const QString& event : {opening, payload}) {
        // The try sits inside the loop, so a refused event doesn't end the run. What the stream
        // holds after a refusal is compared as well. Only UserFacingError is turned into text;
        // another exception leaves the function and fails the test.
        try {
            stream.consume(event);
            out += QStringLiteral("consumed|");
        } catch (const UserFacingError& error) {
            out += QStringLiteral("refused: ") + error.message() + u'|';
        }
    }
    out += QStringLiteral("text: ") + stream.text() + u'|';
    // The placeholder keeps a missing finish reason apart from an empty one, which the
    // EmptyFinishReason row sends.
    out += QStringLiteral("finish: ") + stream.finishReason().value_or(QStringLiteral("(none)")) + u'|';
    // Building the message can be refused too. The refusal goes into the string, so both readings
    // must refuse with the same wording.
    try {
        out += QString::fromUtf8(QJsonDocument(stream.message()).toJson(QJsonDocument::Compact));
    } catch (const UserFacingError& error) {
        out += QStringLiteral("message refused: ") + error.message();
    }
    return out;
}

QString withRaw(const char16_t* before, QStringView raw, const char16_t* after)
{
    return QString::fromUtf16(before) + raw.toString() + QString::fromUtf16(after);
}

class QuickTextDelta : public ::testing::TestWithParam<EventRow> {};

// Each payload leaves the stream as the JSON parser's reading leaves it,
// whether the quick read took it or not.
TEST_P(QuickTextDelta, ReadsAsTheJsonParserDoes)
{
    const EventRow& row = GetParam();
    // EXPECT rather than ASSERT, so a row on the wrong path still gets its results compared.
    EXPECT_EQ(TextDeltaEvent::read(row.payload).has_value(), row.quick);
    const QString reference = fullParserForm(row.payload);
    // Guards the comparison itself: if the quick read came to know unread_field, it would read the
    // reference too, and the test would compare that path with itself.
    ASSERT_FALSE(TextDeltaEvent::read(reference).has_value());
    // The opening event sets a model and a tier that the payload may keep.
    const QString opening = QStringLiteral(
        R"({"model":"first","service_tier":"default","choices":[{"index":0,"delta":{"content":"<"}}]})");
    // The opening is converted on the right-hand side as well, which keeps the quick read out of
    // the whole reference stream.
    EXPECT_EQ(outcome(opening, row.payload), outcome(fullParserForm(opening), reference));
}

const QChar loneHigh(char16_t(0xD83D));
// The two halves of one character: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. EscapedSurrogatePair
// spells the same pair as escapes.
const QChar pair[] = {QChar(char16_t(0xD83D)), QChar(char16_t(0xDE00))};

INSTANTIATE_TEST_SUITE_P(
    Rows, QuickTextDelta,
    ::testing::Values(
        EventRow{"UsualChunk",
                 QStringLiteral(R"({"id":"c-1","object":"chat.completion.chunk","created":1700000000,"model":"m",)"
                                R"("system_fingerprint":null,"choices":[{"index":0,"delta":{"content":"hi"},)"
                                R"("logprobs":null,"finish_reason":null}],"usage":null})"),
                 true},
        EventRow{"RoleAndNullContent", QStringLiteral(R"({"choices":[{"index":0,"delta":{"role":"assistant","content":null}}]})"), true},
        EventRow{"EmptyDeltaThatStops", QStringLiteral(R"({"choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})"), true},
        EventRow{"NoIndex", QStringLiteral(R"({"choices":[{"delta":{"content":"x"}}]})"), true},
        EventRow{"NoDeltaCutAtLength", QStringLiteral(R"({"choices":[{"index":0,"finish_reason":"length"}]})"), true},
        EventRow{"EmptyChoice", QStringLiteral(R"({"choices":[{}]})"), true},
        EventRow{"EmptyFinishReason", QStringLiteral(R"({"choices":[{"index":0,"delta":{"content":"x"},"finish_reason":""}]})"), true},
        EventRow{"Escapes", QStringLiteral(R"({"choices":[{"index":0,"delta":{"content":"a\"b\\c\/d\b\f\n\r\t\u00e9\u4E2D"}}]})"), true},
        EventRow{"EscapedNul", QStringLiteral(R"({"choices":[{"index":0,"delta":{"content":"a\u0000b"}}]})"), true},
        EventRow{"EscapedSurrogatePair", QStringLiteral(R"({"choices":[{"index":0,"delta":{"content":"\ud83d\uDE00!"}}]})"), true},
        EventRow{"RawCjkAndEmoji", withRaw(u"{\"choices\":[{\"index\":0,\"delta\":{\"content\":\"中文", QStringView(pair, 2), u"\"}}]}"), true},
        EventRow{"SpacesEverywhere",
                 QStringLiteral(" {\n \"choices\" :\t[ { \"index\" : 0 , \"delta\" : { \"content\" : \" x \" } } ] }\r\n"), true},
        EventRow{"EmptyModelAndATier", QStringLiteral(R"({"model":"","service_tier":"priority","choices":[{"delta":{"content":"x"}}]})"), true},
        EventRow{"NullModelAndTier", QStringLiteral(R"({"model":null,"service_tier":null,"choices":[{"delta":{"content":"x"}}]})"), true},
        EventRow{"NegativeCreated", QStringLiteral(R"({"created":-5,"choices":[{"delta":{"content":"x"}}]})"), true},
        EventRow{"ReasoningBesideText", QStringLiteral(R"({"choices":[{"index":0,"delta":{"content":"x","reasoning_content":"r"}}]})"), false},
        EventRow{"ToolCalls",
                 QStringLiteral(R"({"choices":[{"index":0,"delta":{"tool_calls":[{"index":0,"id":"t","function":{"name":"f","arguments":"{}"}}]}}]})"),
                 false},
        EventRow{"UnknownTopField", QStringLiteral(R"({"provider":"p","choices":[{"delta":{"content":"x"}}]})"), false},
        EventRow{"UnknownDeltaField", QStringLiteral(R"({"choices":[{"delta":{"content":"x","refusal":null}}]})"), false},
        EventRow{"UnknownChoiceField", QStringLiteral(R"({"choices":[{"delta":{"content":"x"},"native_finish_reason":null}]})"), false},
        EventRow{"DuplicateContent", QStringLiteral(R"({"choices":[{"delta":{"content":"a","content":"b"}}]})"), false},
        EventRow{"DuplicateChoices", QStringLiteral(R"({"choices":[{"delta":{"content":"a"}}],"choices":[{"delta":{"content":"b"}}]})"), false},
        EventRow{"DuplicateModel", QStringLiteral(R"({"model":"a","model":"b","choices":[{"delta":{"content":"x"}}]})"), false},
        EventRow{"TwoChoices", QStringLiteral(R"({"choices":[{"index":1,"delta":{"content":"a"}},{"index":0,"delta":{"content":"b"}}]})"), false},
        EventRow{"NoChoices", QStringLiteral(R"({"model":"m"})"), false},
        EventRow{"EmptyChoices", QStringLiteral(R"({"choices":[]})"), false},
        EventRow{"ChoicesNotAList", QStringLiteral(R"({"choices":{"delta":{"content":"x"}}})"), false},
        EventRow{"SecondChoiceAlone", QStringLiteral(R"({"choices":[{"index":1,"delta":{"content":"x"}}]})"), false},
        EventRow{"IndexAsFraction", QStringLiteral(R"({"choices":[{"index":0.0,"delta":{"content":"x"}}]})"), false},
        EventRow{"IndexAsText", QStringLiteral(R"({"choices":[{"index":"0","delta":{"content":"x"}}]})"), false},
        EventRow{"ContentNumber", QStringLiteral(R"({"choices":[{"delta":{"content":5}}]})"), false},
        EventRow{"FinishReasonNumber", QStringLiteral(R"({"choices":[{"delta":{},"finish_reason":1}]})"), false},
        EventRow{"LoneHighSurrogateEscape", QStringLiteral(R"({"choices":[{"delta":{"content":"a\ud83d"}}]})"), false},
        EventRow{"LoneLowSurrogateEscape", QStringLiteral(R"({"choices":[{"delta":{"content":"a\ude00b"}}]})"), false},
        EventRow{"HighSurrogateBeforeAnotherEscape", QStringLiteral(R"({"choices":[{"delta":{"content":"\ud83d\u0041"}}]})"), false},
        EventRow{"RawLoneSurrogate", withRaw(u"{\"choices\":[{\"delta\":{\"content\":\"a", QStringView(&loneHigh, 1), u"b\"}}]}"), false},
        EventRow{"EscapedKey", QStringLiteral(R"({"choices":[{"delta":{"con\u0074ent":"x"}}]})"), false},
        EventRow{"BadEscape", QStringLiteral(R"({"choices":[{"delta":{"content":"a\x"}}]})"), false},
        EventRow{"ShortUnicodeEscape", QStringLiteral(R"({"choices":[{"delta":{"content":"a\u12"}}]})"), false},
        EventRow{"RawLineFeedInText", QStringLiteral("{\"choices\":[{\"delta\":{\"content\":\"a\nb\"}}]}"), false},
        EventRow{"TrailingText", QStringLiteral(R"({"choices":[{"delta":{"content":"x"}}]} x)"), false},
        EventRow{"TwoObjects", QStringLiteral(R"({"choices":[{"delta":{"content":"x"}}]}{})"), false},
        EventRow{"Truncated", QStringLiteral(R"({"choices":[{"index":0,"delta":{"content":"hi)"), false},
        EventRow{"TrailingComma", QStringLiteral(R"({"choices":[{"delta":{"content":"x",}}]})"), false},
        EventRow{"NotAnObject", QStringLiteral(R"([{"choices":[]}])"), false},
        EventRow{"AnError", QStringLiteral(R"({"error":{"message":"boom"},"choices":[{"delta":{"content":"x"}}]})"), false},
        EventRow{"UsageObject", QStringLiteral(R"({"usage":{"total_tokens":3},"choices":[{"delta":{"content":"x"}}]})"), false},
        EventRow{"CreatedFraction", QStringLiteral(R"({"created":1.5,"choices":[{"delta":{"content":"x"}}]})"), false},
        EventRow{"HugeCreated", QStringLiteral(R"({"created":12345678901234567890,"choices":[{"delta":{"content":"x"}}]})"), false},
        EventRow{"LeadingZeroCreated", QStringLiteral(R"({"created":01,"choices":[{"delta":{"content":"x"}}]})"), false},
        EventRow{"MisspelledNull", QStringLiteral(R"({"choices":[{"delta":{"content":nul}}]})"), false},
        EventRow{"NullWithATail", QStringLiteral(R"({"choices":[{"delta":{"content":nullx}}]})"), false},
        EventRow{"Empty", QString(), false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

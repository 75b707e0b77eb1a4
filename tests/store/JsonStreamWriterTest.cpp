#include "base/Json.h"
#include "store/JsonStreamWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <cstring>

namespace {

QByteArray qtArray(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Doubles of every shape, and many moments' seconds with fractions, come
// out as Qt's JSON writes them.
TEST(JsonStreamWriter, NumbersAsQtWritesThem)
{
    QList<double> numbers = {0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 0.001, 0.0001, 0.00001, 1e-7, 123.456, -123.456,
                             1e15, 1e16, 9007199254740992.0, 9007199254740993.0, 1.5e20, 1e21, 1e22, 1.7976931348623157e308,
                             5e-324, 2.2250738585072014e-308, 0.1 + 0.2, 1.0 / 3.0, 756123456.789123, -756123456.25,
                             123456789012.5, 1234567890123456.7, 12.0e-5, 99999.99999, 1e100, 3.14159e-10};
    QRandomGenerator random(7);
    for (int i = 0; i < 20000; ++i) {
        numbers.append(random.bounded(9.0e8) + random.generateDouble());
        numbers.append((random.generateDouble() - 0.5) * std::pow(10.0, random.bounded(-30, 30)));
        quint64 bits = random.generate64();
        double any = 0;
        std::memcpy(&any, &bits, sizeof any);
        if (std::isfinite(any))
            numbers.append(any);
    }
    JsonStreamWriter writer;
    writer.beginArray();
    QJsonArray expected;
    for (double number : numbers) {
        writer.value(number);
        expected.append(number);
    }
    for (qint64 number : {qint64(0), qint64(-1), qint64(42), std::numeric_limits<qint64>::min(),
                          std::numeric_limits<qint64>::max()}) {
        writer.value(number);
        expected.append(number);
    }
    writer.endArray();
    const QByteArray ours = writer.take();
    const QByteArray theirs = qtArray(expected);
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_TRUE(ours == theirs);
}

TEST(JsonStreamWriter, IdsAsTheStoreWritesThem)
{
    JsonStreamWriter writer;
    writer.beginArray();
    QJsonArray expected;
    QList<QUuid> ids = {QUuid(), QUuid::fromString(QStringLiteral("{0a1b2c3d-4e5f-6a7b-8c9d-aebfc0d1e2f3}"))};
    for (int i = 0; i < 100; ++i)
        ids.append(QUuid::createUuid());
    for (const QUuid& id : ids) {
        writer.value(id);
        expected.append(json::idString(id));
    }
    writer.endArray();
    EXPECT_EQ(writer.take(), qtArray(expected));
}

// Long texts are written a block at a time: escapes, multi-byte sequences
// and surrogate pairs at the block's edges, held as QString, as UTF-8 and
// packed, all come out as Qt writes them.
TEST(JsonStreamWriter, LongTextsAcrossBlockEdges)
{
    const QString pieces[] = {QStringLiteral("a"), QStringLiteral("\""), QStringLiteral("\n"), QString(QChar(0x01)),
                              QStringLiteral("é"), QStringLiteral("中"), QStringLiteral("😀"),
                              QString(QChar(0xd800))};
    QList<QString> texts;
    for (int length : {4094, 4095, 4096, 4097, 8191, 20000}) {
        for (const QString& piece : pieces) {
            QString text(length, QLatin1Char('x'));
            for (int at = 4093; at < text.size(); at += 4096)
                text.replace(at, qMin(piece.size(), text.size() - at), piece);
            text += piece;
            texts.append(text);
        }
    }
    JsonStreamWriter writer;
    writer.beginArray();
    QJsonArray expected;
    for (const QString& text : texts) {
        writer.value(text);
        writer.value(CompactText(text));
        expected.append(text);
        expected.append(text);
    }
    writer.endArray();
    const QByteArray ours = writer.take();
    const QByteArray theirs = qtArray(expected);
    EXPECT_TRUE(ours == theirs);
}

// Texts that mix runs of every width, each piece at every offset of an
// eight-unit window: Han and other three-byte runs broken by ASCII, escapes,
// two-byte units, surrogate pairs and lone surrogates (a high one before a
// Han unit, a low one alone), all as Qt writes them.
TEST(JsonStreamWriter, MixedRunsAtEveryOffset)
{
    const QString breaks[] = {QStringLiteral("a"), QStringLiteral("\""), QStringLiteral("\\"), QStringLiteral("\t"),
                              QString(QChar(0x1f)), QString(QChar(0x7f)), QStringLiteral("é"), QString(QChar(0x7ff)),
                              QString(QChar(0x800)), QString(QChar(0xffff)), QString(QChar(0xfffd)),
                              QStringLiteral("😀"), QString(QChar(0xd800)), QString(QChar(0xdbff)),
                              QString(QChar(0xdc00)), QString(QChar(0xdfff)), QString(QChar(0xd7ff)),
                              QString(QChar(0xe000))};
    const QString han = QStringLiteral("这是一段用于测试保存速度的文字：第段");
    QList<QString> texts;
    for (const QString& piece : breaks) {
        for (int before = 0; before <= 17; ++before) {
            for (int after : {0, 1, 7, 8, 9, 17}) {
                texts.append(han.left(before) + piece + han.left(after));
                texts.append(han.left(before) + piece + piece + QStringLiteral("ascii") + han.left(after) + piece);
            }
        }
    }
    JsonStreamWriter writer;
    writer.beginArray();
    QJsonArray expected;
    for (const QString& text : texts) {
        writer.value(text);
        expected.append(text);
    }
    writer.endArray();
    const QByteArray ours = writer.take();
    const QByteArray theirs = qtArray(expected);
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_TRUE(ours == theirs);
}

}  // namespace

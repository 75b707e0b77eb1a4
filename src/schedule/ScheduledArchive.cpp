/*
 * Writes the jobs and skills to one JSON document and reads them back. Each list is converted
 * entry by entry through the toJson() and fromJson() of its type, so the format of an entry is
 * settled there and only the two top-level keys here.
 */
#include "schedule/ScheduledArchive.h"

#include "base/Json.h"

#include <QJsonDocument>

QByteArray ScheduledArchive::encode() const
{
    QJsonObject top;
    // Both keys are written even for empty lists, because decode() requires them.
    top.insert(QStringLiteral("jobs"), json::encodeArray(jobs, [](const ScheduledJob& job) { return job.toJson(); }));
    top.insert(QStringLiteral("skills"),
               json::encodeArray(skills, [](const PromptSkill& skill) { return skill.toJson(); }));
    QByteArray bytes = QJsonDocument(top).toJson(QJsonDocument::Compact);
    // In compact JSON every "/" is inside a string, where "\/" means the same.
    bytes.replace("/", "\\/");
    return bytes;
}

ScheduledArchive ScheduledArchive::decode(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonDecodeError(error.errorString());
    // Valid JSON can still be an array at the top, which has no keys to read.
    if (!document.isObject())
        throw JsonDecodeError(QStringLiteral("not an object"));
    const QJsonObject top = document.object();
    // Filled locally and returned only at the end, so an exception from either list discards what
    // was read before it.
    ScheduledArchive archive;
    archive.jobs = json::within(QStringLiteral("jobs"), [&] {
        return json::decodeArray<ScheduledJob>(json::requireArray(top, QStringLiteral("jobs")), [](const QJsonValue& value) {
            return ScheduledJob::fromJson(json::requireObjectValue(value));
        });
    });
    archive.skills = json::within(QStringLiteral("skills"), [&] {
        return json::decodeArray<PromptSkill>(json::requireArray(top, QStringLiteral("skills")), [](const QJsonValue& value) {
            return PromptSkill::fromJson(json::requireObjectValue(value));
        });
    });
    return archive;
}

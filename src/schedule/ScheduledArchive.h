#pragma once

#include "schedule/PromptSkill.h"
#include "schedule/ScheduledJob.h"

#include <QByteArray>
#include <QList>

// Everything automation.json keeps: the jobs and the skills, in the order
// they were first saved.
struct ScheduledArchive {
    QList<ScheduledJob> jobs;
    QList<PromptSkill> skills;

    // Compact JSON with "/" written as "\/".
    QByteArray encode() const;
    // Throws JsonDecodeError on malformed JSON, a missing key or a value of
    // the wrong form; nothing loads partly.
    static ScheduledArchive decode(const QByteArray& bytes);

    bool operator==(const ScheduledArchive&) const = default;
};

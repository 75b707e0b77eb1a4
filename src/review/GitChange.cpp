/*
 * Splits a status record such as " M a.txt" into two ASCII status letters and the name after the
 * space.
 */
#include "review/GitChange.h"

#include "base/RawName.h"

std::optional<GitChange> GitChange::parse(QByteArrayView record)
{
    if (record.size() < 4 || record.at(2) != ' ' || uchar(record.at(0)) >= 0x80 || uchar(record.at(1)) >= 0x80)
        return std::nullopt;
    return GitChange{rawname::decoded(record.sliced(3)), QLatin1Char(record.at(0)), QLatin1Char(record.at(1))};
}

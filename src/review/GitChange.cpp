#include "review/GitChange.h"

std::optional<GitChange> GitChange::parse(QStringView record)
{
    if (record.size() < 4 || record.at(2) != u' ')
        return std::nullopt;
    return GitChange{record.mid(3).toString(), record.at(0), record.at(1)};
}

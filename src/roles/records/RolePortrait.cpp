/*
 * Defines the fixed portrait set, its groups and the choice of a portrait from a role's name. A
 * portrait is just an index into the key table, and number() is that index plus one. The crew is a
 * hand-ordered list and the guests are what remains of all portraits, while preferred() maps words
 * in a name to portrait numbers. The lists are built on first use and then shared.
 */
#include "roles/records/RolePortrait.h"

#include "base/Text.h"

#include <QHash>
#include <array>

namespace {

// The position is the portrait's identity: "mark" at index 0 is number 1 and "fox" at index 1 is
// number 2. Reordering would give keys other numbers and so change the crew, the guests and the
// keyword matches.
constexpr std::array<const char*, RolePortrait::count> keys{
    "mark",   "fox",     "owl",     "lynx",    "heron",   "otter",  "badger", "crane",  "hare",    "wren",
    "robin",  "finch",   "lark",    "swift",   "kite",    "raven",  "magpie", "ibis",   "stork",   "egret",
    "puffin", "gannet",  "tern",    "plover",  "dove",    "quail",  "falcon", "osprey", "condor",  "bison",
    "moose",  "elk",     "deer",    "ibex",    "yak",     "llama",  "alpaca", "camel",  "zebra",   "okapi",
    "tapir",  "panda",   "koala",   "wombat",  "lemur",   "gibbon", "marten", "mink",   "sable",   "stoat",
    "weasel", "ferret",  "beaver",  "seal",    "walrus",  "orca",   "dolphin", "turtle", "gecko",  "iguana",
    "newt",   "salmon",  "trout",   "pike",    "perch",   "carp",   "marlin", "cobra",  "mantis",  "pelican",
};

// Two spellings, Chinese and English, that lead to the same portrait number. The English ones must
// be lower case, since they are compared with a lower-cased name.
struct KeywordEntry {
    std::array<const char*, 2> keywords;
    int portrait;
};

// Order decides when a name contains several keywords: "Product Design" matches the product entry
// before the design one and gets 3, not 9.
const std::array<KeywordEntry, 9>& keywordTable()
{
    static const std::array<KeywordEntry, 9> table{{
        {{"架构", "architect"}, 2},
        {{"产品", "product"}, 3},
        {{"前端", "frontend"}, 4},
        {{"后端", "backend"}, 8},
        {{"测试", "qa"}, 6},
        {{"设计", "design"}, 9},
        {{"运维", "devops"}, 10},
        {{"项目经理", "project manager"}, 7},
        {{"主厨", "chef"}, 5},
    }};
    return table;
}

}  // namespace

RolePortrait RolePortrait::number(int number)
{
    // The caller must pass 1 to 70; the assertion checks this in debug builds only.
    Q_ASSERT(number >= 1 && number <= count);
    return RolePortrait(number - 1);
}

std::optional<RolePortrait> RolePortrait::fromKey(const QString& key)
{
    // The comparison is exact and case-sensitive, so "Fox" finds nothing.
    for (int i = 0; i < count; ++i)
        if (key == QLatin1StringView(keys[size_t(i)]))
            return RolePortrait(i);
    return std::nullopt;
}

const QList<RolePortrait>& RolePortrait::allCases()
{
    static const QList<RolePortrait> all = [] {
        QList<RolePortrait> out;
        for (int i = 0; i < count; ++i)
            out.append(RolePortrait(i));
        return out;
    }();
    return all;
}

const QList<RolePortrait>& RolePortrait::crew()
{
    static const QList<RolePortrait> list = [] {
        QList<RolePortrait> out;
        for (int n : {1, 2, 3, 6, 5, 4, 7, 8, 9, 10})
            out.append(number(n));
        return out;
    }();
    return list;
}

const QList<RolePortrait>& RolePortrait::guests()
{
    static const QList<RolePortrait> list = [] {
        QList<RolePortrait> out;
        // Taking the guests from what the crew leaves out keeps the two groups disjoint: 70
        // portraits less 10 give 60 guests.
        for (const RolePortrait& portrait : allCases())
            if (!crew().contains(portrait))
                out.append(portrait);
        return out;
    }();
    return list;
}

std::optional<RolePortrait> RolePortrait::preferred(const GPTProfile& profile)
{
    const QString lower = profile.name.toLower();
    // The product's name must be the whole name apart from outer white space, whereas the keywords
    // below may stand anywhere in it. "Senior Backend Engineer" therefore gets 8.
    if (text::trimmed(lower) == QStringLiteral("tamsel"))
        return number(1);
    for (const KeywordEntry& entry : keywordTable()) {
        // The keywords include Chinese text held as UTF-8 bytes, so they are decoded as such
        // before the comparison.
        for (const char* keyword : entry.keywords)
            if (lower.contains(QString::fromUtf8(keyword)))
                return number(entry.portrait);
    }
    return std::nullopt;
}

QString RolePortrait::key() const
{
    return QLatin1StringView(keys[size_t(m_index)]);
}

QString RolePortrait::resourceName() const
{
    return QStringLiteral("portrait-") + key() + QStringLiteral(".jpg");
}

size_t qHash(const RolePortrait& portrait, size_t seed) noexcept
{
    // Hashing the number agrees with operator==, which compares the index behind it, as QHash
    // requires.
    return qHash(portrait.number(), seed);
}

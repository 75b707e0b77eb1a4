#include "base/BoxedPart.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <optional>

namespace {

struct Rare {
    std::optional<QString> note;
    std::optional<QStringList> tags;
    bool operator==(const Rare&) const = default;
};

// A part reads as empty until written; a written copy leaves the one it was
// copied from as it was; an empty part equals one never made.
TEST(BoxedPart, IsMadeOnWriteAndChangesOneCopyOnly)
{
    BoxedPart<Rare> first;
    EXPECT_FALSE(first.isMade());
    EXPECT_FALSE(first.get().note);
    EXPECT_FALSE(first.isMade()) << "a read makes nothing";

    first.edit().note = QStringLiteral("a");
    BoxedPart<Rare> second = first;
    EXPECT_EQ(&first.get(), &second.get()) << "copies share the part";
    second.edit().tags = QStringList{QStringLiteral("x")};
    EXPECT_EQ(first.get(), (Rare{QStringLiteral("a"), std::nullopt}));
    EXPECT_EQ(second.get(), (Rare{QStringLiteral("a"), QStringList{QStringLiteral("x")}}));
    EXPECT_NE(first, second);

    BoxedPart<Rare> emptied;
    emptied.edit() = Rare();
    EXPECT_TRUE(emptied.isMade());
    EXPECT_EQ(emptied, BoxedPart<Rare>());
}

}  // namespace

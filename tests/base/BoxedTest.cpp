#include "base/Boxed.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

struct Record {
    QString name;
    QStringList parts;
    bool operator==(const Record&) const = default;
};

// Copies share the value until one is changed; the change reaches that copy alone.
TEST(Boxed, ChangingACopyLeavesTheOthersAlone)
{
    Boxed<Record> first(Record{QStringLiteral("a"), {QStringLiteral("x")}});
    Boxed<Record> second = first;
    const Boxed<Record> third = second;
    EXPECT_EQ(&*std::as_const(first), &*third);

    second->name = QStringLiteral("b");
    second->parts.append(QStringLiteral("y"));
    EXPECT_EQ(first->name, QStringLiteral("a"));
    EXPECT_EQ(third->name, QStringLiteral("a"));
    EXPECT_EQ(third->parts, QStringList{QStringLiteral("x")});
    EXPECT_EQ(second->name, QStringLiteral("b"));
    EXPECT_NE(first, second);
    EXPECT_EQ(first, third);

    // The last holder changes in place.
    const Record* before = &*std::as_const(second);
    second->name = QStringLiteral("c");
    EXPECT_EQ(&*std::as_const(second), before);

    Boxed<Record> moved = std::move(second);
    EXPECT_EQ(moved->name, QStringLiteral("c"));
    EXPECT_FALSE(second.has_value());  // NOLINT: a moved-from box is empty

    first = std::nullopt;
    EXPECT_FALSE(first);
    EXPECT_EQ(third->name, QStringLiteral("a"));
}

// It reads as an optional: absent values, equality, value_or, value and the conversions.
TEST(Boxed, ReadsAsAnOptional)
{
    Boxed<QString> none;
    Boxed<QString> alsoNone = std::optional<QString>();
    EXPECT_FALSE(none.has_value());
    EXPECT_EQ(none, alsoNone);
    EXPECT_EQ(none, std::nullopt);
    EXPECT_EQ(none.value_or(QStringLiteral("fallback")), QStringLiteral("fallback"));
    EXPECT_THROW((void)none.value(), std::bad_optional_access);
    EXPECT_EQ(none.optional(), std::nullopt);

    Boxed<QString> text = QStringLiteral("值");
    EXPECT_NE(text, none);
    EXPECT_NE(text, std::nullopt);
    EXPECT_EQ(text, QStringLiteral("值"));
    EXPECT_EQ(text, Boxed<QString>(std::optional<QString>(QStringLiteral("值"))));
    EXPECT_EQ(text.value(), QStringLiteral("值"));
    const std::optional<QString> asOptional = text;
    EXPECT_EQ(asOptional, QStringLiteral("值"));

    text.emplace(QStringLiteral("新"));
    EXPECT_EQ(*text, QStringLiteral("新"));
    text.reset();
    EXPECT_EQ(text, none);
}

// Beside an optional of its type, either way round, it compares as an optional
// does: two absent values are equal.
TEST(Boxed, ComparesWithAnOptionalAsAnOptional)
{
    struct Case {
        Boxed<QString> box;
        std::optional<QString> optional;
        bool equal;
    };
    const QString a = QStringLiteral("a");
    const Case cases[] = {
        {{}, std::nullopt, true},
        {a, a, true},
        {{}, a, false},
        {a, std::nullopt, false},
        {a, QStringLiteral("b"), false},
    };
    for (const Case& row : cases) {
        const QString none = QStringLiteral("(none)");
        SCOPED_TRACE((row.box.value_or(none) + u'/' + row.optional.value_or(none)).toStdString());
        EXPECT_EQ(row.box == row.optional, row.equal);
        EXPECT_EQ(row.optional == row.box, row.equal);
        EXPECT_EQ(row.box != row.optional, !row.equal);
    }
}

}  // namespace

#include "trace/TaskCheckpoint.h"

#include "base/Json.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

using Kind = TaskCheckpoint::Kind;
using Outcome = TaskCheckpoint::Outcome;

TEST(TaskCheckpointTest, KindOfAToolName)
{
    const std::pair<const char*, std::optional<Kind>> rows[] = {
        {"edit_text_file", Kind::edit},
        {"write_text_file", Kind::write},
        {"build_project", Kind::build},
        {"test_project", Kind::test},
        {"deploy_project", Kind::deploy},
        {"run_saved_project_command", Kind::savedCommand},
        {"Edit_Text_File", std::nullopt},
        {"save_text", std::nullopt},
        {"run_command", std::nullopt},
        {"read_text_file", std::nullopt},
        {"git_status", std::nullopt},
        {"git_diff", std::nullopt},
    };
    for (const auto& [name, kind] : rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(TaskCheckpoint::kindForTool(QString::fromLatin1(name)), kind);
    }
}

TEST(TaskCheckpointTest, StoredFormRoundTripsAndRefusesUnknownValues)
{
    const QUuid id = json::newId();
    const QByteArray stored = "{\"id\":\"" + json::idString(id).toLatin1()
        + "\",\"kind\":\"savedCommand\",\"outcome\":\"declined\"}";
    const QJsonObject object = QJsonDocument::fromJson(stored).object();
    const TaskCheckpoint checkpoint = TaskCheckpoint::fromJson(object);
    EXPECT_EQ(checkpoint, (TaskCheckpoint{id, Kind::savedCommand, Outcome::declined}));
    EXPECT_EQ(checkpoint.toJson(), object);

    const QList<TaskCheckpoint> list{checkpoint, {json::newId(), Kind::build, Outcome::awaiting}};
    EXPECT_EQ(TaskCheckpoint::fromJson(TaskCheckpoint::toJson(list)), list);

    struct Bad {
        const char* name;
        QJsonObject object;
    };
    QJsonObject capitalised = object;
    capitalised.insert(QStringLiteral("kind"), QStringLiteral("Build"));
    QJsonObject noOutcome = object;
    noOutcome.remove(QStringLiteral("outcome"));
    QJsonObject badId = object;
    badId.insert(QStringLiteral("id"), QStringLiteral("not-a-uuid"));
    QJsonObject badOutcome = object;
    badOutcome.insert(QStringLiteral("outcome"), QStringLiteral("done"));
    const Bad rows[] = {{"capitalised kind", capitalised},
                        {"missing outcome", noOutcome},
                        {"bad id", badId},
                        {"unknown outcome", badOutcome}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(TaskCheckpoint::fromJson(row.object), JsonDecodeError);
    }
    EXPECT_THROW(TaskCheckpoint::fromJson(QJsonArray{object, QStringLiteral("x")}), JsonDecodeError);
}

TEST(TaskCheckpointTest, KeepsTheNewestTwentyFourAndSettlesByID)
{
    QList<TaskCheckpoint> list;
    QList<QUuid> ids;
    for (int i = 0; i < 25; ++i)
        ids.append(TaskCheckpoint::start(list, i % 2 ? Kind::test : Kind::edit));
    ASSERT_EQ(list.size(), 24);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(list[i].id, ids[i + 1]);
    EXPECT_EQ(list.last().outcome, Outcome::awaiting);

    EXPECT_FALSE(TaskCheckpoint::finish(list, ids[0], Outcome::failed));
    EXPECT_FALSE(TaskCheckpoint::finish(list, json::newId(), Outcome::failed));
    EXPECT_TRUE(TaskCheckpoint::finish(list, ids[5], Outcome::succeeded));
    EXPECT_TRUE(TaskCheckpoint::finish(list, ids[5], Outcome::declined));
    EXPECT_EQ(list[4].outcome, Outcome::declined);
}

}  // namespace

#include "trace/GatewayFileRecovery.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

namespace {

StreamingArtifactFence fenceNamed(const QString& name)
{
    StreamingArtifactFence fence;
    fence.fileName = name;
    fence.code = QStringLiteral("<p>");
    fence.closed = true;
    return fence;
}

class GatewayFileRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = QDir(dir.path()).canonicalPath();
        for (const char* name : {"index.html", "style.css", "about.html", "a.html", "b.html", ".env.html"}) {
            QFile file(path(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        QDir(root).mkdir(QStringLiteral("folder.html"));
        QFile::link(path("index.html"), path("link.html"));
    }
    QString path(const char* name) const { return root + u'/' + QString::fromLatin1(name); }

    QTemporaryDir dir;
    QString root;
};

TEST_F(GatewayFileRecoveryTest, FindsTheIntendedFile)
{
    const QString red = QStringLiteral("把标题改成红色");
    struct Row {
        const char* name;
        QString fence;
        QString message;
        QStringList attached;
        bool retried;
        QStringList files;
        std::optional<QString> expected;
    };
    const Row rows[] = {
        {"name and kind pick one", "index.html", red, {}, false, {path("index.html"), path("style.css")},
         path("index.html")},
        {"generic name, two pages", "artifact.html", red, {}, false, {path("index.html"), path("about.html")},
         std::nullopt},
        {"generic name, page named in the text", "artifact.html", QStringLiteral("把 About.html 的标题改成红色"), {},
         false, {path("index.html"), path("about.html")}, path("about.html")},
        {"generic name, one page", "artifact.html", red, {}, false, {path("index.html"), path("style.css")},
         path("index.html")},
        {"new file asked", "index.html", QStringLiteral("新建一个页面，标题改成红色"), {}, false, {path("index.html")},
         std::nullopt},
        {"do not edit", "index.html", QStringLiteral("Do not edit, just fix nothing"), {}, false,
         {path("index.html")}, std::nullopt},
        {"no edit intent", "index.html", QStringLiteral("这个页面真好看"), {}, false, {path("index.html")},
         std::nullopt},
        {"no edit intent, retried", "index.html", QStringLiteral("这个页面真好看"), {}, true, {path("index.html")},
         path("index.html")},
        {"user names another file", "b.html", QStringLiteral("修复 a.html 的按钮"), {}, false,
         {path("a.html"), path("b.html")}, std::nullopt},
        {"attached document entry", "artifact.html", red, {QStringLiteral("about.html : 第 1-20 行")}, false,
         {path("index.html"), path("about.html")}, path("about.html")},
        {"symbolic link", "link.html", red, {}, false, {path("link.html")}, std::nullopt},
        {"folder", "folder.html", red, {}, false, {path("folder.html")}, std::nullopt},
        {"credential file", "artifact.html", red, {}, false, {path(".env.html")}, std::nullopt},
        {"deleted file", "gone.html", red, {}, false, {path("gone.html")}, std::nullopt},
        {"same file listed twice", "index.html", red, {}, false, {path("index.html"), path("index.html")},
         path("index.html")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GatewayFileRecovery::target(fenceNamed(row.fence), row.message, row.attached, row.retried, row.files),
                  row.expected);
    }
}

TEST(GatewayFileRecoverySchemaTest, ReducedToolsAndCompatibleSchemas)
{
    const QList<QJsonObject> tools = GatewayFileRecovery::tools();
    ASSERT_EQ(tools.size(), 4);
    QStringList names;
    for (const QJsonObject& tool : tools) {
        const QJsonObject function = tool.value("function").toObject();
        names.append(function.value("name").toString());
        EXPECT_EQ(function.keys(), (QStringList{"name", "parameters"}));
        EXPECT_FALSE(function.value("parameters").toObject().contains("additionalProperties"));
    }
    EXPECT_EQ(names, (QStringList{"read_text_file", "edit_text_file", "write_text_file", "save_text"}));
    const QJsonObject edit = tools[1].value("function").toObject().value("parameters").toObject();
    EXPECT_EQ(edit.value("required").toArray(), (QJsonArray{"path", "old_text", "new_text"}));
    EXPECT_EQ(edit.value("properties").toObject().value("replace_all").toObject().value("type").toString(),
              QStringLiteral("boolean"));

    const auto rewrite = [](const QJsonObject&) {
        return QJsonObject{{"type", "object"}, {"properties", QJsonObject{}}};
    };
    const QJsonObject bare{{"type", "function"}, {"function", QJsonObject{{"name", "x"}}}, {"extra", 1}};
    EXPECT_EQ(GatewayFileRecovery::compatible(bare, rewrite), bare);
    const QJsonObject withParameters{
        {"type", "function"},
        {"function", QJsonObject{{"name", "x"}, {"parameters", QJsonObject{{"$schema", "s"}}}}},
        {"extra", 1}};
    const QJsonObject rewritten = GatewayFileRecovery::compatible(withParameters, rewrite);
    EXPECT_EQ(rewritten.keys(), (QStringList{"function", "type"}));
    EXPECT_EQ(rewritten.value("function").toObject().value("parameters").toObject(), rewrite({}));
}

}  // namespace

/*
 * Checks the answers given without a model: clock questions, greetings and questions about the
 * product, and links to web pages on this machine. Most tests run a table of inputs through one
 * function and compare the whole result, with none or an exception for input that is refused.
 * Moments, zones and roles are passed in, so the results do not depend on the current time. Only
 * the last link test touches the disk, in a temporary folder.
 */
#include "commands/LocalClockQuestion.h"
#include "commands/LocalWebLink.h"
#include "commands/ProductIdentity.h"

#include "base/Errors.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using Subject = LocalClockQuestion::Subject;
using Language = LocalClockQuestion::Language;

// A clock question must make up the whole text: a second clause about a script or a bare \"time\"
// gives none. Politeness, spacing, letter case, traditional characters and a curly apostrophe do
// not matter.
TEST(LocalClockQuestionTest, RecognisesWholeQuestionsOnly)
{
    struct Case {
        QString text;
        std::optional<LocalClockQuestion> expected;
    };
    const LocalClockQuestion zhTime{Subject::time, Language::chinese};
    // The last two rows mark the length limit. 85 polite characters plus the 5 of the question
    // make 90 and still parse; 86 plus 5 make 91 and give none.
    const QList<Case> cases{
        {QStringLiteral("现在几点了？"), zhTime},
        {QStringLiteral("几点了"), zhTime},
        {QStringLiteral("現在幾點鐘"), zhTime},
        {QStringLiteral("請問今天星期幾"), LocalClockQuestion{Subject::weekday, Language::chinese}},
        {QStringLiteral("今天几号"), LocalClockQuestion{Subject::date, Language::chinese}},
        {QStringLiteral("今天 几号"), LocalClockQuestion{Subject::date, Language::chinese}},
        {QStringLiteral("今天几月几号星期几"), LocalClockQuestion{Subject::dateAndWeekday, Language::chinese}},
        {QStringLiteral("请告诉我现在的日期和时间"), LocalClockQuestion{Subject::dateAndTime, Language::chinese}},
        {QStringLiteral("今天天气怎么样"), std::nullopt},
        {QStringLiteral("现在几点了，顺便写个脚本"), std::nullopt},
        {QStringLiteral("What’s the time?"), LocalClockQuestion{Subject::time, Language::english}},
        {QStringLiteral("Can you tell me the date, please"), LocalClockQuestion{Subject::date, Language::english}},
        {QStringLiteral("what day is it"), LocalClockQuestion{Subject::weekday, Language::english}},
        {QStringLiteral("TIME   NOW"), LocalClockQuestion{Subject::time, Language::english}},
        {QStringLiteral("time"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QString(85, QChar(0x8BF7)) + QStringLiteral("现在几点了"), zhTime},
        {QString(86, QChar(0x8BF7)) + QStringLiteral("现在几点了"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(LocalClockQuestion::parse(c.text), c.expected);
    }
}

TEST(LocalClockQuestionTest, AnswersFromTheGivenMomentAndZone)
{
    const QTimeZone zone(QByteArrayLiteral("Asia/Shanghai"));
    // A fixed moment, a Thursday, with an evening hour so that the 24-hour Chinese form (19:05)
    // and the 12-hour English form (7:05 PM) differ.
    const QDateTime moment(QDate(2026, 12, 17), QTime(19, 5), zone);
    struct Case {
        LocalClockQuestion question;
        QString expected;
    };
    const QList<Case> cases{
        {{Subject::dateAndWeekday, Language::chinese}, QStringLiteral("今天是 2026年12月17日，星期四。")},
        {{Subject::time, Language::chinese}, QStringLiteral("现在是 19:05。")},
        {{Subject::date, Language::chinese}, QStringLiteral("今天是 2026年12月17日。")},
        {{Subject::dateAndTime, Language::english}, QStringLiteral("December 17, 2026 at 7:05 PM.")},
        {{Subject::weekday, Language::english}, QStringLiteral("Today is Thursday.")},
    };
    for (const Case& c : cases) {
        QString got = c.question.answer(moment, zone);
        got.replace(QChar(0x202F), QLatin1Char(' '));  // some ICU versions put a narrow space before PM
        EXPECT_EQ(got, c.expected);
    }
    // The same moment in another zone is another day.
    EXPECT_EQ((LocalClockQuestion{Subject::date, Language::chinese}).answer(moment, QTimeZone(QByteArrayLiteral("UTC"))),
              QStringLiteral("今天是 2026年12月17日。"));
    // 19:05 at UTC+8 is 11:05 UTC, and Los Angeles is at UTC-8 in December, which gives 03:05.
    EXPECT_EQ((LocalClockQuestion{Subject::time, Language::chinese})
                  .answer(moment, QTimeZone(QByteArrayLiteral("America/Los_Angeles"))),
              QStringLiteral("现在是 03:05。"));
}

// A custom role changes the outcome: its name goes into the answer to the name question, while the
// plain greeting and the question about the developer give none. The match covers the whole text,
// so a trailing particle as in \"你是谁啊\" is enough to miss.
TEST(ProductIdentityTest, AnswersGreetingsAndIdentityQuestions)
{
    // Built from the developer constant, so a change of that name does not break the test, while
    // the wording around it is checked literally.
    const QString intro = QStringLiteral("嗨，我是 Tamsel，是「") + productidentity::developer
        + QStringLiteral("」开发的桌面小搭子。很高兴见到你呀。");
    const QString creator = QStringLiteral("我是「") + productidentity::developer + QStringLiteral("」开发的呀。");
    GPTProfile role;
    role.name = QStringLiteral("小助手");
    struct Case {
        QString text;
        bool withRole;
        std::optional<QString> expected;
    };
    // \"history\" guards against reading its first two letters as the greeting \"Hi\".
    const QList<Case> cases{
        {QStringLiteral("你好！"), false, QStringLiteral("你好，有什么我可以帮你？")},
        {QStringLiteral("你好！"), true, std::nullopt},
        {QStringLiteral("你好呀"), false, std::nullopt},
        {QStringLiteral("Hi, 你是谁？"), false, intro},
        {QStringLiteral("你好，请问你是谁"), false, intro},
        {QStringLiteral("HELLO 介绍一下自己"), false, intro},
        {QStringLiteral("你是谁开发的"), false, creator},
        {QStringLiteral("Tamsel是谁开发的"), false, creator},
        {QStringLiteral("你是谁啊"), false, std::nullopt},
        {QStringLiteral("history"), false, std::nullopt},
        {QStringLiteral("你叫什么名字"), true, QStringLiteral("你好，我是小助手。")},
        {QStringLiteral("谁开发的你"), true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(productidentity::reply(c.text, c.withRole ? std::optional(role) : std::nullopt), c.expected);
    }
}

// Ties the instructions for the model to the local replies, so that both tell the user the same
// thing. Changing the wording of a reply means changing the matching instruction line too.
TEST(ProductIdentityTest, InstructionsNameTheModelAndMatchTheLocalReplies)
{
    const QStringList lines = productidentity::instructions(QStringLiteral("gpt-5")).split(QLatin1Char('\n'));
    // Fatal on purpose, because the lines are indexed up to 3 below.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("一款 Linux 桌面 AI 助手")));
    EXPECT_TRUE(lines[1].contains(*productidentity::reply(QStringLiteral("你是谁"), std::nullopt)));
    // mid(1) leaves out the reply's first character, so the instruction may open that sentence
    // with another subject.
    EXPECT_TRUE(lines[2].contains(productidentity::reply(QStringLiteral("谁做的"), std::nullopt)->mid(1)));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("模型标识是 \"gpt-5\"。开发者署名属于桌面应用。自定义助手可以使用自己的角色名，"
                                                 "介绍宿主产品时仍按以上资料回答。")));
    // A quote inside the model name must come out escaped, a\"b as \"a\\\"b\", so that it cannot
    // close the quoted name early.
    EXPECT_TRUE(productidentity::instructions(QStringLiteral("a\"b")).contains(QStringLiteral("\"a\\\"b\"")));
}

TEST(LocalWebLinkTest, TellsLocalPagesApart)
{
    struct Case {
        QUrl url;
        bool handles;
    };
    // Needs an absolute local path or file URL with a web page ending in any letter case. A
    // relative name, a web address and a .txt file fall out. None of the paths is created here, so
    // the answer comes from the URL alone.
    const QList<Case> cases{
        {QUrl(QStringLiteral("page.html")), false},
        {QUrl(QStringLiteral("https://example.com/page.html")), false},
        {QUrl(QStringLiteral("/tmp/notes.txt")), false},
        {QUrl(QStringLiteral("/tmp/Site/INDEX.HTML")), true},
        {QUrl(QStringLiteral("file:///tmp/a.xhtml")), true},
        {QUrl(QStringLiteral("file:///tmp/a.htm")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        EXPECT_EQ(localweblink::handles(c.url), c.handles);
    }
}

TEST(LocalWebLinkTest, MapsReadablePagesAndRefusesTheRest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString page = dir.filePath(QStringLiteral("page.html"));
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<p>hi</p>");
    file.close();
    // A folder with a web page ending: it passes the check of the name and must still be refused
    // as unreadable.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("site.html")));

    // The query and fragment have to survive the change from a plain path to a file URL, or the
    // page would open without its tab and anchor.
    const QUrl opened = localweblink::destination(QUrl(page + QStringLiteral("?tab=2#top")));
    EXPECT_EQ(opened, QUrl(QStringLiteral("file://") + page + QStringLiteral("?tab=2#top")));
    EXPECT_EQ(opened.query(), QStringLiteral("tab=2"));
    EXPECT_EQ(opened.fragment(), QStringLiteral("top"));
    // The host localhost means this machine, whatever its letter case.
    EXPECT_EQ(localweblink::destination(QUrl(QStringLiteral("file://LOCALHOST") + page)).toLocalFile(), page);

    const QString notLocal = QStringLiteral("这个链接没有指向本机网页。");
    const QString cannotRead = QStringLiteral("无法读取「site.html」。文件可能已移动、被删除，或 Tamsel 没有读取权限。");
    struct Case {
        QUrl url;
        QString message;
    };
    // Two kinds of refusal with their own messages. A foreign host, a port, a user name or another
    // scheme means the link does not point to a local page; a folder or a missing file is local
    // but cannot be read, and the message names the file.
    const QList<Case> refused{
        {QUrl(QStringLiteral("file://otherhost") + page), notLocal},
        {QUrl(QStringLiteral("file://localhost:8080") + page), notLocal},
        {QUrl(QStringLiteral("file://me@localhost") + page), notLocal},
        {QUrl(QStringLiteral("https://example.com/page.html")), notLocal},
        {QUrl::fromLocalFile(dir.filePath(QStringLiteral("site.html"))), cannotRead},
        {QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.html"))),
         QStringLiteral("无法读取「gone.html」。文件可能已移动、被删除，或 Tamsel 没有读取权限。")},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.url.toString().toStdString());
        try {
            localweblink::destination(c.url);
            // Reached only when nothing was thrown, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << "opened";
        } catch (const WorkspaceError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
    // Put together with setters, because in a parsed string the part after two slashes could be
    // taken for a host. The path itself has to start with // here, and such a path is refused.
    QUrl doubleSlash;
    doubleSlash.setScheme(QStringLiteral("file"));
    doubleSlash.setPath(QStringLiteral("//srv/share/page.html"));
    EXPECT_THROW(localweblink::destination(doubleSlash), WorkspaceError);
}

}  // namespace

/*
 * Fixes the JSON form in which scheduled jobs and prompt skills are stored. One job with its
 * optional fields set is encoded to exact bytes and read back, a sparse one shows that absent keys
 * are left out when written, and damaged inputs must raise JsonDecodeError.
 */
#include "base/Json.h"
#include "schedule/ScheduledArchive.h"

#include <gtest/gtest.h>

namespace {

const QUuid jobID("{6f1c3e1a-0000-4000-8000-000000000001}");
const QUuid skillID("{6f1c3e1a-0000-4000-8000-000000000002}");

// Sets the optional fields too, so their keys appear in the output. The fractions .5 and .25 are
// exact in binary and print without rounding.
ScheduledJob fullJob()
{
    ScheduledJob job;
    job.id = jobID;
    job.title = QStringLiteral("日报");
    job.prompt = QStringLiteral("读 https://example.com/a/b 写摘要");
    job.directory = StoredUrl::fromLocalPath(QStringLiteral("/home/u/报告"), true);
    job.hour = 18;
    job.minute = 5;
    job.weekday = 2;
    job.enabled = false;
    job.followAccess = true;
    job.nextRun = {789000000.5};
    job.lastRun = Timestamp{788913600.25};
    return job;
}

TEST(ArchiveCoding, WritesCompactJsonWithEscapedSlashes)
{
    ScheduledArchive archive;
    archive.jobs = {fullJob()};
    archive.skills = {PromptSkill{skillID, QStringLiteral("审阅"), QStringLiteral("a/b")}};
    // Keys come out in alphabetical order, ids in upper case without braces, and slashes escaped.
    // Chinese text is percent-encoded in the file URL but left as UTF-8 in the prompt. The
    // directory ends in a slash, which the input path lacks.
    const QByteArray expected =
        R"({"jobs":[{"directory":"file:\/\/\/home\/u\/%E6%8A%A5%E5%91%8A\/","enabled":false,"followAccess":true,)"
        R"("hour":18,"id":"6F1C3E1A-0000-4000-8000-000000000001","lastRun":788913600.25,"minute":5,)"
        R"("nextRun":789000000.5,"prompt":"读 https:\/\/example.com\/a\/b 写摘要","title":"日报","weekday":2}],)"
        R"("skills":[{"id":"6F1C3E1A-0000-4000-8000-000000000002","prompt":"a\/b","title":"审阅"}]})";
    EXPECT_EQ(archive.encode(), expected);
    EXPECT_EQ(ScheduledArchive::decode(expected), archive);
}

TEST(ArchiveCoding, AbsentOptionalKeysStayAbsent)
{
    const QByteArray stored =
        R"({"jobs":[{"id":"6f1c3e1a-0000-4000-8000-000000000001","title":"t","prompt":"p","hour":9,"minute":0,)"
        R"("enabled":true,"nextRun":63113904000,"unknown":[1]}],"skills":[]})";
    const ScheduledArchive archive = ScheduledArchive::decode(stored);
    ASSERT_EQ(archive.jobs.size(), 1);
    const ScheduledJob& job = archive.jobs.first();
    EXPECT_EQ(job.id, jobID);
    // Tests presence, not value: a followAccess stored as false would still count as set here.
    EXPECT_FALSE(job.weekday || job.directory || job.followAccess || job.lastRun);
    const QByteArray written = archive.encode();
    // The unknown key is dropped, the lower-case id comes back in upper case, and the whole
    // nextRun is written without a fraction or exponent.
    EXPECT_EQ(written, QByteArray(R"({"jobs":[{"enabled":true,"hour":9,"id":"6F1C3E1A-0000-4000-8000-000000000001",)"
                                  R"("minute":0,"nextRun":63113904000,"prompt":"p","title":"t"}],"skills":[]})"));
    EXPECT_EQ(ScheduledArchive::decode(R"({"jobs":[],"skills":[]})"), ScheduledArchive{});
    EXPECT_EQ(ScheduledArchive{}.encode(), QByteArray(R"({"jobs":[],"skills":[]})"));
}

TEST(ArchiveCoding, FilesThatMustNotLoad)
{
    // A valid start of a job, spliced into the rows so that each goes wrong in one later field.
    const QByteArray job = R"("id":"6F1C3E1A-0000-4000-8000-000000000001","title":"t","prompt":"p",)";
    // Both lists are required even when empty. Values are not converted: a quoted 9 or 9.5 is no
    // hour, and 1 is no boolean. An absent weekday is fine, but one of the wrong type rejects the
    // whole archive.
    const QByteArray cases[] = {
        "",
        "not json",
        "[]",
        R"({"jobs":[]})",
        R"({"skills":[]})",
        R"({"jobs":{},"skills":[]})",
        R"({"jobs":[{)" + job + R"("hour":9,"minute":0,"enabled":true}],"skills":[]})",
        R"({"jobs":[{)" + job + R"("hour":"9","minute":0,"enabled":true,"nextRun":1}],"skills":[]})",
        R"({"jobs":[{)" + job + R"("hour":9.5,"minute":0,"enabled":true,"nextRun":1}],"skills":[]})",
        R"({"jobs":[{)" + job + R"("hour":9,"minute":0,"enabled":1,"nextRun":1}],"skills":[]})",
        R"({"jobs":[{)" + job + R"("hour":9,"minute":0,"enabled":true,"nextRun":"soon"}],"skills":[]})",
        R"({"jobs":[{)" + job + R"("hour":9,"minute":0,"enabled":true,"nextRun":1,"weekday":"一"}],"skills":[]})",
        R"({"jobs":[{)" + job + R"("hour":9,"minute":0,"enabled":true,"nextRun":1,"directory":"::"}],"skills":[]})",
        R"({"jobs":[{"id":"nope","title":"t","prompt":"p","hour":9,"minute":0,"enabled":true,"nextRun":1}],"skills":[]})",
        R"({"jobs":[],"skills":[{"id":"6F1C3E1A-0000-4000-8000-000000000002","title":"t"}]})",
        R"({"jobs":[],"skills":[3]})",
    };
    for (const QByteArray& bytes : cases)
        EXPECT_THROW(ScheduledArchive::decode(bytes), JsonDecodeError) << bytes.toStdString();
}

}  // namespace

#include "trace/StreamingToolDraft.h"
#include "trace/ToolDraftProgress.h"

#include "base/Clock.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

void PrintTo(const ReplyProgress& progress, std::ostream* out)
{
    if (const auto* call = progress.as<ReplyProgress::PreparingCall>())
        *out << "preparingCall(" << call->id.toStdString() << ", " << call->name.toStdString() << ")";
    else if (const auto* preparing = progress.as<ReplyProgress::Preparing>())
        *out << "preparing(" << preparing->name.toStdString() << ", " << preparing->bytes << ")";
    else if (const auto* target = progress.as<ReplyProgress::PreparingTarget>())
        *out << "preparingTarget(" << target->target.toStdString() << ")";
    else if (const auto* code = progress.as<ReplyProgress::PreparingCode>())
        *out << "preparingCode(" << code->preview.fileName.toStdString() << ")";
    else
        *out << "other progress";
}

namespace {

QByteArray fixture(const char* name)
{
    QFile file(QStringLiteral(TAMSEL_TEST_DATA "/drafts/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll().trimmed();
}

std::shared_ptr<StreamingToolDraft> draftOf(const char* tool, QByteArrayView json)
{
    auto draft = std::make_shared<StreamingToolDraft>(QString::fromUtf8(tool));
    draft->append(json);
    return draft;
}

struct Snapshot {
    std::optional<QString> path, content, oldText, newText, query;
    std::optional<QString> target;
    bool hasCode = false;
    std::optional<OperationCodePreview> preview;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const StreamingToolDraft& draft)
{
    return {draft.fieldText(QStringLiteral("path")),     draft.fieldText(QStringLiteral("content")),
            draft.fieldText(QStringLiteral("old_text")), draft.fieldText(QStringLiteral("new_text")),
            draft.fieldText(QStringLiteral("query")),    draft.target(),
            draft.hasCode(),                             draft.preview()};
}

bool isPrefix(const std::optional<QString>& part, const std::optional<QString>& whole)
{
    return !part || (whole && whole->startsWith(*part));
}

// Cuts a fixture call at every byte: two chunks give the same draft as one,
// and every partial draft shows only beginnings of the final texts.
TEST(StreamingToolDraft, FixtureCallsCutAtEveryByte)
{
    const std::pair<const char*, const char*> calls[] = {{"write_text_file", "write_call.json"},
                                                         {"edit_text_file", "edit_call.json"}};
    for (const auto& [tool, file] : calls) {
        const QByteArray json = fixture(file);
        const QJsonObject parsed = QJsonDocument::fromJson(json).object();
        ASSERT_FALSE(parsed.isEmpty()) << file;
        const auto whole = draftOf(tool, json);
        const Snapshot final = snapshot(*whole);
        EXPECT_EQ(final.path, parsed.value(QStringLiteral("path")).toString()) << file;
        if (parsed.contains(QStringLiteral("content"))) {
            EXPECT_EQ(final.content, parsed.value(QStringLiteral("content")).toString()) << file;
        }
        if (parsed.contains(QStringLiteral("new_text"))) {
            EXPECT_EQ(final.newText, parsed.value(QStringLiteral("new_text")).toString()) << file;
        }
        EXPECT_FALSE(final.query) << "nested values are not captured";
        ASSERT_TRUE(final.preview) << file;
        EXPECT_EQ(final.preview, OperationCodePreview::fromToolCall(QString::fromUtf8(tool), parsed)) << file;

        auto bytewise = std::make_shared<StreamingToolDraft>(QString::fromUtf8(tool));
        for (qsizetype cut = 0; cut <= json.size(); ++cut) {
            auto split = draftOf(tool, QByteArrayView(json).first(cut));
            const Snapshot partial = snapshot(*split);
            const std::string where = std::string(file) + " cut at " + std::to_string(cut);
            EXPECT_TRUE(isPrefix(partial.path, final.path)) << where;
            EXPECT_TRUE(isPrefix(partial.content, final.content)) << where;
            EXPECT_TRUE(isPrefix(partial.oldText, final.oldText)) << where;
            EXPECT_TRUE(isPrefix(partial.newText, final.newText)) << where;
            EXPECT_TRUE(!partial.target || partial.target == final.target) << where;
            split->append(QByteArrayView(json).sliced(cut));
            EXPECT_EQ(snapshot(*split), final) << where;
            EXPECT_EQ(split->byteCount(), json.size());
            if (cut < json.size())
                bytewise->append(QByteArrayView(json).sliced(cut, 1));
        }
        EXPECT_EQ(snapshot(*bytewise), final) << file;
    }
}

TEST(StreamingToolDraft, ScannerCases)
{
    const auto escaped = draftOf("write_text_file", R"({"path":"a\"b.txt","content":"x"})");
    EXPECT_EQ(escaped->complete(QStringLiteral("path")), QStringLiteral("a\"b.txt"));

    const auto scalars = draftOf("web_search", R"({"query":1,"x":"y","path":true, "url":null, "site": "s.org"})");
    EXPECT_FALSE(scalars->fieldText(QStringLiteral("query")));
    EXPECT_FALSE(scalars->fieldText(QStringLiteral("path")));
    EXPECT_EQ(scalars->target(), QStringLiteral("s.org"));
    // A comma clears the key waiting for its value.
    const auto cleared = draftOf("web_search", R"({"query" 5, "x"})");
    EXPECT_FALSE(cleared->fieldText(QStringLiteral("query")));

    const auto edits = draftOf("edit_text_file", R"({"path":"a.py","edits":[{"old_text":"a","new_text":"b"}]})");
    EXPECT_FALSE(edits->hasCode());
    EXPECT_FALSE(edits->preview());

    const auto search = draftOf("web_search", "{\"query\":\"  weather\\nin \\u4e0a\\u6d77\"}");
    EXPECT_EQ(search->target(), QStringLiteral("weather"));
}

TEST(StreamingToolDraft, OpenValuesShowWhatDecodes)
{
    // Ends inside a three-byte character, then inside an escape.
    const auto midCharacter = draftOf("write_text_file", "{\"content\":\"ab\xe4\xbd");
    EXPECT_EQ(midCharacter->fieldText(QStringLiteral("content")), QStringLiteral("ab"));
    const auto midEscape = draftOf("write_text_file", "{\"content\":\"ab\\u4e");
    EXPECT_EQ(midEscape->fieldText(QStringLiteral("content")), QStringLiteral("ab"));
    const auto midPair = draftOf("write_text_file", "{\"content\":\"ab\\ud83d\\ude");
    EXPECT_EQ(midPair->fieldText(QStringLiteral("content")), QStringLiteral("ab"));
    const auto backslash = draftOf("write_text_file", "{\"content\":\"ab\\");
    EXPECT_EQ(backslash->fieldText(QStringLiteral("content")), QStringLiteral("ab"));
    EXPECT_TRUE(backslash->hasCode());
    EXPECT_FALSE(backslash->complete(QStringLiteral("content")));
}

TEST(StreamingToolDraft, LongContentIsCutAndMarked)
{
    QByteArray json = "{\"path\":\"big.txt\",\"content\":\"";
    json += QByteArray(80000, 'a');
    json += "\"}";
    const auto draft = draftOf("write_text_file", json);
    EXPECT_EQ(draft->fieldText(QStringLiteral("content"))->size(), 72000);
    const auto preview = draft->preview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->isTruncated, true);
    EXPECT_EQ(preview->content.size(), 36000);
}

TEST(StreamingToolDraft, PlaceholderNames)
{
    EXPECT_EQ(draftOf("write_text_file", R"({"content":"<!DOCTYPE html><p>)")->preview()->fileName,
              QStringLiteral("正在生成页面.html"));
    EXPECT_EQ(draftOf("save_text", R"({"content":"<svg xmlns=)")->preview()->fileName, QStringLiteral("正在生成图形.svg"));
    EXPECT_EQ(draftOf("edit_text_file", R"({"new_text":"x = 1)")->preview()->fileName, QStringLiteral("正在修改代码"));
    EXPECT_EQ(draftOf("write_text_file", R"({"content":"x","path":"a/b.c)")->preview()->fileName,
              QStringLiteral("正在编写代码"));
    const auto named = draftOf("save_text", R"({"filename":"out/r.md","content":"x)");
    EXPECT_EQ(named->preview()->fileName, QStringLiteral("r.md"));
    EXPECT_EQ(named->preview()->filePath, QStringLiteral("out/r.md"));
}

TEST(StreamingToolDraft, CredentialPathsNeverPreviewed)
{
    const std::pair<const char*, const char*> calls[] = {
        {"write_text_file", R"({"path":".env","content":"SECRET=1"})"},
        {"write_text_file", R"({"content":"x","path":"/home/u/.ssh/config"})"},
        {"write_text_file", R"({"content":"x","path":"/home/u/.ssh/conf)"},  // still streaming
        {"write_text_file", R"({"path":"/home/u/.aws/credentials","content":"[default]"})"},
        {"write_text_file", R"({"path":"repo/.git/config","content":"[core]"})"},
        {"write_text_file", R"({"path":"~/.netrc","content":"machine"})"},
        {"write_text_file", R"({"path":"bad\x","content":"x"})"},  // undecodable path
        {"edit_text_file", R"({"path":"x/.npmrc","old_text":"a","new_text":"b"})"},
        {"edit_text_file", R"({"old_text":"a","new_text":"b","path":"/home/u/.ssh/authorized_keys"})"},
        {"continue_file_draft", R"({"filename":"deploy.pem","content":"x"})"},
    };
    for (const auto& [tool, call] : calls) {
        const auto draft = draftOf(tool, QByteArrayView(call));
        EXPECT_TRUE(draft->blocksPreview()) << tool << " " << call;
        EXPECT_FALSE(draft->hasCode()) << tool << " " << call;
        EXPECT_FALSE(draft->preview()) << tool << " " << call;
    }
    const auto longPath = draftOf("write_text_file", "{\"path\":\"" + QByteArray(5000, 'p') + "\",\"content\":\"x\"}");
    EXPECT_TRUE(longPath->blocksPreview());
    const auto filename = draftOf("save_text", R"({"filename":"id_rsa","content":"key"})");
    EXPECT_FALSE(filename->preview());
}

struct Recorder {
    QList<ReplyProgress> events;
    ToolDraftProgress::Sink sink() { return [this](const ReplyProgress& p) { events.append(p); }; }
    QList<ReplyProgress> take() { return std::exchange(events, {}); }
};

TEST(ToolDraftProgress, ThrottlesAndReportsChanges)
{
    ManualClock clock;
    ToolDraftProgress progress;
    Recorder recorder;
    auto draft = std::make_shared<StreamingToolDraft>(QStringLiteral("write_text_file"));
    draft->append(QByteArrayView("{\"pa"));
    progress.publish(draft, QStringLiteral("call_1"), false, recorder.sink());
    EXPECT_EQ(recorder.take(), (QList<ReplyProgress>{ReplyProgress::preparingCall(QStringLiteral("call_1"), draft->name()),
                                                     ReplyProgress::preparing(draft->name(), 4)}));
    // Nothing new: nothing sent, even with flush.
    progress.publish(draft, QStringLiteral("call_1"), true, recorder.sink());
    EXPECT_TRUE(recorder.take().isEmpty());

    clock.advance(50);
    draft->append(QByteArrayView("th\":\"a.txt"));
    progress.publish(draft, QStringLiteral("call_1"), false, recorder.sink());
    EXPECT_TRUE(recorder.take().isEmpty()) << "throttled";

    clock.advance(10);
    draft->append(QByteArrayView("\",\"content\":\"x"));
    progress.publish(draft, QStringLiteral("call_1"), false, recorder.sink());
    const auto withPath = recorder.take();
    ASSERT_EQ(withPath.size(), 3) << "the path became complete and code appeared";
    EXPECT_EQ(withPath[0], ReplyProgress::preparing(draft->name(), draft->byteCount()));
    EXPECT_EQ(withPath[1], ReplyProgress::preparingTarget(QStringLiteral("a.txt")));
    EXPECT_TRUE(withPath[2].as<ReplyProgress::PreparingCode>());

    clock.advance(50);
    draft->append(QByteArrayView("yz"));
    progress.publish(draft, QStringLiteral("call_1"), false, recorder.sink());
    EXPECT_TRUE(recorder.take().isEmpty()) << "only more content, 0.05 s later";
    progress.publish(draft, QStringLiteral("call_1"), true, recorder.sink());
    const auto flushed = recorder.take();
    ASSERT_EQ(flushed.size(), 3);
    ASSERT_TRUE(flushed[2].as<ReplyProgress::PreparingCode>());
    EXPECT_EQ(flushed[2].as<ReplyProgress::PreparingCode>()->preview.content, QStringLiteral("xyz"));

    clock.advance(140);
    draft->append(QByteArrayView("!"));
    progress.publish(draft, QStringLiteral("call_1"), false, recorder.sink());
    EXPECT_EQ(recorder.take().size(), 3) << "0.14 s passed";
}

TEST(ToolDraftProgress, CodeOfNewTarget)
{
    ManualClock clock;
    ToolDraftProgress progress;
    Recorder recorder;
    auto draft = std::make_shared<StreamingToolDraft>(QStringLiteral("write_text_file"));
    draft->append(QByteArrayView("{\"x\":1"));
    progress.publish(draft, QStringLiteral("c"), false, recorder.sink());
    recorder.take();
    clock.advance(20);
    draft->append(QByteArrayView(",\"content\":\"<html>"));
    progress.publish(draft, QStringLiteral("c"), false, recorder.sink());
    const auto events = recorder.take();
    ASSERT_EQ(events.size(), 2) << "first code is sent at once";
    EXPECT_EQ(events[1].as<ReplyProgress::PreparingCode>()->preview.fileName, QStringLiteral("正在生成页面.html"));
}

TEST(ToolDraftProgress, BlockedPreviewIsWithdrawnAtOnce)
{
    ManualClock clock;
    ToolDraftProgress progress;
    Recorder recorder;
    auto draft = std::make_shared<StreamingToolDraft>(QStringLiteral("write_text_file"));
    draft->append(QByteArrayView("{\"content\":\"A=1\",\"path\":\".en"));
    progress.publish(draft, QStringLiteral("c"), false, recorder.sink());
    const auto first = recorder.take();
    ASSERT_EQ(first.size(), 3);
    EXPECT_TRUE(first[2].as<ReplyProgress::PreparingCode>());

    clock.advance(10);
    draft->append(QByteArrayView("v\""));
    progress.publish(draft, QStringLiteral("c"), false, recorder.sink());
    const auto withdrawn = recorder.take();
    ASSERT_EQ(withdrawn.size(), 3);
    EXPECT_EQ(withdrawn[0], ReplyProgress::preparingCall(QStringLiteral("c"), draft->name()));
    EXPECT_EQ(withdrawn[2], ReplyProgress::preparingTarget(QStringLiteral(".env")));
    for (const ReplyProgress& event : withdrawn)
        EXPECT_FALSE(event.as<ReplyProgress::PreparingCode>());
}

TEST(ToolDraftProgress, SwitchingCallsAnnouncesTheCall)
{
    ToolDraftProgress progress;
    Recorder recorder;
    auto a = draftOf("web_search", "{\"query\":\"a\"}");
    auto b = draftOf("open_page", "{\"url\":\"https://b.org/x\"}");
    progress.publish(a, QStringLiteral("a"), true, recorder.sink());
    progress.publish(b, QStringLiteral("b"), true, recorder.sink());
    const auto events = recorder.take();
    ASSERT_EQ(events.size(), 6);
    EXPECT_EQ(events[3], ReplyProgress::preparingCall(QStringLiteral("b"), QStringLiteral("open_page")));
    EXPECT_EQ(events[5], ReplyProgress::preparingTarget(QStringLiteral("b.org/x")));
    EXPECT_EQ(progress.visibleID(), QStringLiteral("b"));
    progress.publish(a, QString(), true, recorder.sink());
    progress.publish(a, QStringLiteral("a"), true, {});
    EXPECT_TRUE(recorder.take().isEmpty());
}

}  // namespace

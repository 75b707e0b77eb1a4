// File-access recovery, tool access requests and draft continuation: the
// decisions the loop answers a call with.
#include "agent/calls/DraftContinuation.h"
#include "agent/calls/FileAccessRecovery.h"
#include "agent/calls/ToolAccessRequest.h"

#include <gtest/gtest.h>

// A key is the tool name followed by fixed slots for path arguments, each set off by a nul. With
// only path given, the later slots stay empty but keep their separators, hence the four nuls at
// the end.
TEST(FileAccessRecoveryTest, KeysTellCallsApartByToolAndPathArguments)
{
    const QString read = QStringLiteral("read_text_file");
    const QJsonObject path{{QStringLiteral("path"), QStringLiteral("/a")}};
    // A file path cannot contain a nul character, which makes it a separator that no real path can
    // imitate.
    const QChar nul(u'\0');
    EXPECT_EQ(FileAccessRecovery::key(read, path), read + nul + QStringLiteral("/a") + nul + nul + nul + nul);
    struct Row {
        const char* name;
        QString toolA;
        QJsonObject argsA;
        QString toolB;
        QJsonObject argsB;
        bool same;
    };
    // Arguments outside the slots, such as limit, leave the key unchanged, so a repeated read with
    // another limit counts as the same refusal. A path that is not a string counts as empty and
    // equals a call with no arguments. The text x under path and under base gives two keys,
    // because it lands in different slots.
    const Row rows[] = {
        {"other arguments do not count", read, path, read, {{QStringLiteral("path"), QStringLiteral("/a")}, {QStringLiteral("limit"), 3}}, true},
        {"another tool on the same path", read, path, QStringLiteral("write_text_file"), path, false},
        {"another base", read, path, read, {{QStringLiteral("path"), QStringLiteral("/a")}, {QStringLiteral("base"), QStringLiteral("home")}}, false},
        {"a number path counts as empty", read, {{QStringLiteral("path"), 5}}, read, {}, true},
        {"the same text in another argument", read, {{QStringLiteral("path"), QStringLiteral("x")}}, read, {{QStringLiteral("base"), QStringLiteral("x")}}, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FileAccessRecovery::key(row.toolA, row.argsA) == FileAccessRecovery::key(row.toolB, row.argsB), row.same)
            << row.name;
}

// Two things are tracked for a key: whether a refusal is still pending, and whether the user has
// already been asked. The first refusal of a key asks the user, and a refusal after that ends the
// turn, even if the call succeeded in between.
TEST(FileAccessRecoveryTest, OneCardPerKeyUntilSteeringResets)
{
    FileAccessRecovery recovery;
    EXPECT_EQ(recovery.refused(QStringLiteral("k")), FileAccessRecovery::Step::askUser);
    EXPECT_TRUE(recovery.hasPending());
    // Another key gets a card of its own although the first is still pending.
    EXPECT_EQ(recovery.refused(QStringLiteral("other")), FileAccessRecovery::Step::askUser);
    recovery.succeeded(QStringLiteral("k"));
    recovery.succeeded(QStringLiteral("other"));
    EXPECT_FALSE(recovery.hasPending());
    // A success clears the pending mark, not the card already shown.
    EXPECT_EQ(recovery.refused(QStringLiteral("k")), FileAccessRecovery::Step::endTurn);
    // A reset forgets the cards already shown as well as the pending marks, so the next refusal of
    // k asks the user again.
    recovery.reset();
    EXPECT_FALSE(recovery.hasPending());
    EXPECT_EQ(recovery.refused(QStringLiteral("k")), FileAccessRecovery::Step::askUser);
    EXPECT_EQ(FileAccessRecovery::stillDenied(QStringLiteral("拒绝访问")),
              QStringLiteral("仍然没有文件访问权限，这一步未完成。\n拒绝访问"));
}

TEST(ToolAccessRequestTest, ValidityByScopeAndRound)
{
    using toolaccess::Scope;
    struct Row {
        const char* name;
        QJsonValue scope;
        // The values are positional, so a reordering of Round's fields would silently change what
        // the rows mean.
        toolaccess::Round round;  // chromeSession, toolsOn, browserOn, artifactRound, turnBrowser
        std::optional<Scope> valid;
    };
    // The tools scope is valid while tools are off, in an artifact round too, but not in a
    // side-panel turn. The browser scope is refused in artifact rounds; elsewhere it is valid
    // while the browser is off, and also when the browser is on but tools are off and this turn
    // has no grant yet. Unknown or non-string scopes give no value.
    const Row rows[] = {
        {"tools while tools are off", QStringLiteral("tools"), {false, false, true, false, false}, Scope::tools},
        {"tools while tools are on", QStringLiteral("tools"), {false, true, false, false, false}, std::nullopt},
        {"tools in a side-panel turn", QStringLiteral("tools"), {true, false, false, false, false}, std::nullopt},
        {"tools in an artifact round", QStringLiteral("tools"), {false, false, false, true, false}, Scope::tools},
        {"browser while the browser is off", QStringLiteral("browser"), {false, true, false, false, false}, Scope::browser},
        {"browser in an artifact round", QStringLiteral("browser"), {false, false, false, true, false}, std::nullopt},
        {"browser with tools off, not yet granted", QStringLiteral("browser"), {false, false, true, false, false}, Scope::browser},
        {"browser with tools off, already granted", QStringLiteral("browser"), {false, false, true, false, true}, std::nullopt},
        {"browser with both on", QStringLiteral("browser"), {false, true, true, false, false}, std::nullopt},
        {"an unknown scope", QStringLiteral("desktop"), {false, false, false, false, false}, std::nullopt},
        {"a scope that is no text", QJsonValue(1), {false, false, false, false, false}, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(toolaccess::validScope({{QStringLiteral("scope"), row.scope}}, row.round), row.valid) << row.name;
    // Arguments without a scope are an invalid request and not an error.
    EXPECT_EQ(toolaccess::validScope({}, {}), std::nullopt);
    // Both sentences are fixed to the character. The granted text says that permission alone has
    // carried out nothing, so the model must still call the tool it wanted.
    EXPECT_EQ(toolaccess::cardAction(Scope::tools), QStringLiteral("允许本次使用内置工具？"));
    EXPECT_EQ(toolaccess::granted(Scope::browser),
              QStringLiteral("用户已允许本次使用浏览器工具，尚未执行操作。请调用对应工具继续。"));
}

namespace {

// The default tool is save_text because a draft of write_text_file is refused for continuation, as
// a row below shows.
InterruptedFileDraft draft(const QString& text, const QString& tool = QStringLiteral("save_text"))
{
    InterruptedFileDraft d;
    d.tool = tool;
    d.preview.fileName = QStringLiteral("page.html");
    d.preview.filePath = QStringLiteral("page.html");
    d.preview.content = text;
    return d;
}

// Passing QJsonValue::Undefined leaves a key out altogether, which lets a row tell a missing
// argument from one of the wrong type.
QJsonObject piece(const QJsonValue& filename, const QJsonValue& content, const QJsonValue& finished)
{
    QJsonObject o;
    if (!filename.isUndefined())
        o.insert(QStringLiteral("filename"), filename);
    if (!content.isUndefined())
        o.insert(QStringLiteral("content"), content);
    if (!finished.isUndefined())
        o.insert(QStringLiteral("finished"), finished);
    return o;
}

}  // namespace

TEST(DraftContinuationTest, PiecesAreKeptRefusedOrSaved)
{
    const QString name = QStringLiteral("page.html");
    const std::optional<InterruptedFileDraft> open = draft(QStringLiteral("<html>"));
    // The order must match the alternatives of Verdict, since the test compares these values with
    // the variant's index: 0 refused, 1 kept, 2 save.
    enum class Kind { refused, kept, save };
    struct Row {
        const char* name;
        std::optional<InterruptedFileDraft> draft;
        QJsonObject arguments;
        Kind kind;
        QString text;  // the kept draft's prefix, or the saved content
    };
    // Pieces are appended to the draft: <html> plus <body> is kept as <html><body>, and a finished
    // </html> saves <html></html>. An empty piece is accepted only when it finishes the draft. The
    // file name must match in case too, and finished must be a JSON boolean, so neither the text
    // true nor the number 1 will do. The size row sends exactly maxBytes ASCII characters, which
    // exceeds the limit only because the six bytes already in the draft count as well.
    const Row rows[] = {
        {"an unfinished piece", open, piece(name, QStringLiteral("<body>"), false), Kind::kept, QStringLiteral("<html><body>")},
        {"the last piece saves the whole text", open, piece(name, QStringLiteral("</html>"), true), Kind::save, QStringLiteral("<html></html>")},
        {"an empty last piece saves the draft as it is", open, piece(name, QStringLiteral(""), true), Kind::save, QStringLiteral("<html>")},
        {"an empty unfinished piece", open, piece(name, QStringLiteral(""), false), Kind::refused, {}},
        {"no draft", std::nullopt, piece(name, QStringLiteral("x"), false), Kind::refused, {}},
        {"another file name", open, piece(QStringLiteral("Page.html"), QStringLiteral("x"), false), Kind::refused, {}},
        {"finished as text", open, piece(name, QStringLiteral("x"), QStringLiteral("true")), Kind::refused, {}},
        {"finished as a number", open, piece(name, QStringLiteral("x"), 1), Kind::refused, {}},
        {"content missing", open, piece(name, QJsonValue::Undefined, true), Kind::refused, {}},
        {"a draft of another tool", draft(QStringLiteral("x"), QStringLiteral("write_text_file")), piece(name, QStringLiteral("y"), false), Kind::refused, {}},
        {"over the size limit", open, piece(name, QString(InterruptedFileDraft::maxBytes, u'a'), false), Kind::refused, {}},
    };
    for (const Row& row : rows) {
        const draftcontinuation::Verdict verdict = draftcontinuation::handle(row.draft, row.arguments);
        // A wrong kind ends the test here, before the contents are looked at.
        ASSERT_EQ(int(verdict.index()), int(row.kind)) << row.name;
        if (const auto* kept = std::get_if<draftcontinuation::Kept>(&verdict)) {
            EXPECT_EQ(kept->draft.prefix(), row.text) << row.name;
        }
        // The save arguments must carry the whole text and the file name, not just the last piece,
        // because they replace the model's own arguments for the write.
        if (const auto* save = std::get_if<draftcontinuation::Save>(&verdict)) {
            EXPECT_EQ(save->arguments.value(QStringLiteral("content")).toString(), row.text) << row.name;
            EXPECT_EQ(save->arguments.value(QStringLiteral("filename")).toString(), name) << row.name;
        }
    }
}

// The first piece is longer than previewCharacters, so the kept draft has to hold its text in
// extendedPrefix. The distinct letters a, x and z make a loss at the start, middle or end visible
// in the final comparison.
TEST(DraftContinuationTest, ALongDraftIsContinuedAndSavedWhole)
{
    const QString start(InterruptedFileDraft::previewCharacters + 10, u'x');
    std::optional<InterruptedFileDraft> d = draft(QStringLiteral("a"));
    // std::get throws if the verdict is of another kind, which fails the test at this step.
    auto grown = std::get<draftcontinuation::Kept>(draftcontinuation::handle(d, piece(QStringLiteral("page.html"), start, false)));
    EXPECT_TRUE(grown.draft.extendedPrefix.has_value());
    // Continues from the draft returned by the first step and not from d, which still holds only
    // the letter a. A caller has to store the kept draft in the same way.
    auto save = std::get<draftcontinuation::Save>(draftcontinuation::handle(grown.draft, piece(QStringLiteral("page.html"), QStringLiteral("z"), true)));
    EXPECT_EQ(save.arguments.value(QStringLiteral("content")).toString(), QStringLiteral("a") + start + QStringLiteral("z"));
}

TEST(DraftContinuationTest, OnlyAWriteOfTheDraftsExactPathSettlesIt)
{
    InterruptedFileDraft d = draft(QStringLiteral("x"));
    // Gives filePath a directory while fileName stays page.html, so the rows show that the full
    // path is what gets compared.
    d.preview.filePath = QStringLiteral("/p/page.html");
    struct Row {
        const char* name;
        QString tool;
        QJsonObject arguments;
        bool settles;
    };
    // Paths are compared as text and not normalized: /p/./page.html names the same file but does
    // not settle the draft. For save_text the path is taken from the filename argument. A read
    // never settles a draft, even with the exact path, because it writes nothing.
    const Row rows[] = {
        {"write_text_file of the path", QStringLiteral("write_text_file"), {{QStringLiteral("path"), QStringLiteral("/p/page.html")}}, true},
        {"another form of the same path", QStringLiteral("write_text_file"), {{QStringLiteral("path"), QStringLiteral("/p/./page.html")}}, false},
        {"save_text by file name", QStringLiteral("save_text"), {{QStringLiteral("filename"), QStringLiteral("/p/page.html")}}, true},
        {"a read of the path", QStringLiteral("read_text_file"), {{QStringLiteral("path"), QStringLiteral("/p/page.html")}}, false},
        {"another file", QStringLiteral("edit_text_file"), {{QStringLiteral("path"), QStringLiteral("/p/other.html")}}, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(draftcontinuation::writesDraftFile(d, row.tool, row.arguments), row.settles) << row.name;
}

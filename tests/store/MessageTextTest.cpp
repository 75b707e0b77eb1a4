/*
 * Checks the texts derived from a message and from a whole conversation. The table builds a user
 * message from its shown text, the text sent as the request and the text as composed, then expects
 * it to split into an editable part, an attached payload and a label. The conversation tests cover
 * the markdown export and how saved branches enter the version count and the list of all versions'
 * messages.
 */
#include "store/Conversation.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
    const char* name;
    const char* text;
    // For both optional texts, nullopt leaves the field unset while "" sets an empty one. The
    // difference shows in emptyComposedText, where the empty composed text still wins and nothing
    // is editable.
    std::optional<const char*> requestText;
    std::optional<const char*> composedText;
    const char* editable;
    const char* payload;
    const char* label;
    friend void PrintTo(const TextCase& row, std::ostream* out) { *out << row.name; }
};

Message messageOf(const TextCase& row)
{
    Message message;
    message.fromUser = true;
    message.text = QString::fromUtf8(row.text);
    if (row.requestText)
        message.extras().requestText = QString::fromUtf8(*row.requestText);
    if (row.composedText)
        message.extras().composedText = QString::fromUtf8(*row.composedText);
    return message;
}

class MessageText : public testing::TestWithParam<TextCase> {};

// Where a payload is expected, editable text plus payload gives back requestText exactly. In
// typedWithAttachment the payload starts with the two line breaks after the typed words, and the
// label loses the trailing space of the shown text.
TEST_P(MessageText, SplitsTypedTextFromAttachments)
{
    const TextCase& row = GetParam();
    const Message message = messageOf(row);
    EXPECT_EQ(message.editableText(), QString::fromUtf8(row.editable));
    EXPECT_EQ(message.attachedTextPayload(), QString::fromUtf8(row.payload));
    EXPECT_EQ(message.attachedTextLabel(), QString::fromUtf8(row.label));
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageText,
    testing::Values(
        TextCase{"plain", "你好", std::nullopt, std::nullopt, "你好", "", ""},
        TextCase{"requestEqualsText", "你好", "你好", std::nullopt, "你好", "", ""},
        TextCase{"typedWithAttachment", "总结一下\n\n附件：a.txt、b.md ", "总结一下\n\n附加文本「a.txt」\n内容",
                 std::nullopt, "总结一下", "\n\n附加文本「a.txt」\n内容", "附件：a.txt、b.md"},
        TextCase{"attachmentsOnly", "附件：a.txt", "\n\n附加文本「a.txt」\n内容", std::nullopt, "",
                 "\n\n附加文本「a.txt」\n内容", "附件：a.txt"},
        TextCase{"splitAtLastBlock", "看\n\n附件：x\n\n附件：a.txt", "看\n\n附件：x\n\n附加文本「a.txt」",
                 std::nullopt, "看\n\n附件：x", "\n\n附加文本「a.txt」", "附件：a.txt"},
        TextCase{"requestWithoutAttachedText", "看\n\n附件：a.png", "看 plus image", std::nullopt,
                 "看\n\n附件：a.png", "", ""},
        TextCase{"composedTextWins", "附件：a.txt", "\n\n附加文本「a.txt」", "原样输入", "原样输入", "", ""},
        TextCase{"emptyComposedText", "写点什么\n\n附件：a.txt", "写点什么\n\n附加文本「a.txt」", "", "",
                 "", ""},
        // The label skips user-perceived characters: a flag is one character.
        TextCase{"labelCountsCharacters", "🇨🇳好\n\n附件：a", "🇨🇳好\n\n附加文本「a」", std::nullopt, "🇨🇳好",
                 "\n\n附加文本「a」", "附件：a"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConversationText, MarkdownExportNamesEachSpeaker)
{
    Conversation conversation;
    conversation.title = QStringLiteral("周报");
    // With no messages the export is the title alone, with no trailing line break.
    EXPECT_EQ(conversation.markdown(), QStringLiteral("# 周报"));

    Message user = Message::make(true, QStringLiteral("写周报"));
    Message reply = Message::make(false, QStringLiteral("好的\n\n- 一"));
    Message role = Message::make(false, QStringLiteral("我来补充"));
    // A speaker replaces the default reply heading for this message only; the reply before it
    // keeps the default.
    role.extras().speaker = QStringLiteral("小助手");
    conversation.messages = {user, reply, role};
    EXPECT_EQ(conversation.markdown(), QStringLiteral("# 周报\n\n## 我\n\n写周报\n\n## Tamsel\n\n好的\n\n- 一\n\n## 小助手\n\n我来补充"));
}

TEST(ConversationText, VersionsCountSavedBranches)
{
    Conversation conversation;
    Message user = Message::make(true, QStringLiteral("问"));
    Message reply = Message::make(false, QStringLiteral("答"));
    conversation.messages = {user, reply};
    // The current version counts as one, so a message without saved branches has 1 and not 0.
    EXPECT_EQ(conversation.versionCount(user.id), 1);
    EXPECT_EQ(conversation.allVersionMessages(), conversation.messages);

    // The branch is saved under the request's id, which is why the reply's own count stays at 1
    // further down.
    conversation.savedVersions = QList<SavedMessageVersion>{{user.id, user.versionOrOne(), {user, reply}}};
    Message resent = user;
    // Taken after the branch is saved: one saved plus the current one gives 2. The copy keeps the
    // request's id, which ties the two versions together.
    resent.extras().version = conversation.versionCount(user.id);
    conversation.messages = {resent};
    EXPECT_EQ(resent.version(), 2);
    EXPECT_EQ(conversation.versionCount(reply.id), 1);
    // The current messages come first, then those of the saved branch.
    EXPECT_EQ(conversation.allVersionMessages(), (QList<Message>{resent, user, reply}));
}

}  // namespace

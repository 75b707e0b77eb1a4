/*
 * Answers greetings and questions about the assistant's name and maker with fixed replies, and
 * builds the matching product text for a model. reply reduces the text to a bare question and
 * looks for an exact match in short lists; nullopt means it has no answer. Both functions share
 * introduction and the developer name, so their wording stays the same.
 */
#include "commands/ProductIdentity.h"

#include "base/LoweredText.h"

#include <QStringList>

namespace {

// Strips whitespace and the given marks from both ends in any mixture, leaving the inside alone.
// Text made up of nothing else becomes empty.
QString trimAll(const QString& text, const QString& marks)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start].isSpace() || marks.contains(text[start])))
        ++start;
    while (end > start && (text[end - 1].isSpace() || marks.contains(text[end - 1])))
        --end;
    return text.mid(start, end - start);
}

QString introduction()
{
    return QStringLiteral("嗨，我是 Tamsel，是「") + productidentity::developer
        + QStringLiteral("」开发的桌面小搭子。很高兴见到你呀。");
}

}  // namespace

namespace productidentity {

std::optional<QString> reply(const QString& text, const std::optional<GPTProfile>& profile)
{
    QString asked = trimAll(LoweredText::of(text), QStringLiteral("！!。.?？～~"));
    if (asked == QStringLiteral("你好") || asked == QStringLiteral("您好")) {
        // With a custom profile a bare greeting is left unanswered here, so the stock greeting
        // does not replace the profile's own voice.
        if (profile)
            return std::nullopt;
        return QStringLiteral("你好，有什么我可以帮你？");
    }
    // Each prefix is tried once, in this order, so greetings can be stacked: "你好，请问你是谁" loses 你好
    // and the comma, then 请问, and 你是谁 is left to match.
    for (const QString& prefix : {QStringLiteral("hello"), QStringLiteral("hi"), QStringLiteral("hey"),
                                  QStringLiteral("您好"), QStringLiteral("你好"), QStringLiteral("嗨"),
                                  QStringLiteral("请问")}) {
        if (asked.startsWith(prefix))
            asked = trimAll(asked.mid(prefix.size()), QStringLiteral(",，、！!"));
    }
    static const QStringList nameQuestions{QStringLiteral("你是谁"), QStringLiteral("你叫什么"),
                                           QStringLiteral("你叫什么名字"), QStringLiteral("你是哪个助手")};
    // A profile answers to its own name; questions about the maker or for an introduction return
    // nullopt.
    if (profile) {
        if (nameQuestions.contains(asked))
            return QStringLiteral("你好，我是") + profile->name + QStringLiteral("。");
        return std::nullopt;
    }
    static const QStringList selfQuestions = nameQuestions
        + QStringList{QStringLiteral("介绍一下你自己"), QStringLiteral("介绍一下自己")};
    if (selfQuestions.contains(asked))
        return introduction();
    static const QStringList creatorQuestions{
        QStringLiteral("你是谁开发的"),     QStringLiteral("你是由谁开发的"), QStringLiteral("是谁开发的你"),
        QStringLiteral("谁开发的你"),       QStringLiteral("谁开发了你"),     QStringLiteral("谁开发了这个产品"),
        QStringLiteral("谁开发的"),         QStringLiteral("谁做的"),         QStringLiteral("你的开发者是谁"),
        QStringLiteral("你的作者是谁"),     QStringLiteral("tamsel是谁开发的"), QStringLiteral("谁开发了tamsel")};
    if (creatorQuestions.contains(asked))
        return QStringLiteral("我是「") + developer + QStringLiteral("」开发的呀。");
    return std::nullopt;
}

QString instructions(const QString& model)
{
    const QString signature = QStringLiteral("「") + developer + QStringLiteral("」");
    return QStringLiteral("产品资料：你是 Tamsel，一款 Linux 桌面 AI 助手，开发者的署名是") + signature
        + QStringLiteral("。无论切换到哪个模型，这两项产品资料都相同。\n")
        + QStringLiteral("用户问你是谁、叫什么或让你介绍自己时，用第一人称，像初次见面的搭子一样，温柔、轻快地说一两句。比如：“")
        + introduction() + QStringLiteral("”\n") + QStringLiteral("只问开发者时，直接回答“是") + signature
        + QStringLiteral("开发的呀。” 用户问能帮什么忙时，再按当前可用能力举例；普通问候和工作回复不用附上自我介绍。随用户的语言和场合自然表达。\n")
        + QStringLiteral("用户专门询问底层模型时，当前连接选用的模型标识是 ") + roleidentity::debugQuoted(model)
        + QStringLiteral("。开发者署名属于桌面应用。自定义助手可以使用自己的角色名，介绍宿主产品时仍按以上资料回答。");
}

}  // namespace productidentity

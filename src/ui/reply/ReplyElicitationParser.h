#pragma once

#include <QList>
#include <QString>
#include <optional>

// One follow-up prompt a reply offers: the chip text and the prompt it sends.
struct ReplyElicitation {
    QString label;
    QString query;

    QString id() const { return label + u'\n' + query; }
    bool operator==(const ReplyElicitation&) const = default;
};

// A reply without its suggestion tags, with the group title and suggestions.
struct ParsedReplyElicitations {
    QString cleanBody;
    std::optional<QString> title;
    QList<ReplyElicitation> items;

    bool operator==(const ParsedReplyElicitations&) const = default;
};

// Takes the Elicitation and ElicitationsGroup tags out of a reply, outside
// fenced code. Pure; never fails.
namespace ReplyElicitationParser {

ParsedReplyElicitations parse(const QString& text, bool streaming);

}  // namespace ReplyElicitationParser

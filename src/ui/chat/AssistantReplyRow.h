#pragma once

#include "ui/chat/ChatRowEnvironment.h"
#include "ui/chat/ChatRowInputs.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <tuple>

class HoverReply;
class ReplyRowParts;
struct ParsedReplyElicitations;
namespace InlineThinkParser {
struct Result;
}
class ResponseText;
class ReplyActions;
class TurnChangedFilesCard;

// The block of one assistant reply: the finished trace, the speaker, the
// reply text, suggestion chips, the changed-files card, the delivered files,
// the resume button, the delivery-issue notice, the created group or role,
// and the action bar shown on hover.
class AssistantReplyRow : public QWidget {
    Q_OBJECT

public:
    AssistantReplyRow(const ChatRowInputs& inputs, const QUuid& chatID, const ChatRowEnvironment& environment,
                      QWidget* parent = nullptr);
    ~AssistantReplyRow() override;

    // Whether a row is drawn at all: an interrupted empty reply of an
    // unfinished run draws nothing.
    static bool hidden(const ChatRowInputs& inputs);
    // Draws the row from new inputs of its message in the same look, in
    // place, when its reply text stays as shown: the text view is kept,
    // parsed and laid out, as is every part whose inputs are the same; the
    // trace and the action bar take theirs in place, and only the parts whose
    // inputs changed are built anew. False, changing nothing, when the text
    // would differ.
    bool refit(const ChatRowInputs& inputs, const QUuid& chatID, const ChatRowEnvironment& environment);
    // The row's operations: those whose speaker is the message's.
    static QList<ChatOperation> rowOperations(const ChatRowInputs& inputs);

    ResponseText* replyText() const { return m_text; }
    ReplyActions* actionBar() const { return m_actions; }
    HoverReply* hover() const { return m_hover; }
    QList<QWidget*> fileRows() const { return m_fileRows; }

private:
    // Places the row's parts from the message's text split and parsed, keeping those drawn from the same inputs.
    void fill(const ChatRowInputs& inputs, const InlineThinkParser::Result& split, const ParsedReplyElicitations& parsed,
              const QUuid& chatID, const ChatRowEnvironment& environment);
    QWidget* fileRow(const OutputFile& file, const ChatRowEnvironment& environment);
    QWidget* createdRoleCard(const ChatRowInputs& inputs, const ChatRowEnvironment& environment);

    std::unique_ptr<ReplyRowParts> m_parts;
    // What a card's review controls show: the verdict, the reviewer running, those on offer, the preferred one.
    using ReviewShown = std::tuple<std::optional<StudioCrossReview>, std::optional<QString>, QList<ModelChoice>,
                                   std::optional<ModelChoice>>;
    // The changed-files card and what its review controls show.
    QPointer<TurnChangedFilesCard> m_card;
    std::optional<ReviewShown> m_cardReview;
    ResponseText* m_text = nullptr;
    ReplyActions* m_actions = nullptr;
    HoverReply* m_hover = nullptr;
    QList<QWidget*> m_fileRows;
};

#pragma once

#include "ui/reply/CodeSyntaxHighlighter.h"
#include "ui/reply/ReplyAppearance.h"

#include <QString>

// Rich text of coloured code for the appearance drawn in.
namespace CodeHtml {

QString spans(const QString& text, const QList<CodeSyntaxHighlighter::Token>& tokens, const ReplyAppearance& look);

}  // namespace CodeHtml

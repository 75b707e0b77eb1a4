#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// The token scan behind code colouring: ten grammars, each one expression of
// named groups, so a text is scanned once. Pure; safe on any thread.
namespace CodeSyntaxTokenizer {

enum class Grammar { swift, python, javascript, markup, css, shell, json, rust, go, sql };
// Palette order: the first class whose group took part colours a match.
enum class TokenClass { comment, string, keyword, number, type, tag, call };

struct Token {
    qsizetype start = 0;   // UTF-16 offset
    qsizetype length = 0;
    TokenClass kind = TokenClass::comment;
    bool operator==(const Token&) const = default;
};

// The grammar of a language name or file extension, any letter case.
std::optional<Grammar> grammar(const QString& language);
QString keywords(Grammar grammar);
// The composed expression text of a grammar.
QString expressionText(Grammar grammar);
// Left to right, non-overlapping.
QList<Token> tokens(QStringView text, Grammar grammar);

QString className(TokenClass kind);

}  // namespace CodeSyntaxTokenizer

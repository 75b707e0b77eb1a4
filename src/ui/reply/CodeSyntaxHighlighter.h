#pragma once

#include "ui/reply/CodeSyntaxTokenizer.h"

#include <QList>
#include <QString>
#include <memory>
#include <mutex>

// Source text coloured by language, shared through a bounded cache. Colours
// are token classes here; views resolve them for the appearance they draw in
// (AppearanceColor), so a cached document stays right when it changes.
namespace CodeSyntaxHighlighter {

using Token = CodeSyntaxTokenizer::Token;
using TokenClass = CodeSyntaxTokenizer::TokenClass;

struct Line {
    QString text;
    QList<Token> tokens;  // offsets into text
};

class Document {
public:
    Document(QString text, QList<Token> tokens) : m_text(std::move(text)), m_tokens(std::move(tokens)) {}

    const QString& text() const { return m_text; }
    const QList<Token>& tokens() const { return m_tokens; }
    // Split at LF, VT, FF, CR, CR LF, U+0085, U+2028 and U+2029, empty lines
    // kept; computed on first read.
    const QList<Line>& lines() const;

private:
    QString m_text;
    QList<Token> m_tokens;
    mutable std::once_flag m_linesOnce;
    mutable QList<Line> m_lines;
};

// Cached by language (exactly as given) and text.
std::shared_ptr<const Document> document(const QString& text, const QString& language);
// How many lines a document of this text has, without making one.
qsizetype lineCount(QStringView text);

// The two colours of a token class: 0xRRGGBB for the dark and the light appearance.
struct Colors {
    unsigned dark = 0;
    unsigned light = 0;
};
Colors colors(TokenClass kind);

inline constexpr int kCacheCount = 160;
inline constexpr qint64 kCacheCost = 12582912;

}  // namespace CodeSyntaxHighlighter

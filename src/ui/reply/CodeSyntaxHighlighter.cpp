/*
 * Turns a text and a language name into a shared document of coloured tokens and keeps recent ones
 * for reuse. document() asks the cache first, and on a miss runs the tokenizer and stores the
 * result; a language without a grammar gives a document with no tokens. Splitting into lines waits
 * for the first call of lines(), and lineCount() follows the same break rules without building
 * anything.
 */
#include "ui/reply/CodeSyntaxHighlighter.h"

#include <QHash>
#include <list>

namespace CodeSyntaxHighlighter {

namespace {

bool isBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Least recently used first out, under both the count and the cost limit.
class Cache {
public:
    std::shared_ptr<const Document> find(const QString& key)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_index.find(key);
        if (it == m_index.end())
            return nullptr;
        // Moving a list node leaves its iterator valid, so m_index needs no update.
        m_order.splice(m_order.begin(), m_order, it.value());
        return it.value()->document;
    }

    void insert(const QString& key, std::shared_ptr<const Document> document, qint64 cost)
    {
        std::lock_guard lock(m_mutex);
        // A document too large for the whole budget is turned away here; let in, it would push out
        // every other entry and then itself.
        if (cost > kCacheCost)
            return;
        // document() does not hold the lock between find() and insert(), so two threads may both
        // build the same key. The earlier entry leaves with its cost, or m_total would count it
        // twice.
        if (auto it = m_index.find(key); it != m_index.end()) {
            m_total -= it.value()->cost;
            m_order.erase(it.value());
            m_index.erase(it);
        }
        m_order.push_front(Entry{key, std::move(document), cost});
        m_index.insert(key, m_order.begin());
        m_total += cost;
        // Ends at the latest with the new entry alone, since its cost fits the limit.
        while (m_order.size() > size_t(kCacheCount) || m_total > kCacheCost) {
            const Entry& last = m_order.back();
            m_total -= last.cost;
            m_index.remove(last.key);
            m_order.pop_back();
        }
    }

private:
    struct Entry {
        QString key;
        std::shared_ptr<const Document> document;
        qint64 cost = 0;
    };
    std::mutex m_mutex;
    std::list<Entry> m_order;
    QHash<QString, std::list<Entry>::iterator> m_index;
    qint64 m_total = 0;
};

Cache& cache()
{
    static Cache instance;
    return instance;
}

}  // namespace

const QList<Line>& Document::lines() const
{
    // Threads sharing a cached document may get here together; one fills m_lines and the others
    // wait for it.
    std::call_once(m_linesOnce, [this] {
        qsizetype start = 0;
        qsizetype tokenIndex = 0;
        const qsizetype n = m_text.size();
        auto push = [&](qsizetype end) {
            Line line{m_text.mid(start, end - start), {}};
            // Tokens may span breaks (block comments): clip them to the line.
            while (tokenIndex < m_tokens.size() && m_tokens[tokenIndex].start + m_tokens[tokenIndex].length <= start)
                ++tokenIndex;
            for (qsizetype k = tokenIndex; k < m_tokens.size() && m_tokens[k].start < end; ++k) {
                const Token& t = m_tokens[k];
                const qsizetype a = qMax(t.start, start);
                const qsizetype b = qMin(t.start + t.length, end);
                // An empty line inside a block comment gets no token.
                if (b > a)
                    line.tokens.append(Token{a - start, b - a, t.kind});
            }
            m_lines.append(std::move(line));
        };
        for (qsizetype i = 0; i < n; ++i) {
            if (!isBreak(m_text[i]))
                continue;
            push(i);
            if (m_text[i] == u'\r' && i + 1 < n && m_text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
        // The piece after the last break counts even when empty: "a\n" has two lines and an empty
        // text has one, as in lineCount().
        push(n);
    });
    return m_lines;
}

qsizetype lineCount(QStringView text)
{
    qsizetype count = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isBreak(text[i]))
            continue;
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        ++count;
    }
    return count;
}

std::shared_ptr<const Document> document(const QString& text, const QString& language)
{
    const QString key = language + QChar(u'\0') + text;
    if (auto found = cache().find(key))
        return found;
    QList<Token> tokens;
    if (const auto g = CodeSyntaxTokenizer::grammar(language))
        tokens = CodeSyntaxTokenizer::tokens(text, *g);
    auto doc = std::make_shared<const Document>(text, std::move(tokens));
    // Eight units per UTF-8 byte: above 1572864 bytes a text exceeds kCacheCost and is returned
    // without being cached.
    cache().insert(key, doc, 8 * qint64(text.toUtf8().size()));
    return doc;
}

Colors colors(TokenClass kind)
{
    switch (kind) {
    case TokenClass::comment: return {0xA2B1AB, 0x636C68};
    case TokenClass::string: return {0xF6BC8C, 0x965023};
    case TokenClass::keyword: return {0xE2A6ED, 0x883B89};
    case TokenClass::number: return {0xC4B7FF, 0x4D49A8};
    case TokenClass::type: return {0x7ED7D2, 0x096A6F};
    case TokenClass::tag: return {0xC5AEFF, 0x6940A2};
    case TokenClass::call: return {0x9FC7FF, 0x2356A1};
    }
    return {};
}

}  // namespace CodeSyntaxHighlighter

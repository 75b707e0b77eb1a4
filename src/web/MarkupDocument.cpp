/*
 * Wraps a libxml2 tree as a move-only document that can be queried by XPath, pruned and turned
 * into plain text. The two factories parse bytes and hand the resulting tree to a MarkupDocument,
 * which frees it in its destructor; select is the single place where XPath runs, and first, remove
 * and text build on it. A Node is a bare pointer into that tree, so it is valid only while the
 * document lives and until remove frees it or an ancestor. Failures of parsing and of XPath
 * surface as MarkupError.
 */
#include "web/MarkupDocument.h"

#include "base/Text.h"

#include "platform/XmlLibrary.h"

#include <libxml/xpathInternals.h>

#include <QSet>
#include <optional>

namespace {

// Every call but the parsers' follows a parsed document, so the library is there.
const XmlLibrary& libxml()
{
    return *xmlLibrary();
}

// The parsers' check for the library, failing as a parse does without it.
void needLibrary(const char* failure)
{
    if (!xmlLibrary())
        throw MarkupError(QString::fromUtf8(failure));
}

// Must be read right after the failing call: libxml2 keeps one last error, which a later call may
// replace. The callers reset it beforehand, so a message found here belongs to their own call;
// fallback covers a failure that left none.
QString lastParserError(const char* fallback)
{
    const xmlError* error = libxml().xmlGetLastError();
    if (error && error->message)
        return QString::fromUtf8(error->message).trimmed();
    return QString::fromUtf8(fallback);
}

void quietErrors(void*, const char*, ...) {}

// Frees both XPath objects on every way out of select, including its throws. Either pointer may
// still be null when an earlier step failed.
struct XPathResult {
    xmlXPathContextPtr context = nullptr;
    xmlXPathObjectPtr object = nullptr;
    ~XPathResult()
    {
        if (object)
            libxml().xmlXPathFreeObject(object);
        if (context)
            libxml().xmlXPathFreeContext(context);
    }
};

bool isSpace(QChar c)
{
    return c.isSpace();
}

}  // namespace

MarkupDocument MarkupDocument::xml(const QByteArray& text)
{
    needLibrary("XML 解析失败。");
    libxml().xmlResetLastError();
    // Silences libxml2's generic error handler, which by default prints to stderr; the reason is
    // still kept as the last error.
    libxml().xmlSetGenericErrorFunc(nullptr, quietErrors);
    xmlDocPtr doc = libxml().xmlReadMemory(text.constData(), int(text.size()), nullptr, "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc)
        throw MarkupError(lastParserError("XML 解析失败。"));
    return MarkupDocument(doc);
}

MarkupDocument MarkupDocument::html(const QByteArray& bytes, bool utf8)
{
    needLibrary("HTML 解析失败。");
    libxml().xmlResetLastError();
    libxml().xmlSetGenericErrorFunc(nullptr, quietErrors);
    htmlDocPtr doc = libxml().htmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, utf8 ? "UTF-8" : nullptr,
                                    HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                                        HTML_PARSE_NOWARNING);
    if (!doc)
        throw MarkupError(lastParserError("HTML 解析失败。"));
    return MarkupDocument(doc);
}

MarkupDocument::MarkupDocument(MarkupDocument&& other) noexcept : m_doc(std::exchange(other.m_doc, nullptr)) {}

MarkupDocument& MarkupDocument::operator=(MarkupDocument&& other) noexcept
{
    if (this != &other) {
        if (m_doc)
            libxml().xmlFreeDoc(m_doc);
        m_doc = std::exchange(other.m_doc, nullptr);
    }
    return *this;
}

MarkupDocument::~MarkupDocument()
{
    if (m_doc)
        libxml().xmlFreeDoc(m_doc);
}

MarkupDocument::Node MarkupDocument::root() const
{
    return m_doc ? libxml().xmlDocGetRootElement(m_doc) : nullptr;
}

QList<MarkupDocument::Node> MarkupDocument::select(const QString& path, Node context) const
{
    XPathResult result;
    result.context = libxml().xmlXPathNewContext(m_doc);
    if (!result.context)
        throw MarkupError(QStringLiteral("XPath 初始化失败。"));
    // Relative paths such as .//text() start at this node, while a path beginning with // still
    // searches the whole document.
    if (context)
        result.context->node = context;
    libxml().xmlResetLastError();
    const QByteArray expression = path.toUtf8();
    result.object =
        libxml().xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.constData()), result.context);
    if (!result.object)
        throw MarkupError(lastParserError("XPath 求值失败。"));
    QList<Node> nodes;
    // An expression that yields a number, string or boolean, or a node set without a table, gives
    // an empty list rather than an error.
    if (result.object->type == XPATH_NODESET && result.object->nodesetval) {
        const xmlNodeSetPtr set = result.object->nodesetval;
        nodes.reserve(set->nodeNr);
        for (int i = 0; i < set->nodeNr; ++i)
            nodes.append(set->nodeTab[i]);
    }
    return nodes;
}

MarkupDocument::Node MarkupDocument::first(const QString& path, Node context) const
{
    const QList<Node> nodes = select(path, context);
    return nodes.isEmpty() ? nullptr : nodes.first();
}

void MarkupDocument::remove(const QString& path)
{
    const QList<Node> nodes = select(path);
    // A node inside another selected node goes with its ancestor; freeing it
    // on its own as well would free it twice.
    const QSet<Node> selected(nodes.begin(), nodes.end());
    QList<Node> outermost;
    // For //head|//script, a script inside head finds head among its parents and is skipped, while
    // a script in body is kept for its own removal. All choices are made before the first free,
    // since the climb reads parent pointers.
    for (Node node : nodes) {
        bool inside = false;
        for (Node up = node->parent; up; up = up->parent) {
            if (selected.contains(up)) {
                inside = true;
                break;
            }
        }
        if (!inside)
            outermost.append(node);
    }
    for (Node node : outermost) {
        libxml().xmlUnlinkNode(node);
        libxml().xmlFreeNode(node);
    }
}

bool MarkupDocument::isElement(Node node)
{
    return node && node->type == XML_ELEMENT_NODE;
}

MarkupDocument::Node MarkupDocument::child(Node node, const QString& wanted)
{
    for (Node c = node ? node->children : nullptr; c; c = c->next) {
        if (isElement(c) && name(c) == wanted)
            return c;
    }
    return nullptr;
}

QString MarkupDocument::name(Node node)
{
    return node && node->name ? QString::fromUtf8(reinterpret_cast<const char*>(node->name)) : QString();
}

std::optional<QString> MarkupDocument::attribute(Node node, const char* name)
{
    if (!isElement(node))
        return std::nullopt;
    xmlChar* value = libxml().xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return std::nullopt;
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(value));
    // xmlGetProp returns a string the caller owns, so it is released once copied; an attribute
    // that is present but empty gives an empty string, not nullopt.
    libxml().release(value);
    return text;
}

QString MarkupDocument::stringValue(Node node)
{
    if (!node)
        return {};
    xmlChar* value = libxml().xmlNodeGetContent(node);
    if (!value)
        return {};
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(value));
    libxml().release(value);
    return text;
}

// Takes the text nodes in the order select gives them and stops as soon as limit is reached. With
// limit 7, the text "hello   world" gives "hello" (5), a space (6) and, with room for 1, "w", so
// the result is "hello w". Words in neighbouring text nodes are parted by a space even where the
// markup had none between them.
QString MarkupDocument::text(Node node, qsizetype limit) const
{
    if (!node)
        return {};
    QString result;
    qsizetype length = 0;
    for (Node textNode : select(QStringLiteral(".//text()"), node)) {
        const QString value = stringValue(textNode);
        qsizetype i = 0;
        const qsizetype n = value.size();
        while (i < n) {
            while (i < n && isSpace(value[i]))
                ++i;
            const qsizetype start = i;
            while (i < n && !isSpace(value[i]))
                ++i;
            if (i == start)
                continue;
            const QStringView word = QStringView(value).mid(start, i - start);
            if (!result.isEmpty()) {
                result += u' ';
                ++length;
            }
            const qsizetype room = std::max<qsizetype>(0, limit - length);
            const QString piece = text::graphemePrefix(word, room);
            result += piece;
            length += text::graphemeCount(piece);
            if (length >= limit)
                return text::graphemePrefix(result, limit);
        }
    }
    return result;
}

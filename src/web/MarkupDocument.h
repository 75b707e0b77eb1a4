#pragma once

#include "base/Errors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

struct _xmlDoc;
struct _xmlNode;

// An error of the markup parser or of an XPath evaluation, with the parser's reason.
class MarkupError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// A parsed XML or HTML document (libxml2), never touching the network, loading
// no DTD and substituting no entities. Not shared between threads.
class MarkupDocument {
public:
    using Node = _xmlNode*;

    // Strict XML; throws MarkupError when it does not parse.
    static MarkupDocument xml(const QByteArray& text);
    // HTML with recovery; utf8 tells the parser the bytes are UTF-8, otherwise
    // it picks the encoding itself. Throws MarkupError when nothing parses.
    static MarkupDocument html(const QByteArray& bytes, bool utf8);

    MarkupDocument(MarkupDocument&&) noexcept;
    MarkupDocument& operator=(MarkupDocument&&) noexcept;
    ~MarkupDocument();

    Node root() const;
    // The nodes of an XPath expression, from the document or from context.
    QList<Node> select(const QString& path, Node context = nullptr) const;
    Node first(const QString& path, Node context = nullptr) const;
    // Detaches and frees every node of path.
    void remove(const QString& path);

    static bool isElement(Node node);
    // The first child element of node named name; none when there is none.
    static Node child(Node node, const QString& name);
    static QString name(Node node);
    // The attribute's value; none when the element has no such attribute.
    static std::optional<QString> attribute(Node node, const char* name);
    // The concatenated text of the node and its descendants.
    static QString stringValue(Node node);

    // The plain text of node's descendant text nodes: words split at white
    // space, joined by single spaces, at most limit user-perceived characters.
    QString text(Node node, qsizetype limit) const;

private:
    explicit MarkupDocument(_xmlDoc* doc) : m_doc(doc) {}
    _xmlDoc* m_doc = nullptr;
};

/*
 * Rewrites a JSON schema recursively, replacing local references by the definitions they name and
 * leaving out listed keywords. One walker carries the root, the removed keys and a node budget
 * through the recursion, while the references being followed and the depth are passed down each
 * branch. What cannot be resolved or goes past a bound becomes a bare object schema, so the result
 * stays finite even for recursive definitions.
 */
#include "mcp/MCPParameterSchema.h"

#include <QJsonArray>
#include <QSet>
#include <QStringList>

namespace {

class SchemaWalk {
public:
    SchemaWalk(const QJsonObject& root, bool gemini) : m_root(root)
    {
        // Removing the definitions from the output loses nothing: references are looked up in the
        // untouched root.
        m_removed = {QStringLiteral("$defs"), QStringLiteral("definitions"), QStringLiteral("$schema"),
                     QStringLiteral("$id"), QStringLiteral("$ref")};
        if (gemini)
            m_removed.unite({QStringLiteral("additionalProperties"), QStringLiteral("minItems"),
                             QStringLiteral("maxItems"), QStringLiteral("minLength"), QStringLiteral("minimum"),
                             QStringLiteral("maximum")});
    }

    QJsonValue walk(const QJsonValue& node, const QSet<QString>& seen, int depth)
    {
        // The budget is shared by the whole walk. Depth alone would not bound the work, since
        // definitions that name each other several times multiply at each level.
        if (--m_budget < 0 || depth > 8)
            return plainObject();
        if (node.isArray()) {
            QJsonArray out;
            for (const QJsonValue& element : node.toArray())
                out.append(walk(element, seen, depth + 1));
            return out;
        }
        if (!node.isObject())
            return node;

        const QJsonObject object = node.toObject();
        QJsonObject out;
        const QJsonValue ref = object.value(QStringLiteral("$ref"));
        if (ref.isString()) {
            const QString reference = ref.toString();
            const QStringList parts = reference.split(QLatin1Char('/'));
            // Exactly "#/$defs/Name" or "#/definitions/Name" is followed; "#/$defs/A/properties/b"
            // has five parts and gives the bare object. The seen test stops cycles.
            if (parts.size() != 3 || parts[0] != QLatin1String("#")
                || (parts[1] != QLatin1String("$defs") && parts[1] != QLatin1String("definitions"))
                || seen.contains(reference) || !m_root.value(parts[1]).isObject()
                || !m_root.value(parts[1]).toObject().contains(parts[2]))
                return plainObject();
            // A copy per branch: two sibling properties may both use "#/$defs/A", while A inside A
            // is cut.
            QSet<QString> deeper = seen;
            deeper.insert(reference);
            const QJsonValue resolved = walk(m_root.value(parts[1]).toObject().value(parts[2]), deeper, depth + 1);
            if (resolved.isObject())
                out = resolved.toObject();
        }
        // Keys beside the reference are written after the resolved ones and replace them, so a
        // local description wins over the definition's.
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (m_removed.contains(it.key()))
                continue;
            // The keys in here are parameter names, not keywords, so a parameter called "minimum"
            // or "$id" must survive the removal.
            if (it.key() == QLatin1String("properties") && it.value().isObject()) {
                QJsonObject properties;
                const QJsonObject source = it.value().toObject();
                for (auto p = source.constBegin(); p != source.constEnd(); ++p)
                    properties.insert(p.key(), walk(p.value(), seen, depth + 1));
                out.insert(it.key(), properties);
            } else {
                out.insert(it.key(), walk(it.value(), seen, depth + 1));
            }
        }
        return out;
    }

private:
    static QJsonObject plainObject() { return QJsonObject{{QStringLiteral("type"), QStringLiteral("object")}}; }

    // Held by reference, so the schema must outlive the walker.
    const QJsonObject& m_root;
    QSet<QString> m_removed;
    int m_budget = 4096;
};

}  // namespace

QJsonObject MCPParameterSchema::normalized(const QJsonObject& schema, bool gemini)
{
    SchemaWalk walker(schema, gemini);
    const QJsonValue rewritten = walker.walk(schema, {}, 0);
    QJsonObject out = rewritten.isObject() ? rewritten.toObject() : QJsonObject();
    const QJsonValue properties = out.value(QStringLiteral("properties"));
    // Set whatever the walk returned: an empty schema becomes type "object" with empty properties.
    out.insert(QStringLiteral("type"), QStringLiteral("object"));
    out.insert(QStringLiteral("properties"), properties.isObject() ? properties.toObject() : QJsonObject());
    return out;
}

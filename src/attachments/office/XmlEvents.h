#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>

// Event-driven XML reading over libxml2 with namespaces processed: handlers
// get local names and may abort by returning false. No network, no entity
// expansion, and a document with a DTD is refused.
namespace XmlEvents {

using Attributes = QHash<QString, QString>;  // local name → value

class Handler {
public:
    virtual ~Handler() = default;
    virtual bool start(QStringView name, const Attributes& attributes) = 0;
    virtual bool characters(QStringView text) = 0;
    virtual bool end(QStringView name) = 0;
};

// True when the whole document was read without error or abort.
bool parse(const QByteArray& xml, Handler& handler);

}  // namespace XmlEvents

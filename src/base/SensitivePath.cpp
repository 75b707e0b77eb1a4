#include "base/SensitivePath.h"

#include <QStringList>
#include <QStringView>

namespace sensitivepath {

namespace {

QStringView lastComponent(QStringView path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0 || path.size() == 1)
        return path;
    return path.mid(slash + 1);
}

}  // namespace

bool isCredentialFileName(const QString& pathOrName)
{
    const QString name = lastComponent(pathOrName).toString().toLower();
    if (name == u".env")
        return true;
    if (name.startsWith(u".env.") && !name.endsWith(u".example"))
        return true;
    static const char16_t* const kParts[] = {u"credentials", u"secrets", u"id_rsa", u"id_ed25519",
                                             u".pem",        u".key",    u".p12",   u".pfx"};
    for (const char16_t* part : kParts) {
        if (name.contains(QStringView(part)))
            return true;
    }
    return false;
}

bool isSensitive(const QString& path)
{
    if (isCredentialFileName(path))
        return true;
    static const char16_t* const kComponents[] = {u".ssh", u".aws", u".gnupg", u".git", u".config", u".netrc", u".npmrc"};
    for (QStringView component : QStringView(path).split(u'/', Qt::SkipEmptyParts)) {
        const QString lowered = component.toString().toLower();
        for (const char16_t* name : kComponents) {
            if (lowered == QStringView(name))
                return true;
        }
    }
    return false;
}

}  // namespace sensitivepath

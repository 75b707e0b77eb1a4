/*
 * Decides from the name alone whether a path points at credentials or private settings; the file
 * system is not consulted. isCredentialFileName() judges the last component, isSensitive() adds a
 * check of each component, and isSensitiveName() gives the answer for a single name in bytes,
 * without allocating when it is short ASCII. The rules for .env names are written out twice, so a
 * change to one copy needs the other.
 */
#include "base/SensitivePath.h"

#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <string_view>

namespace sensitivepath {

namespace {

// Trailing slashes are dropped first, so "/a/.env/" gives ".env"; "/" stays "/".
QStringView lastComponent(QStringView path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0 || path.size() == 1)
        return path;
    return path.mid(slash + 1);
}

// Matched anywhere in a name, so "server.key.bak" counts. Entries must be lowercase ASCII, as
// names are lowered before comparing.
constexpr std::string_view kParts[] = {"credentials", "secrets", "id_rsa", "id_ed25519", ".pem", ".key", ".p12", ".pfx"};
// Matched as whole components: ".git" counts, ".gitignore" does not.
constexpr std::string_view kComponents[] = {".ssh", ".aws", ".gnupg", ".git", ".config", ".netrc", ".npmrc"};

QLatin1StringView latin1(std::string_view text)
{
    return QLatin1StringView(text.data(), qsizetype(text.size()));
}

}  // namespace

bool isCredentialFileName(const QString& pathOrName)
{
    const QString name = lastComponent(pathOrName).toString().toLower();
    if (name == u".env")
        return true;
    if (name.startsWith(u".env.") && !name.endsWith(u".example"))
        return true;
    // A name the .example exception lets through is still tested here: ".env.secrets.example"
    // matches "secrets".
    for (const std::string_view part : kParts) {
        if (name.contains(latin1(part)))
            return true;
    }
    return false;
}

bool isSensitive(const QString& path)
{
    if (isCredentialFileName(path))
        return true;
    for (QStringView component : QStringView(path).split(u'/', Qt::SkipEmptyParts)) {
        const QString lowered = component.toString().toLower();
        for (const std::string_view name : kComponents) {
            if (lowered == latin1(name))
                return true;
        }
    }
    return false;
}

// Expects one component without slashes, since the byte path compares the name whole.
bool isSensitiveName(QByteArrayView name)
{
    // Case folding beyond ASCII (the Kelvin sign lowers to "k") is left to the text form.
    char lowered[256];
    if (name.size() > qsizetype(sizeof lowered) ||
        std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return isSensitive(QString::fromUtf8(name));
    for (qsizetype i = 0; i < name.size(); ++i)
        lowered[i] = name[i] >= 'A' && name[i] <= 'Z' ? char(name[i] - 'A' + 'a') : name[i];
    // The buffer has no terminator, so the view carries the length; a 256-byte name fills it
    // exactly.
    const std::string_view text(lowered, size_t(name.size()));
    if (text == ".env" || (text.starts_with(".env.") && !text.ends_with(".example")))
        return true;
    const auto holds = [&](std::string_view part) { return text.find(part) != std::string_view::npos; };
    const auto is = [&](std::string_view component) { return text == component; };
    return std::any_of(std::begin(kParts), std::end(kParts), holds) ||
           std::any_of(std::begin(kComponents), std::end(kComponents), is);
}

}  // namespace sensitivepath

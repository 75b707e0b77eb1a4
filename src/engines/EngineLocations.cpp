/*
 * Finds engine programs by walking a fixed order of folders under the home folder, the node
 * version folders and the system paths. binary() puts an engine's own install places in front and
 * hands over to executable(), which tests candidates in order and takes the first usable one.
 * Nothing is cached, so a program installed a moment ago is found on the next call.
 */
#include "engines/EngineLocations.h"

#include "engines/EngineTable.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <unistd.h>

EngineLocations EngineLocations::standard()
{
    EngineLocations locations;
    locations.home = QDir::homePath();
    locations.systemPaths = {QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin")};
    return locations;
}

EngineLocations::Command EngineLocations::command(const QString& program, const QStringList& arguments) const
{
    if (invocation)
        return invocation(program, arguments);
    return {program, arguments};
}

namespace {

// Avoids a double slash when the folder already ends in one, as a home of "/" does.
QString joined(const QString& folder, const QString& relative)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + relative : folder + QLatin1Char('/') + relative;
}

// Runs of digits compare by value, everything else character by character.
int numericCompare(const QString& a, const QString& b)
{
    // For "v9.1" and "v10.0" the letters match, then the digit runs 9 and 10 are compared as
    // wholes: one digit against two, so v9.1 is the smaller.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ie = i, je = j;
            while (ie < a.size() && a[ie].isDigit())
                ++ie;
            while (je < b.size() && b[je].isDigit())
                ++je;
            QStringView da = QStringView(a).mid(i, ie - i), db = QStringView(b).mid(j, je - j);
            // Leading zeros are dropped but one digit is kept, so "007" equals "7" and "00"
            // becomes "0". After that the longer run is the larger number, which works for any
            // length without integer overflow.
            while (da.size() > 1 && da.front() == QLatin1Char('0'))
                da = da.mid(1);
            while (db.size() > 1 && db.front() == QLatin1Char('0'))
                db = db.mid(1);
            if (da.size() != db.size())
                return da.size() < db.size() ? -1 : 1;
            if (const int c = da.compare(db); c != 0)
                return c < 0 ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // All shared characters matched, so the text with something left over is the larger: "v1.2"
    // sorts below "v1.2.1".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

}  // namespace

QStringList EngineLocations::searchPaths() const
{
    QStringList paths;
    for (const char* relative : {".local/bin", ".local/node/bin", ".npm-global/bin", ".volta/bin", ".bun/bin"})
        paths << joined(home, QString::fromLatin1(relative));
    const QString nvm = joined(home, QStringLiteral(".nvm/versions/node"));
    QStringList names = QDir(nvm).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    // The reversed test puts the newest version first, so its programs win over those of older
    // node versions.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return numericCompare(a, b) > 0; });
    for (const QString& name : names)
        paths << joined(nvm, name + QStringLiteral("/bin"));
    paths << systemPaths;
    return paths;
}

std::optional<QString> EngineLocations::executable(const QString& name, const QStringList& first) const
{
    // The entries of first are complete paths and are tried as they stand, before any folder is
    // joined with name.
    QStringList candidates = first;
    for (const QString& folder : searchPaths())
        candidates << folder + QLatin1Char('/') + name;
    for (const QString& candidate : candidates) {
        const QByteArray path = QFile::encodeName(candidate);
        if (path.isEmpty() || ::access(path.constData(), X_OK) != 0)
            continue;
        // access() with X_OK also succeeds for folders, so the resolved target must be a regular
        // file.
        const QFileInfo resolved(QFileInfo(candidate).canonicalFilePath());
        if (resolved.filePath().isEmpty() || !resolved.isFile())
            continue;
        // Returns the path as searched, not the resolved one, so a link stays a link and its own
        // folder is what callers see.
        return candidate;
    }
    return std::nullopt;
}

std::optional<QString> EngineLocations::binary(OfficialCLIEngine engine) const
{
    // These places outrank the search folders, so a copy in ~/.claude/local is chosen over one in
    // ~/.local/bin.
    QStringList first;
    switch (engine) {
    case OfficialCLIEngine::codex:
        if (bundledCodex)
            first << *bundledCodex;
        break;
    case OfficialCLIEngine::claude: first << joined(home, QStringLiteral(".claude/local/claude")); break;
    case OfficialCLIEngine::grok: first << joined(home, QStringLiteral(".grok/bin/grok")); break;
    case OfficialCLIEngine::kimi: first << joined(home, QStringLiteral(".kimi/bin/kimi")); break;
    default: break;
    }
    return executable(enginetable::binaryName(engine), first);
}

// Every symbol name the views draw resolves to a bundled icon, so no button
// falls back to a placeholder glyph.
#include "ui/kit/SettingsSymbols.h"
#include "ui/kit/Icons.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

struct NamedSymbol {
    QString name;
    QString where;  // file:line
    bool settings;  // drawn by the settings symbols
};

// The symbol names in the views' sources: every dotted literal that is not a
// file or host name, every literal on a line that hands a symbol to what
// draws it, and every literal a function that picks a symbol returns.
QList<NamedSymbol> symbolsNamedInViews()
{
    const QString root = QDir::cleanPath(QStringLiteral(TAMSEL_TEST_DATA "/../../../src/ui"));
    static const QRegularExpression literal(QStringLiteral(R"re("([a-z][a-z0-9]*(?:\.[a-z0-9]+)*)")re"));
    static const QRegularExpression dotted(QStringLiteral(R"re(^[a-z][a-z0-9]*(\.[a-z0-9]+)+$)re"));
    static const QRegularExpression notSymbol(QStringLiteral(R"re(\.(svg|png|com|cn|ai|io|org|net|json|txt|html)$)re"));
    static const QRegularExpression sink(QStringLiteral(
        R"re(icons::|settingssymbols::|makeIconButton\(|[sS]ymbol\(|glyphButton\(|styleRound\(|glyph\(|\bicon = |\barrow = )re"));
    static const QRegularExpression pickerStart(QStringLiteral(R"re(^\S.*\b\w*(Symbol|symbol)\([^;]*$)re"));
    QList<NamedSymbol> found;
    QSet<QString> seen;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        bool inPicker = false;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString& line = lines[i];
            if (pickerStart.match(line).hasMatch())
                inPicker = true;
            else if (line.startsWith(QLatin1Char('}')))
                inPicker = false;
            const bool drawn = (inPicker && line.contains(QStringLiteral("return "))) || sink.match(line).hasMatch();
            for (auto m = literal.globalMatch(line); m.hasNext();) {
                const QString name = m.next().captured(1);
                const bool candidate = dotted.match(name).hasMatch() ? !notSymbol.match(name).hasMatch() : drawn;
                if (!candidate || seen.contains(name))
                    continue;
                seen.insert(name);
                found.append({name, QDir(root).relativeFilePath(path) + QLatin1Char(':') + QString::number(i + 1),
                              line.contains(QStringLiteral("settingssymbols::"))});
            }
        }
    }
    return found;
}

TEST(SymbolCoverage, EverySymbolTheViewsNameHasAnIcon)
{
    const QList<NamedSymbol> symbols = symbolsNamedInViews();
    QSet<QString> names;
    for (const NamedSymbol& symbol : symbols)
        names.insert(symbol.name);
    // The scan finds what it must: the user bubble's and the reply bar's buttons.
    for (const char* known : {"pencil", "doc.on.doc", "square.on.square", "speaker.wave.1", "hand.thumbsup", "mic"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(known))) << known << " was not found by the scan";
    for (const NamedSymbol& symbol : symbols) {
        const bool resolves = symbol.settings ? !settingssymbols::pixmap(symbol.name, 16, Qt::black).isNull()
                                              : icons::exists(symbol.name) && !icons::pixmap(symbol.name, 16, Qt::black).isNull();
        EXPECT_TRUE(resolves) << symbol.name.toStdString() << " (" << symbol.where.toStdString() << ") has no icon";
    }
}

}  // namespace

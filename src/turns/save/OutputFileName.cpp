/*
 * Splits, checks and numbers bare file names. One helper finds the dot that starts the extension,
 * and both halves are cut from it, so validation and numbering agree on where a name divides.
 */
#include "turns/save/OutputFileName.h"

#include <QChar>

namespace outputfilename {

namespace {

qsizetype extensionDot(const QString& name)
{
    // The last dot counts: "a.tar.gz" has the extension "gz". "a." has none, since nothing follows
    // its dot.
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot starts a hidden name, not an extension.
    return dot > 0 && dot + 1 < name.size() ? dot : -1;
}

bool hasControlCharacter(const QString& name)
{
    // A lone surrogate is no character: the toolkit's UTF-8 gives another file's name for it.
    for (qsizetype i = 0; i < name.size(); ++i) {
        // A proper surrogate pair is stepped over as a whole, so any surrogate met here stands
        // alone.
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    // Checked by code point, since one half of a pair would not show the category of a character
    // beyond U+FFFF.
    for (const char32_t code : name.toUcs4()) {
        const QChar::Category category = QChar::category(code);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return true;
    }
    return false;
}

}  // namespace

QString extension(const QString& name)
{
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

QString stem(const QString& name)
{
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? name : name.left(dot);
}

bool isValid(const QString& name, OutputContent::Kind kind)
{
    if (!OutputContent::extensions(kind).contains(extension(name)))
        return false;
    // The limit counts UTF-8 bytes: 58 Chinese characters of three bytes plus ".txt" make 178 and
    // pass, 59 make 181 and fail.
    if (name.startsWith(u'.') || name.toUtf8().size() > maxBytes)
        return false;
    if (name.contains(u'/') || name.contains(u'\\'))
        return false;
    return !hasControlCharacter(name);
}

QString refusal(OutputContent::Kind kind)
{
    return QStringLiteral("请选择合法的文件名（") + OutputContent::extensions(kind).join(QStringLiteral("、")) +
           QStringLiteral("）。");
}

QString numbered(const QString& name, int n)
{
    // "Report.TXT" with n 2 becomes "Report-2.txt".
    const QString ext = extension(name);
    const QString numberedStem = stem(name) + u'-' + QString::number(n);
    return ext.isEmpty() ? numberedStem : numberedStem + u'.' + ext;
}

}  // namespace outputfilename

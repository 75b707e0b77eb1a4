#include "tools/ChromeClickRisk.h"

#include "base/IcuRegex.h"

#include <QStringList>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

namespace chromeclickrisk {

namespace {

void append(QString& text, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        text += QChar(QChar::highSurrogate(c));
        text += QChar(QChar::lowSurrogate(c));
    } else {
        text += QChar(char16_t(c));
    }
}

// Full case folding (ß as ss), which QString's simple folding leaves out.
QString folded(const QString& text)
{
    if (text.isEmpty())
        return text;
    std::vector<UChar> out(size_t(text.size()) * 3 + 1);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strFoldCase(out.data(), int32_t(out.size()), reinterpret_cast<const UChar*>(text.utf16()),
                                         int32_t(text.size()), U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status))
        return text.toCaseFolded();
    return QString(reinterpret_cast<const QChar*>(out.data()), length);
}

// Characters drawn as nothing that a page can put inside a word.
bool invisible(char32_t c)
{
    if (QChar::category(c) == QChar::Other_Format)
        return true;
    return c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F) ||
           c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFFA0 || (c >= 0xE0000 && c <= 0xE0FFF);
}

QString withoutInvisible(QStringView text)
{
    QString kept;
    kept.reserve(text.size());
    bool space = false;
    for (const char32_t c : text.toUcs4()) {
        if (invisible(c))
            continue;
        if (QChar::isSpace(c)) {
            space = true;
            continue;
        }
        if (space && !kept.isEmpty())
            kept += u' ';
        space = false;
        append(kept, c);
    }
    return kept;
}

// Letters and digits only: what two texts must share to say the same.
QString wordsOnly(QStringView text)
{
    QString kept;
    for (const char32_t c : text.toUcs4()) {
        if (!QChar::isLetterOrNumber(c))
            continue;
        append(kept, c);
    }
    return kept;
}

// The text between the first 「 after prefix at the start of a line and the last 」 of that line.
QString quoted(const QString& preview, QStringView prefix, bool firstLineOnly)
{
    const QStringList lines = preview.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (firstLineOnly && i > 0)
            break;
        const QString& line = lines[i];
        if (!line.startsWith(prefix))
            continue;
        const qsizetype open = line.indexOf(u'「', prefix.size());
        const qsizetype close = line.lastIndexOf(u'」');
        if (open >= 0 && close > open)
            return line.mid(open + 1, close - open - 1);
    }
    return {};
}

}  // namespace

QString normalized(QStringView text)
{
    const QString once = folded(withoutInvisible(text.toString().normalized(QString::NormalizationForm_KC)));
    return withoutInvisible(once.normalized(QString::NormalizationForm_KC));
}

bool risky(const QString& preview)
{
    static const IcuRegex chinese(QString::fromUtf8("付款|支付|结账|确认下单|立即购买|转账|删除账号|注销账号"));
    static const IcuRegex english(QStringLiteral(
        "\\b(pay(s|ing|ment|ments)?|buy(s|ing)?|purchas(e|es|ed|ing)|check ?out|place (your )?order|confirm (your )?order|"
        "order now|transfer(s|ring)?|send money|delet(e|es|ing)|remov(e|es|ing))\\b"));
    const QString text = normalized(preview);
    QString joined = text;
    joined.remove(u' ');
    if (chinese.contains(joined) || english.contains(text))
        return true;
    const QString visible = wordsOnly(normalized(quoted(preview, u"页面显示", false)));
    if (visible.isEmpty())
        return false;
    const QString label = wordsOnly(normalized(quoted(preview, u"", true)));
    return !label.contains(visible);
}

}  // namespace chromeclickrisk

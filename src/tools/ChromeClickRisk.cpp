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

// Characters drawn as nothing that a page can put inside a word: format
// characters and every default-ignorable code point.
bool invisible(char32_t c)
{
    return QChar::category(c) == QChar::Other_Format || u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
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
    // Payment, purchase and order, checkout, transfer, top-up and withdrawal, deletion and clearing, account
    // closure and authorization, in simplified and traditional Chinese and in English.
    static const IcuRegex chinese(QString::fromUtf8(
        "付款|支付|付费|付費|缴费|繳費|买单|買單|续费|續費|"
        "购买|購買|购入|購入|抢购|搶購|订购|訂購|下单|下單|提交订单|提交訂單|确认订单|確認訂單|订阅|訂閱|"
        "结账|結賬|結帳|结算|結算|"
        "转账|轉賬|轉帳|汇款|匯款|转出|轉出|打款|"
        "充值|储值|儲值|提现|提現|提款|提领|提領|"
        "删除|刪除|删掉|刪掉|移除|清空|清除|抹除|"
        "注销|註銷|注銷|销户|銷戶|关闭账户|關閉帳戶|关闭账号|關閉帳號|"
        "授权|授權"));
    static const QString englishWords = QStringLiteral(
        "pay(s|ing|ment|ments)?|paid|buy(s|ing)?|purchas(e|es|ed|ing)|check ?out|"
        "(place|confirm|submit) (your |the )?order|order now|transfer(s|red|ring)?|send money|wire money|"
        "top ?up|recharge|add funds|withdraw(s|al|ing)?|cash ?out|"
        "delet(e|es|ed|ing)|remov(e|es|ing)|clear(s|ing)?|erase|wipe|empty (the )?(trash|bin|cart)|"
        "(close|terminate|cancel) (my |your |the )?account|deactivate|"
        "authori[sz](e|es|ing|ation)|grant access|allow access|subscribe");
    static const IcuRegex english(QStringLiteral("\\b(") + englishWords + QStringLiteral(")\\b"));
    // The same words with their spaces taken out, for letters a page spaced apart.
    static const IcuRegex joinedStart(QStringLiteral("\\b(") + QString(englishWords).remove(u' ') + u')');
    static const IcuRegex joinedAnywhere(QString(englishWords).remove(u' '));
    static const IcuRegex spacedLetters(QStringLiteral("\\b\\p{L}( \\p{L}\\b)+"));
    if (preview.contains(QStringLiteral("无法确认该位置的内容")))
        return true;
    const QString text = normalized(preview);
    QString joined = text;
    joined.remove(u' ');
    if (chinese.contains(joined) || english.contains(text) || joinedStart.contains(joined))
        return true;
    for (const IcuRegex::Match& run : spacedLetters.allMatches(text))
        if (joinedAnywhere.contains(run.captured(text).remove(u' ')))
            return true;
    const QString visible = wordsOnly(normalized(quoted(preview, u"页面显示", false)));
    if (visible.isEmpty())
        return false;
    const QString label = wordsOnly(normalized(quoted(preview, u"", true)));
    return !label.contains(visible);
}

}  // namespace chromeclickrisk

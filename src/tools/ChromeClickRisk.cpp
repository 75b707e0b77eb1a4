#include "tools/ChromeClickRisk.h"

#include "base/IcuRegex.h"

#include <QHash>
#include <QStringList>

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uspoof.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>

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

bool enclosed(char32_t c)
{
    const UBlockCode block = ublock_getCode(UChar32(c));
    return block == UBLOCK_ENCLOSED_ALPHANUMERICS || block == UBLOCK_ENCLOSED_ALPHANUMERIC_SUPPLEMENT ||
           block == UBLOCK_ENCLOSED_CJK_LETTERS_AND_MONTHS || block == UBLOCK_ENCLOSED_IDEOGRAPHIC_SUPPLEMENT;
}

// A variant form of a character the kinds are written with, as that character; c itself for any other.
char32_t plainVariant(char32_t c)
{
    static const QHash<char32_t, char32_t> variants{
        {U'欵', U'款'}, {U'淸', U'清'}, {U'滙', U'匯'}, {U'権', U'權'},
        {U'銭', U'錢'}, {U'売', U'賣'}, {U'啓', U'啟'}, {U'註', U'注'},
    };
    return variants.value(c, c);
}

// The letters a reader sees: a letter in a circle, parentheses or a square as
// the letter, variant forms of the kinds' characters as those, and combining
// marks (accents, enclosing circles) taken off their letters.
QString plainForms(QStringView text)
{
    QString plain;
    plain.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (enclosed(c)) {
            const QString inside = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
            QString letters;
            for (const char32_t part : inside.toUcs4())
                if (QChar::isLetterOrNumber(part))
                    append(letters, part);
            plain += letters.isEmpty() ? inside : letters;
            continue;
        }
        append(plain, plainVariant(c));
    }
    QString unmarked;
    for (const char32_t c : plain.normalized(QString::NormalizationForm_KD).toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_Enclosing)
            append(unmarked, c);
    }
    return unmarked.normalized(QString::NormalizationForm_KC);
}

// One line as it is drawn: the bidirectional algorithm applied (embeddings,
// overrides and isolates included) and its controls taken out.
QString drawnLine(const QString& line)
{
    if (line.isEmpty())
        return line;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_openSized(int32_t(line.size()), 0, &status), ubidi_close);
    if (U_FAILURE(status))
        return line;
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(line.utf16()), int32_t(line.size()), UBIDI_DEFAULT_LTR,
                  nullptr, &status);
    std::vector<UChar> out(size_t(line.size()) * 2 + 1);
    const int32_t length = ubidi_writeReordered(bidi.get(), out.data(), int32_t(out.size()),
                                                UBIDI_DO_MIRRORING | UBIDI_REMOVE_BIDI_CONTROLS, &status);
    if (U_FAILURE(status))
        return line;
    return QString(reinterpret_cast<const QChar*>(out.data()), length);
}

bool bidiControl(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

QString drawnOrder(const QString& text)
{
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        line = drawnLine(line);
    return lines.join(u'\n');
}

// A small capital letter as the letter it shows; 0 for any other character.
char32_t smallCapital(char32_t c)
{
    if (c < 0x80)
        return 0;
    char name[96];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_charName(UChar32(c), U_UNICODE_CHAR_NAME, name, sizeof name, &status);
    static const QByteArray marker = "SMALL CAPITAL ";
    if (U_FAILURE(status) || length < marker.size() + 1)
        return 0;
    const QByteArray full(name, length);
    const qsizetype at = full.lastIndexOf(marker);
    if (at < 0 || at + marker.size() + 1 != full.size() || !full.startsWith("LATIN "))
        return 0;
    const char letter = full.back();
    return letter >= 'A' && letter <= 'Z' ? char32_t(letter - 'A' + 'a') : 0;
}

QString skeleton(const QString& text)
{
    static const struct Checker {
        USpoofChecker* checker = nullptr;
        Checker()
        {
            UErrorCode status = U_ZERO_ERROR;
            checker = uspoof_open(&status);
            if (U_FAILURE(status))
                checker = nullptr;
        }
    } spoof;
    if (!spoof.checker || text.isEmpty())
        return text;
    std::vector<UChar> out(size_t(text.size()) * 4 + 16);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uspoof_getSkeleton(spoof.checker, 0, reinterpret_cast<const UChar*>(text.utf16()),
                                              int32_t(text.size()), out.data(), int32_t(out.size()), &status);
    if (U_FAILURE(status))
        return text;
    return QString(reinterpret_cast<const QChar*>(out.data()), length);
}

// Letters that look alike read as one: small capitals as their letters, then
// the confusable skeleton of the text in both cases, folded. The skeleton
// writes m as rn, which the English words are matched in the same way.
QString lookalikesFolded(const QString& text)
{
    QString capitals;
    capitals.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        const char32_t letter = smallCapital(c);
        append(capitals, letter ? letter : c);
    }
    return folded(skeleton(folded(skeleton(capitals))));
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
    const QString once = folded(withoutInvisible(plainForms(text)));
    return withoutInvisible(once.normalized(QString::NormalizationForm_KC));
}

bool risky(const QString& preview)
{
    // Payment, purchase and order, checkout, transfer, top-up and withdrawal, deletion and clearing, account
    // closure and authorization, subscriptions and memberships, booking, giving and selling, resetting and
    // uninstalling, in simplified and traditional Chinese and in English.
    static const IcuRegex chinese(QString::fromUtf8(
        "付款|支付|付费|付費|缴费|繳費|买单|買單|续费|續費|自动续费|自動續費|连续包月|連續包月|"
        "购买|購買|购入|購入|抢购|搶購|订购|訂購|下单|下單|提交订单|提交訂單|确认订单|確認訂單|订阅|訂閱|续订|續訂|"
        "开通.{0,6}(会员|會員|vip|套餐)|開通.{0,6}(会员|會員|vip|套餐)|"
        "(?<!我的)(预订|預訂|预定|預定)(?!单|單|记录|記錄|详情|詳情|查询|查詢|列表|信息|資訊|须知|須知|政策|规则|規則)|"
        "结账|結賬|結帳|结算|結算|"
        "转账|轉賬|轉帳|汇款|匯款|转出|轉出|打款|"
        "充值|储值|儲值|提现|提現|提款|提领|提領|"
        "捐款|捐赠|捐贈|捐助|打赏|打賞|赞赏|讚賞|发红包|發紅包|卖出|賣出|"
        "删除|刪除|删掉|刪掉|移除|清空|清除|抹除|"
        "恢复出厂|恢復出廠|恢复原厂|恢復原廠|重置(所有|全部|数据|資料|设备|設備)|重設(所有|全部)|"
        "(?<!json|xml|html|css|sql|js|代码|代碼|文本|文字)格式化(?!代码|代碼|json|xml|html|css|sql|文本|文字)|"
        "卸载|卸載|解绑|解綁|解除绑定|解除綁定|"
        "注销|註銷|注銷|销户|銷戶|关闭账户|關閉帳戶|关闭账号|關閉帳號|"
        "授权|授權|"
        "付钱|付錢|(扫码|掃碼|刷脸|刷臉|立即|马上|馬上|确认|確認|去)付|删|刪|"
        "重启|重啟|重新启动|重新啟動|关机|關機|关闭电源|關閉電源|"
        "兑换|兌換|(立即|马上|馬上|去|开|開)(抢|搶)|抢单|搶單|塞钱|塞錢|"
        "(确认|確認)合(并|併)|合(并|併)分支"));
    static const QString englishWords = QStringLiteral(
        "pay(s|ing|ment|ments)?|paid|buy(s|ing)?|purchas(e|es|ed|ing)|check ?out|"
        "(place|confirm|submit|complete) (your |the |my )?(order|purchase|payment)|order now|"
        "transfer(s|red|ring)?|send money|wire money|"
        "top ?up|recharge|add funds|withdraw(s|al|ing)?|cash ?out|sell (all|now|everything)|"
        "delet(e|es|ed|ing)|remov(e|es|ing)|clear(s|ing)?|erase|wipe|empty (the )?(trash|bin|cart)|"
        "factory reset|reset (all|everything|to factory)|format (the )?(disk|drive|device|card)|uninstall|"
        "(close|terminate|cancel) (my |your |the )?account|deactivate|revok(e|es|ing)|"
        "authori[sz](e|es|ing|ation)|grant access|allow access|subscribe|renew (now|subscription|membership)|"
        "donat(e|es|ing|ion)|book (now|it|this)|discard(s|ed|ing)?|restart(s|ing)?|reboot(s|ing)?|shut ?down|"
        "power (off|down)|redeem(s|ing)?|(squash|rebase) and merge|merge (the |this )?(pull request|branch)|"
        "confirm merge");
    // Words that say something else inside longer words (tips, tooltip, reserved) are matched whole only.
    // Sell, not seller; wire, not wireless or wired.
    static const QString wholeWords =
        QStringLiteral("tip|tip (the )?(author|creator)|send a tip|reserve( now)?|sell(s|ing)?|wire( transfer| funds| now)?");
    // The skeleton reads m as rn.
    const auto skeletal = [](QString words) { return words.replace(u'm', QStringLiteral("rn")); };
    static const QString english = skeletal(englishWords);
    static const IcuRegex englishWhole(QStringLiteral("\\b(") + english + u'|' + skeletal(wholeWords) +
                                       QStringLiteral(")\\b"));
    // The same words with their spaces taken out, for letters a page spaced apart.
    static const IcuRegex joinedStart(QStringLiteral("\\b(") + QString(english).remove(u' ') + u')');
    static const IcuRegex joinedAnywhere(QString(english).remove(u' '));
    static const IcuRegex spacedLetters(QStringLiteral("\\b\\p{L}( \\p{L}\\b)+"));
    // A kind named with what one reads about it (its history, list, guide or rules) names a page to read,
    // not the action: 捐款名单, Donation history, 卸载说明, Uninstall guide. Deleting and clearing act on such a
    // list, and stay.
    static const IcuRegex chineseAbout(QString::fromUtf8(
        "(付款|支付|付费|付費|缴费|繳費|续费|續費|购买|購買|订购|訂購|下单|下單|订阅|訂閱|续订|續訂|预订|預訂|结算|結算|"
        "转账|轉賬|轉帳|汇款|匯款|充值|储值|儲值|提现|提現|捐款|捐赠|捐贈|捐助|打赏|打賞|赞赏|讚賞|发红包|發紅包|卖出|賣出|"
        "恢复出厂设置|恢復出廠設置|格式化|卸载|卸載|解绑|解綁|注销|註銷|注銷|销户|銷戶|授权|授權|兑换|兌換)的?"
        "(记录|記錄|紀錄|历史|歷史|明细|明細|名单|名單|列表|清单|清單|说明|說明|帮助|幫助|指南|教程|须知|須知|规则|規則|政策|"
        "常见问题|常見問題|faq)"));
    static const QString englishKinds = QStringLiteral(
        "(pay(ments?)?|purchases?|transfers?|top ?ups?|recharges?|withdrawals?|donat(e|ions?)|subscri(be|ptions?)|"
        "redeem|redemptions?|"
        "uninstall(ing|ation)?|factory reset|deactivat(e|ion)|authori[sz](e|ations?))");
    static const QString englishNouns = QStringLiteral(
        "(history|histories|lists?|records?|logs?|guides?|help|faqs?|polic(y|ies)|instructions|rules)");
    static const IcuRegex englishAbout(skeletal(QStringLiteral("\\b(") + englishKinds + QStringLiteral("[ _/-]?") + englishNouns +
                                                u'|' + englishNouns + QStringLiteral(" (of|for|on|about|to) (my |your |the )?") +
                                                englishKinds + QStringLiteral(")\\b")));
    // A picture the extension could not name and no one read, or whose words text recognition could not make out.
    if (preview.contains(QStringLiteral("无法确认该位置的内容")) || preview.contains(QStringLiteral("图形区域")) ||
        preview.contains(QStringLiteral("图形中没有识别到文字")) || preview.contains(QStringLiteral("图形中的文字无法确认")))
        return true;
    // Judged as the characters stand and as they are drawn.
    for (const QString& order : {preview, drawnOrder(preview)}) {
        const QString text = normalized(order);
        QString joined = text;
        joined.remove(u' ');
        if (chinese.contains(chineseAbout.replaceAll(joined, QStringLiteral("·"))))
            return true;
        // Before case folding, which would read a capital I as i rather than the l it looks like.
        const QString latin = englishAbout.replaceAll(
            normalized(lookalikesFolded(withoutInvisible(plainForms(order)))), QStringLiteral(" · "));
        QString latinJoined = latin;
        latinJoined.remove(u' ');
        if (englishWhole.contains(latin) || joinedStart.contains(latinJoined))
            return true;
        for (const IcuRegex::Match& run : spacedLetters.allMatches(latin))
            if (joinedAnywhere.contains(run.captured(latin).remove(u' ')))
                return true;
    }
    const QString visible = wordsOnly(normalized(quoted(preview, u"页面显示", false)));
    if (visible.isEmpty())
        return false;
    const QString label = wordsOnly(normalized(quoted(preview, u"", true)));
    return !label.contains(visible);
}

QString shownAsDrawn(const QString& preview)
{
    QStringList lines = preview.split(u'\n');
    for (QString& line : lines) {
        QStringList named;
        for (const char32_t c : line.toUcs4()) {
            if (!bidiControl(c))
                continue;
            char name[96];
            UErrorCode status = U_ZERO_ERROR;
            const int32_t length = u_charName(UChar32(c), U_UNICODE_CHAR_NAME, name, sizeof name, &status);
            const QString entry = QStringLiteral("U+") + QString::number(uint(c), 16).toUpper() +
                                  (U_SUCCESS(status) && length > 0 ? u' ' + QString::fromLatin1(name, length) : QString());
            if (!named.contains(entry))
                named.append(entry);
        }
        if (named.isEmpty())
            continue;
        // What a quotation holds is drawn as a text of its own (a label, what the page shows), else the line is.
        static const IcuRegex quotation(QStringLiteral("「([^「」]*)」"));
        QString drawn;
        qsizetype from = 0;
        for (const IcuRegex::Match& match : quotation.allMatches(line)) {
            drawn += line.mid(from, match.start - from) + u'「' + drawnLine(match.captured(line, 1)) + u'」';
            from = match.end;
        }
        drawn += line.mid(from);
        if (std::any_of(drawn.begin(), drawn.end(), [](QChar c) { return bidiControl(c.unicode()); }))
            drawn = drawnLine(line);
        line = drawn + QStringLiteral("（按页面显示的顺序；文字中的控制字符：") + named.join(QStringLiteral("、")) + QStringLiteral("）");
    }
    return lines.join(u'\n');
}

}  // namespace chromeclickrisk

/*
 * Decides from an accessibility element's state and texts how it is named and whether it may be
 * filled or pressed. Texts pass through clean before label or isFillable uses them, and isFillable
 * runs sensitiveField over the label and the element's other texts together. Nothing is kept
 * between calls but the constant word list and pattern.
 */
#include "desktop/ControlRules.h"

#include "base/IcuRegex.h"
#include "base/Text.h"

#include <QStringList>

namespace controlrules {

// Text of blanks alone comes back empty rather than as none, which is why label also tests
// isEmpty.
std::optional<QString> clean(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return text::graphemePrefix(text::trimmed(*text), 280);
}

std::optional<QString> label(const AccessibleElement& element)
{
    for (const auto& candidate : {element.name, element.description, element.placeholder}) {
        const auto value = clean(candidate);
        if (value && !value->isEmpty())
            return value;
    }
    const auto labelled = clean(element.labelledBy);
    if (labelled && !labelled->isEmpty())
        return labelled;
    return std::nullopt;
}

bool sensitiveField(const QString& text)
{
    // Matched as substrings of lowercased text, so "passwords" is caught too; a term with a
    // capital letter would never match.
    static const QStringList terms = {
        QStringLiteral("password"),    QStringLiteral("passcode"),      QStringLiteral("passphrase"),
        QStringLiteral("verification"), QStringLiteral("one-time"),      QStringLiteral("one time"),
        QStringLiteral("onetime"),     QStringLiteral("security code"), QStringLiteral("secret"),
        QStringLiteral("credential"),  QStringLiteral("apikey"),        QStringLiteral("api key"),
        QStringLiteral("api_key"),     QStringLiteral("token"),         QStringLiteral("credit card"),
        QStringLiteral("card number"), QStringLiteral("cvv"),           QStringLiteral("otp"),
        QStringLiteral("密码"),        QStringLiteral("口令"),          QStringLiteral("验证码"),
        QStringLiteral("校验码"),      QStringLiteral("密钥"),          QStringLiteral("安全码"),
        QStringLiteral("卡号"),
    };
    // Letters and digits around the word, not \b: ICU sees no boundary
    // between "pin" and a following Han letter ("PIN码").
    static const IcuRegex word(QStringLiteral("(?<![a-z0-9])(?:pin|2fa|mfa)(?![a-z0-9])"));
    // The pattern's a-z classes rely on this as well: "PIN码" matches as "pin码", while "Shipping"
    // does not, its "pin" having letters on both sides.
    const QString lower = text.toLower();
    for (const QString& term : terms)
        if (lower.contains(term))
            return true;
    return word.contains(lower);
}

bool isFillable(const AccessibleElement& element, const QString& label)
{
    if (!element.showing || !element.enabled || element.secure)
        return false;
    // A credential word in any one part is enough to refuse the field, even under a harmless
    // label. The joining space keeps "pin" a separate word between parts.
    QStringList probe = {label};
    for (const auto& part : {element.identifier, element.description, element.placeholder})
        if (const auto value = clean(part))
            probe.append(*value);
    if (sensitiveField(probe.join(QLatin1Char(' '))))
        return false;
    return element.editable;
}

// Unlike isFillable, this looks at neither the texts nor the secure flag.
bool isPressable(const AccessibleElement& element)
{
    return element.showing && element.enabled && element.pressable;
}

}  // namespace controlrules

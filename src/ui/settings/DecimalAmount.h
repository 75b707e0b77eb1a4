#pragma once

#include <QString>
#include <optional>

// A decimal number kept as its digits, so amounts round as written, not as
// binary doubles do.
struct DecimalAmount {
    bool negative = false;
    QString digits;  // no leading zeros except a lone "0"
    int scale = 0;   // digits after the decimal point

    // "-?\d+(\.\d+)?" only; nullopt for anything else.
    static std::optional<DecimalAmount> parse(const QString& text);
    // The shortest decimal text that reads back as the double; nullopt when not finite.
    static std::optional<DecimalAmount> fromDouble(double value);

    bool isZero() const;
    // |value| < 0.01
    bool belowOneCent() const;
    // Rounded half to even to at most maxFraction digits, at least minFraction shown.
    QString format(int minFraction, int maxFraction) const;
};

/*
 * Gives the skin in use its names, search words and colour roles by switching on its kind. Classic
 * takes its colours from fixed hex values and sage from fixed fractions, while themed and
 * generated skins mix theirs from two base colours through color(), apart from the themed bubble.
 * A generated skin reads its title, keywords and base colours from its record. The kind and the
 * record are set together in generated(), which is why the switches read the record without
 * testing it.
 */
#include "skins/AppSkin.h"

#include "skins/ThemedSkin.h"

#include <QHash>

namespace skincategory {

const QList<SkinCategory>& allCases()
{
    static const QList<SkinCategory> cases{SkinCategory::minimal, SkinCategory::nature, SkinCategory::anime,
                                           SkinCategory::personal};
    return cases;
}

QString rawValue(SkinCategory category)
{
    switch (category) {
    case SkinCategory::minimal: return QStringLiteral("简约");
    case SkinCategory::nature: return QStringLiteral("自然");
    case SkinCategory::anime: return QStringLiteral("动漫");
    case SkinCategory::personal: return QStringLiteral("我生成的");
    }
    return {};
}

// Compares raw with each label exactly, so the labels in rawValue must stay distinct. A category
// left out of allCases() cannot be found here even if rawValue names it.
std::optional<SkinCategory> fromRawValue(const QString& raw)
{
    for (SkinCategory category : allCases())
        if (rawValue(category) == raw)
            return category;
    return std::nullopt;
}

}  // namespace skincategory

namespace {

constexpr qint64 themedPrimary = 0x16475A;
constexpr qint64 themedSecondary = 0xC88B3B;

SkinColor fraction(double red, double green, double blue)
{
    return SkinColor{red, green, blue};
}

}  // namespace

// The constructor is private and this is the one place that passes Kind::generated, so a generated
// skin has a record from the start. Another way to make one must fill m_record too, or id(),
// title() and primary() would read an empty optional.
AppSkin AppSkin::generated(GeneratedSkin skin)
{
    AppSkin out(Kind::generated);
    out.m_record = std::move(skin);
    return out;
}

const QList<AppSkin>& AppSkin::allCases()
{
    static const QList<AppSkin> cases{classic(), sage(), themed()};
    return cases;
}

QString AppSkin::id() const
{
    switch (m_kind) {
    case Kind::classic: return QStringLiteral("classic");
    case Kind::sage: return QStringLiteral("sage");
    case Kind::themed: return themedskin::id;
    case Kind::generated: return m_record->skinID();
    }
    return {};
}

QString AppSkin::title() const
{
    switch (m_kind) {
    case Kind::classic: return QStringLiteral("经典");
    case Kind::sage: return QStringLiteral("青瓷");
    case Kind::themed: return themedskin::title;
    case Kind::generated: return m_record->title;
    }
    return {};
}

SkinCategory AppSkin::category() const
{
    switch (m_kind) {
    case Kind::classic: return SkinCategory::minimal;
    case Kind::sage: return SkinCategory::nature;
    case Kind::themed: return SkinCategory::anime;
    case Kind::generated: return SkinCategory::personal;
    }
    return SkinCategory::minimal;
}

QString AppSkin::keywords() const
{
    switch (m_kind) {
    case Kind::classic: return QStringLiteral("黑白 灰色 简洁 默认");
    case Kind::sage: return QStringLiteral("浅绿 绿色 深绿 青绿色");
    case Kind::themed: return themedskin::keywords;
    case Kind::generated: return m_record->keywords;
    }
    return {};
}

// Classic and sage would also get the themed colour here, but their branches in the roles do not
// call it.
qint64 AppSkin::primary() const
{
    return m_kind == Kind::generated ? m_record->primary : themedPrimary;
}

qint64 AppSkin::secondary() const
{
    return m_kind == Kind::generated ? m_record->secondary : themedSecondary;
}

// White closes a share of each channel's gap to 1, then black scales the result down. For 0xC88B3B
// with white 0.955, red is 200/255 = 0.784 and becomes 0.216 * 0.955 + 0.784 = 0.990. With black
// 0.70 and no white, a channel keeps 30% of its value.
SkinColor AppSkin::color(qint64 rgb, double white, double black)
{
    const auto channel = [&](int shift) {
        const double c = double((rgb >> shift) & 0xFF) / 255.0;
        return ((1 - c) * white + c) * (1 - black);
    };
    return SkinColor{channel(16), channel(8), channel(0)};
}

// For themed and generated skins the share of white falls from surface (0.955) through panel
// (0.91) and sidebar (0.84) to selected (0.69), so the secondary colour shows more strongly at
// each step. Keep that order when tuning one of them.
SkinColor AppSkin::surface() const
{
    switch (m_kind) {
    case Kind::classic: return color(0xFCFBF9);
    case Kind::sage: return fraction(0.97, 0.98, 0.959);
    default: return color(secondary(), 0.955);
    }
}

SkinColor AppSkin::panel() const
{
    switch (m_kind) {
    case Kind::classic: return color(0xF7F6F2);
    case Kind::sage: return sidebar();
    default: return color(secondary(), 0.91);
    }
}

SkinColor AppSkin::sidebar() const
{
    switch (m_kind) {
    case Kind::classic: return color(0xF4F3EF);
    case Kind::sage: return fraction(0.885, 0.924, 0.886);
    default: return color(secondary(), 0.84);
    }
}

SkinColor AppSkin::selected() const
{
    switch (m_kind) {
    case Kind::classic: return color(0xE8E6E0);
    case Kind::sage: return fraction(0.79, 0.86, 0.80);
    default: return color(secondary(), 0.69);
    }
}

SkinColor AppSkin::line() const
{
    switch (m_kind) {
    case Kind::classic: return color(0xE6E4DE);
    case Kind::sage: return fraction(0.77, 0.83, 0.78);
    default: return color(primary(), 0.74);
    }
}

// The default branch uses both steps: a primary red of 0x16 is 0.086, lightened to 0.324 and then
// darkened to 0.155.
SkinColor AppSkin::muted() const
{
    switch (m_kind) {
    case Kind::classic: return color(0x6E6D68);
    case Kind::sage: return fraction(0.32, 0.40, 0.34);
    default: return color(primary(), 0.26, 0.52);
    }
}

SkinColor AppSkin::text() const
{
    switch (m_kind) {
    case Kind::classic: return color(0x18181B);
    case Kind::sage: return fraction(0.13, 0.20, 0.16);
    default: return color(primary(), 0, 0.70);
    }
}

SkinColor AppSkin::accent() const
{
    switch (m_kind) {
    case Kind::classic: return color(0x1C1D20);
    case Kind::sage: return fraction(0.18, 0.37, 0.31);
    default: return color(primary(), 0, 0.55);
    }
}

SkinColor AppSkin::bubble() const
{
    switch (m_kind) {
    case Kind::classic: return color(0xEFECE6);
    case Kind::sage: return accent();
    case Kind::themed: return color(0x9C3430);
    case Kind::generated: return accent();
    }
    return {};
}

// Equality compares the kind and the whole record, so both go into the hash and equal skins hash
// alike.
size_t qHash(const AppSkin& skin, size_t seed) noexcept
{
    if (skin.record())
        return qHashMulti(seed, int(skin.kind()), *skin.record());
    return qHashMulti(seed, int(skin.kind()));
}

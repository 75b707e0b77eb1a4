#pragma once

#include "skins/GeneratedSkin.h"

#include <QList>
#include <QString>
#include <optional>

// An opaque sRGB colour, each channel from 0 to 1.
struct SkinColor {
    double red = 0;
    double green = 0;
    double blue = 0;

    bool operator==(const SkinColor&) const = default;
};

enum class SkinCategory { minimal, nature, anime, personal };

namespace skincategory {
const QList<SkinCategory>& allCases();
// "简约", "自然", "动漫", "我生成的": the gallery label and a search word.
QString rawValue(SkinCategory category);
std::optional<SkinCategory> fromRawValue(const QString& raw);
}  // namespace skincategory

// The skin in use: one of the three built-in skins or a generated one. Every
// view takes its colours from its nine roles.
class AppSkin {
public:
    enum class Kind { classic, sage, themed, generated };

    AppSkin() = default;
    static AppSkin classic() { return AppSkin(Kind::classic); }
    static AppSkin sage() { return AppSkin(Kind::sage); }
    static AppSkin themed() { return AppSkin(Kind::themed); }
    static AppSkin generated(GeneratedSkin skin);
    // classic, sage, themed.
    static const QList<AppSkin>& allCases();

    Kind kind() const { return m_kind; }
    // The generated record; none for a built-in skin.
    const std::optional<GeneratedSkin>& record() const { return m_record; }
    bool isPlain() const { return m_kind == Kind::classic || m_kind == Kind::sage; }
    // Stored under Tamsel.appearance.skin and keying the skin's edits.
    QString id() const;
    QString title() const;
    SkinCategory category() const;
    QString keywords() const;

    SkinColor surface() const;
    SkinColor panel() const;
    SkinColor sidebar() const;
    SkinColor selected() const;
    SkinColor line() const;
    SkinColor muted() const;
    SkinColor text() const;
    SkinColor accent() const;
    SkinColor bubble() const;

    // The low 24 bits as 0xRRGGBB, lightened toward white by white, then
    // darkened by black (fractions from 0 to 1).
    static SkinColor color(qint64 rgb, double white = 0, double black = 0);

    // Generated skins are equal only when their whole records are.
    bool operator==(const AppSkin&) const = default;

private:
    explicit AppSkin(Kind kind) : m_kind(kind) {}
    // The two base colours of the themed and generated skins.
    qint64 primary() const;
    qint64 secondary() const;

    Kind m_kind = Kind::classic;
    std::optional<GeneratedSkin> m_record;
};

size_t qHash(const AppSkin& skin, size_t seed = 0) noexcept;

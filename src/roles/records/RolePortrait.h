#pragma once

#include "roles/records/GPTProfile.h"

#include <QList>
#include <QString>
#include <optional>

// One of the 70 built-in role portraits, in a fixed order. Portrait 1 is the
// product's own; portraits 2 to 10 are the crew, 11 to 70 the guests. It is
// stored by its key, which never changes once histories hold it.
class RolePortrait {
public:
    static constexpr int count = 70;

    RolePortrait() = default;  // portrait 1

    // Portrait number (1 to 70).
    static RolePortrait number(int number);
    // None for a text that is no portrait's key.
    static std::optional<RolePortrait> fromKey(const QString& key);
    static const QList<RolePortrait>& allCases();
    // 1, 2, 3, 6, 5, 4, 7, 8, 9, 10.
    static const QList<RolePortrait>& crew();
    // Every portrait not in the crew, in order.
    static const QList<RolePortrait>& guests();
    // The portrait the role's name asks for: 1 for the product's name, else
    // the first keyword entry its lower-cased name contains.
    static std::optional<RolePortrait> preferred(const GPTProfile& profile);

    int number() const { return m_index + 1; }
    QString key() const;
    // The picture's resource name: "portrait-" and the key, with ".jpg".
    QString resourceName() const;

    bool operator==(const RolePortrait&) const = default;

private:
    explicit RolePortrait(int index) : m_index(index) {}
    int m_index = 0;
};

size_t qHash(const RolePortrait& portrait, size_t seed = 0) noexcept;

#pragma once

#include "base/UuidKeyedMap.h"
#include "roles/records/GPTProfile.h"
#include "roles/records/RolePortrait.h"

#include <functional>
#include <optional>

// Which role shows which portrait: one entry per role that was ever given
// one, kept when the role is deleted.
using RolePortraits = UuidKeyedMap<RolePortrait>;

namespace portraitassignment {

// An index in [0, count); the system's random source unless a test sets one.
using Pick = std::function<qsizetype(qsizetype count)>;
Pick systemPick();

// Gives each listed role without an entry a portrait (its preferred one when
// free, else the first free crew portrait, else a least-used guest picked at
// random) and moves a role named after the product to portrait 1. Repeated
// ids count once. True when the map changed; an unchanged map stays as it
// was (an absent one absent).
bool assign(std::optional<RolePortraits>& map, const QList<GPTProfile>& profiles, const Pick& pick = systemPick());

// Whether a save must assign first: roles are listed and the map is absent or
// empty, a listed role has no entry, or one named after the product holds
// another portrait than 1.
bool needed(const std::optional<RolePortraits>& map, const QList<GPTProfile>& roles);

}  // namespace portraitassignment

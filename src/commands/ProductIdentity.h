#pragma once

#include "roles/records/GPTProfile.h"

#include <QString>
#include <optional>

// How the assistant names itself, whatever model answers.
namespace productidentity {

// The developer's signature, shown between 「 and 」.
inline const QString& developer = roleidentity::developerName;

// A fixed answer to a bare greeting or a who-are-you / who-made-you question;
// nullopt when the model is to answer. With a role, only its name is answered.
std::optional<QString> reply(const QString& text, const std::optional<GPTProfile>& profile);

// The identity paragraph of the system prompt for turns no role answers.
QString instructions(const QString& model);

}  // namespace productidentity

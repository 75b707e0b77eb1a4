#pragma once

#include "provider/ModelChoice.h"

#include <QList>
#include <QString>
#include <optional>

// The vendor a model belongs to, from its id, alias, engine or connection.
// The raw ids are stored (studio reports) and must not change.
enum class ModelVendor { deepSeek, openAI, gemini, claude, qwen, grok, zhipu, moonshot, meta, mistral, miniMax, doubao, ollama, generic };

namespace modelvendor {

QString rawValue(ModelVendor vendor);
std::optional<ModelVendor> fromRaw(const QString& raw);
QList<ModelVendor> allCases();
// The vendor a piece of text names, by the alias table and the o-series pattern.
std::optional<ModelVendor> match(const QString& text);
// generic when nothing identifies it.
ModelVendor identify(const std::optional<ModelChoice>& choice);

}  // namespace modelvendor

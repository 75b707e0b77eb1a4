#pragma once

#include "trace/TurnMessage.h"

#include <QString>
#include <functional>

// Weighs the newest user message of a turn without asking a model: fixed ICU
// patterns over the lowercased text, tested in a fixed order.
struct TurnComplexity {
    enum Weight {
        quickReply,       // greeting, arithmetic, unit conversion, definition, inline rewrite or translation
        contextualReply,  // a short request about the previous reply
        standard,
        complexTask,      // engineering or in-depth analysis
    };

    // Whether a name is a city the weather lookup knows.
    using CityTest = std::function<bool(const QString& name)>;

    static Weight classify(const QString& text, bool hasAttachments);
    static bool needsTools(const QString& text, bool hasAttachments, bool hasBoundDirectory);
    // recent: the conversation's earlier messages, oldest first, without the newest one.
    static bool isLightweightLookup(const QString& text, const TurnMessages& recent, bool hasAttachments,
                                    bool hasBoundDirectory, const CityTest& isCity);
    static bool isQuickInspection(const QString& text);
    static bool isStandaloneArtifactCreation(const QString& text, bool hasAttachments, bool hasBoundDirectory);
    static bool requestsSkippingTests(const QString& text);
};

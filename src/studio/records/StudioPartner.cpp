/*
 * Picks the default collaboration mode and the second model for a turn. A model is identified by
 * connection ID and model name together, so one name on two connections counts as two models.
 */
#include "studio/records/StudioPartner.h"

#include "studio/records/StudioReviewerRanking.h"

namespace {

bool sameModel(const ModelChoice& choice, const QUuid& connection, const QString& model)
{
    return choice.connection.id == connection && choice.model == model;
}

std::optional<ModelChoice> firstSame(const QList<ModelChoice>& pool, const QUuid& connection, const QString& model)
{
    for (const ModelChoice& choice : pool)
        if (sameModel(choice, connection, model))
            return choice;
    return std::nullopt;
}

}  // namespace

StudioCollaborationMode studiopartner::defaultMode(const QList<APIConnection>& connections)
{
    std::optional<std::pair<QUuid, QString>> previous;
    for (const APIConnection& connection : connections)
        for (const QString& model : connection.enabledModels()) {
            const std::pair<QUuid, QString> pair{connection.id, model};
            // Comparing neighbours is enough, since a list holding two different pairs must change
            // somewhere: X, X stays single, X, X, Y stops at Y.
            if (previous && *previous != pair)
                return StudioCollaborationMode::smartHarmony;
            previous = pair;
        }
    return StudioCollaborationMode::single;
}

std::optional<ModelChoice> studiopartner::partner(const StudioCollaboration& setting, const ModelChoice& creator,
                                                  const QList<ModelChoice>& choices)
{
    if (setting.mode == StudioCollaborationMode::single)
        return std::nullopt;
    QList<ModelChoice> candidates;
    for (const ModelChoice& choice : choices)
        if (!sameModel(choice, creator.connection.id, creator.model))
            candidates.append(choice);
    const bool smart = setting.mode == StudioCollaborationMode::smartHarmony;
    // A partner chosen by hand has no fallback when it is unavailable. In smart mode the creator
    // itself cannot be chosen; in the other modes it can.
    if (setting.hasChosenPartner())
        return firstSame(smart ? candidates : choices, *setting.connectionID, *setting.model);
    // A ranked model counts only if it is among the candidates, which keeps the creator out.
    if (const auto preferred = reviewerranking::preferred(candidates, creator.model, creator);
        preferred && candidates.contains(*preferred))
        return preferred;
    if (smart)
        return std::nullopt;
    // Outside smart mode the creator becomes its own partner, provided it is still among the
    // choices.
    return firstSame(choices, creator.connection.id, creator.model);
}

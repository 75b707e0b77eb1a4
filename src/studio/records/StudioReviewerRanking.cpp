/*
 * Chooses a reviewer by setting aside the entries that name the excluded model and looking for
 * another vendor among the rest. The excluded model is first given a connection, so that its
 * vendor can be identified. Within each step the order of choices decides.
 */
#include "studio/records/StudioReviewerRanking.h"

#include "provider/ModelVendor.h"

QString reviewerranking::normalForm(const QString& model)
{
    const QStringList segments = model.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString last = segments.isEmpty() ? QString() : segments.last().toLower();
    // Runs after lower-casing, so ":FREE" goes too: "x/Abc:FREE" and "abc" both become "abc".
    last.remove(QStringLiteral(":free"));
    return last;
}

std::optional<ModelChoice> reviewerranking::preferred(const QList<ModelChoice>& choices,
                                                      const std::optional<QString>& excluding,
                                                      const std::optional<ModelChoice>& current)
{
    const std::optional<QString> excluded = excluding ? excluding : (current ? std::optional(current->model) : std::nullopt);
    if (!excluded)
        return choices.isEmpty() ? std::nullopt : std::optional(choices.first());

    std::optional<ModelChoice> reference;
    for (const ModelChoice& choice : choices)
        if (choice.model == *excluded) {
            reference = choice;
            break;
        }
    // An id not in the list borrows a connection, from current or else the first choice, because
    // the vendor is identified from a whole ModelChoice.
    if (!reference) {
        if (current)
            reference = ModelChoice{current->connection, *excluded};
        else if (!choices.isEmpty())
            reference = ModelChoice{choices.first().connection, *excluded};
    }
    const ModelVendor creatorVendor = reference ? modelvendor::identify(reference) : ModelVendor::generic;

    const QString excludedForm = normalForm(*excluded);
    QList<ModelChoice> remaining;
    for (const ModelChoice& choice : choices)
        if (normalForm(choice.model) != excludedForm)
            remaining.append(choice);

    if (remaining.isEmpty()) {
        if (current && choices.contains(*current))
            return current;
        return choices.isEmpty() ? std::nullopt : std::optional(choices.first());
    }
    // With a generic vendor on the excluded side no difference can be told, so the first remaining
    // choice is taken.
    if (creatorVendor != ModelVendor::generic)
        for (const ModelChoice& choice : remaining) {
            const ModelVendor vendor = modelvendor::identify(choice);
            if (vendor != creatorVendor && vendor != ModelVendor::generic)
                return choice;
        }
    return remaining.first();
}

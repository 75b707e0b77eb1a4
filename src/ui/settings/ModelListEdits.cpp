/*
 * Turns what the model editor and the sync panel collected into a changed copy of a stored
 * connection, without saving anything or touching widgets. Editor input becomes either a record or
 * a message for the user, while the sync panel filters its rows and merges its ticks here. Callers
 * pass the record as currently stored and save the result themselves.
 */
#include "ui/settings/ModelListEdits.h"

#include "provider/ConnectionDraft.h"
#include "ui/settings/ConnectionDraftEdits.h"

namespace modellistedits {

std::variant<APIConnection, QString> editorResult(const APIConnection& stored, const EditorInput& input)
{
    ConnectionDraft draft(stored, QString());
    // Removal wins over batch mode and ignores the typed text. The id's settings go with it, so
    // none stay behind for a model no longer listed.
    if (input.removing && input.original) {
        QStringList kept = stored.models;
        kept.removeAll(*input.original);
        draft.models = kept.join(QStringLiteral(", "));
        draft.modelSettings.remove(*input.original);
    } else if (input.batch) {
        ConnectionDraft typed;
        typed.models = input.model;
        QStringList all = stored.models;
        bool added = false;
        // With a and b stored, typing b and c gives "a, b, c"; typing only b adds nothing and
        // returns the message.
        for (const QString& id : typed.modelIDs()) {
            if (!stored.models.contains(id)) {
                all.append(id);
                added = true;
            }
        }
        if (!added)
            return noNewModels;
        draft.models = all.join(QStringLiteral(", "));
    } else if (!draftedits::updateModel(draft, input.original, input.model, input.settings)) {
        return unusableModel;
    }
    return draft.configuration();
}

QStringList visibleModels(const QStringList& models, const QString& query)
{
    if (query.isEmpty())
        return models;
    QStringList out;
    for (const QString& id : models)
        if (id.contains(query, Qt::CaseInsensitive))
            out.append(id);
    return out;
}

APIConnection withSelected(const APIConnection& stored, const QStringList& models, const QSet<QString>& selected)
{
    APIConnection record = stored;
    for (const QString& id : models)
        if (selected.contains(id) && !record.models.contains(id))
            record.models.append(id);
    return record;
}

}  // namespace modellistedits

/*
 * Runs one web lookup for a tool call: it reads the single main argument, settles whether the user
 * must approve, checks the gate and then awaits the weather, search or fetch. The turn's grants
 * link calls together, since a page fetched once needs no second approval.
 */
#include "tools/WebLookupToolFamily.h"

#include "base/Errors.h"
#include "base/WholeNumber.h"
#include "tools/ToolHost.h"

QCoro::Task<QString> WebLookupToolFamily::perform(ToolCall& call)
{
    // Dereferenced without a test because handles() accepts a name only when this same lookup
    // finds a tool; perform() must not be called for other names.
    const FastWebLookup::Tool tool = *FastWebLookup::tool(call.name());
    // A missing or non-text argument becomes an empty string and goes on through the same path.
    const QJsonValue value = call.arguments().value(FastWebLookup::argument(tool));
    const QString argument = value.isString() ? value.toString() : QString();

    std::optional<QUrl> url;
    if (tool == FastWebLookup::Tool::fetch)
        url = FastWebLookup::publicURL(argument);

    if (FastWebLookup::requiresApproval(tool, call.mode(), url, call.effectiveAdmitted)) {
        // Only a fetch has a url, so weather and search never count as fetched before.
        const bool fetchedBefore = url && call.turn.grants.pages.contains(*url);
        if (!fetchedBefore) {
            // A lightweight lookup in scoped mode gets a refusal instead of a card, and its text
            // tells the model which addresses it may use.
            if (call.mode() == Access::scoped && call.request.lightweightLookup && tool == FastWebLookup::Tool::fetch)
                throw WorkspaceError(lightweightRefusal);
            co_await call.host.approve(call.context, FastWebLookup::title(tool), argument, FastWebLookup::icon(tool));
        }
    }
    // Waiting for the approval suspends this coroutine, and the state may have changed by the time
    // it resumes.
    call.check(ToolGate::lookup);

    const CancellationToken cancellation = call.context.cancellation;
    QString result;
    switch (tool) {
    case FastWebLookup::Tool::weather: {
        // An absent days value, or one that is not a whole number, falls back to 2.
        const QJsonValue days = call.arguments().value(QStringLiteral("days"));
        result = co_await m_lookup.weather(argument, json::wholeNumber(days).value_or(2), cancellation);
        break;
    }
    case FastWebLookup::Tool::search:
        result = co_await m_lookup.search(argument, cancellation);
        if (call.mode() == Access::scoped)
            call.turn.grants.searchResults.unite(FastWebLookup::resultURLs(result));
        break;
    case FastWebLookup::Tool::fetch:
        result = co_await m_lookup.fetch(argument, cancellation);
        // Reached only when the fetch did not throw, so a failed page earns no grant. The key is
        // the same url that the test above looks up.
        call.turn.grants.pages.insert(*url);
        break;
    }
    co_return result;
}

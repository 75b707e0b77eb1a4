#pragma once

#include "base/CancellationToken.h"

#include <optional>
#include <utility>

// The one request an owner keeps in flight. Each start takes a fresh
// cancellation token; a request that ends empties the slot only while it is
// still the current one, so the late end of a replaced request changes nothing.
class SingleRequest {
public:
    bool active() const { return m_token.has_value(); }

    // Cancels the request in flight, if any, and holds a new one.
    CancellationToken restart()
    {
        cancel();
        m_token = CancellationToken();
        return *m_token;
    }

    // Cancels the request in flight, if any, and empties the slot.
    void cancel()
    {
        if (const std::optional<CancellationToken> token = std::exchange(m_token, std::nullopt))
            token->cancel();
    }

    bool isCurrent(const CancellationToken& token) const { return m_token && *m_token == token; }

    // Empties the slot when token is the request in flight; false, and nothing
    // changed, for any other token.
    bool finish(const CancellationToken& token)
    {
        if (!isCurrent(token))
            return false;
        m_token.reset();
        return true;
    }

private:
    std::optional<CancellationToken> m_token;
};

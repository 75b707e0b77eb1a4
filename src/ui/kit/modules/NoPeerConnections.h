#pragma once

#include <QWebEngineScript>

// Peer connections send their STUN and TURN requests over UDP, around a
// profile's request filter and a document's content policy. This script, run
// in the page's world of every frame as its document is made and before any
// script of the page, takes them away.
namespace nopeers {

enum class Documents {
    all,
    // Documents of no web origin: local files and what they hold.
    local,
};

QWebEngineScript script(Documents documents);

}  // namespace nopeers

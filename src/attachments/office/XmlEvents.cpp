/*
 * Feeds a byte array to libxml2's push parser in slices and passes its SAX callbacks on as handler
 * calls with Qt strings. A state object on the stack of the parse call links the two sides: the
 * callbacks find the handler through it, and a refusal by the handler or a document type
 * declaration sets its stop flag. The result is true only if the input was well formed and nothing
 * stopped it.
 */
#include "attachments/office/XmlEvents.h"

#include "platform/XmlLibrary.h"

namespace {

// The context is filled in after the parser exists and before the first slice is parsed, because
// stop needs it.
struct State {
    XmlEvents::Handler* handler = nullptr;
    xmlParserCtxtPtr context = nullptr;
    bool stopped = false;

    void stop()
    {
        // The callbacks check this flag first, so a handler that has refused isn't called again.
        if (!stopped) {
            stopped = true;
            xmlLibrary()->xmlStopParser(context);
        }
    }
};

QString text(const xmlChar* value, int length = -1)
{
    // A length of -1 reads up to the terminating zero.
    if (!value)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(value), length);
}

void onStart(void* data, const xmlChar* localName, const xmlChar*, const xmlChar*, int, const xmlChar**,
             int attributeCount, int, const xmlChar** attributes)
{
    auto* state = static_cast<State*>(data);
    if (state->stopped)
        return;
    XmlEvents::Attributes map;
    // Five pointers per attribute: local name, prefix, URI, value start, value end.
    for (int i = 0; i < attributeCount; ++i) {
        // The value isn't zero-terminated, so its length comes from its two pointers. Names lose
        // their prefix, and of two attributes with the same local name the later one wins.
        const xmlChar** a = attributes + 5 * i;
        map.insert(text(a[0]), text(a[3], int(a[4] - a[3])));
    }
    if (!state->handler->start(text(localName), map))
        state->stop();
}

void onEnd(void* data, const xmlChar* localName, const xmlChar*, const xmlChar*)
{
    auto* state = static_cast<State*>(data);
    if (!state->stopped && !state->handler->end(text(localName)))
        state->stop();
}

void onCharacters(void* data, const xmlChar* chars, int length)
{
    // One stretch of text may arrive in several calls, so handlers have to join the pieces.
    auto* state = static_cast<State*>(data);
    if (!state->stopped && !state->handler->characters(text(chars, length)))
        state->stop();
}

void onDocumentType(void* data, const xmlChar*, const xmlChar*, const xmlChar*)
{
    static_cast<State*>(data)->stop();
}

xmlEntityPtr noEntity(void*, const xmlChar*)
{
    return nullptr;
}

void quiet(void*, const char*, ...) {}

}  // namespace

namespace XmlEvents {

bool parse(const QByteArray& xml, Handler& handler)
{
    if (!xmlLibrary())
        return false;
    xmlSAXHandler sax{};
    // Without this mark libxml2 ignores the namespace-aware element callbacks.
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = onStart;
    sax.endElementNs = onEnd;
    sax.characters = onCharacters;
    // CDATA and ignorable whitespace take the same path as other text, so handlers can't tell them
    // apart.
    sax.cdataBlock = onCharacters;
    sax.ignorableWhitespace = onCharacters;
    sax.internalSubset = onDocumentType;
    sax.externalSubset = onDocumentType;
    sax.getEntity = noEntity;
    sax.warning = quiet;
    sax.error = quiet;
    sax.fatalError = quiet;

    State state;
    state.handler = &handler;
    xmlParserCtxtPtr context = xmlLibrary()->xmlCreatePushParserCtxt(&sax, &state, nullptr, 0, nullptr);
    if (!context)
        return false;
    state.context = context;
    xmlLibrary()->xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    constexpr qsizetype chunk = 1 << 20;
    qsizetype at = 0;
    // Runs at least once, so empty input also gets its final call and is judged by the parser.
    // Input of 2.5 MiB goes in as two full slices and a last half one.
    do {
        const qsizetype size = std::min(chunk, xml.size() - at);
        const bool last = at + size >= xml.size();
        xmlLibrary()->xmlParseChunk(context, xml.constData() + at, int(size), last ? 1 : 0);
        at += size;
    } while (at < xml.size() && !state.stopped && context->wellFormed);
    const bool ok = context->wellFormed && !state.stopped;
    xmlLibrary()->xmlFreeParserCtxt(context);
    return ok;
}

}  // namespace XmlEvents

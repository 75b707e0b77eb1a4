#pragma once

#include "platform/SystemLibrary.h"

#include <libxml/HTMLparser.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>

// What the app calls of libxml2: XML and HTML documents, their XPath, and
// the push parser office files stream through.
#define TAMSEL_XML_FUNCTIONS(X)  \
    X(xmlInitParser)             \
    X(xmlGetLastError)           \
    X(xmlResetLastError)         \
    X(xmlSetGenericErrorFunc)    \
    X(xmlReadMemory)             \
    X(htmlReadMemory)            \
    X(xmlFreeDoc)                \
    X(xmlDocGetRootElement)      \
    X(xmlUnlinkNode)             \
    X(xmlFreeNode)               \
    X(xmlGetProp)                \
    X(xmlNodeGetContent)         \
    X(xmlXPathNewContext)        \
    X(xmlXPathEvalExpression)    \
    X(xmlXPathFreeObject)        \
    X(xmlXPathFreeContext)       \
    X(xmlNewParserCtxt)          \
    X(xmlCtxtReadMemory)         \
    X(xmlCtxtGetLastError)       \
    X(xmlSAX2GetLineNumber)      \
    X(xmlCreatePushParserCtxt)   \
    X(xmlCtxtUseOptions)         \
    X(xmlParseChunk)             \
    X(xmlStopParser)             \
    X(xmlFreeParserCtxt)         \
    X(xmlFree)

struct XmlLibrary {
    TAMSEL_XML_FUNCTIONS(TAMSEL_LIBRARY_FUNCTION)

    // The library's deallocator (a variable of the library's, not a function).
    void release(void* memory) const { (*xmlFree)(memory); }
};

// libxml2, opened on the first call; null when it or a function is missing.
const XmlLibrary* xmlLibrary();

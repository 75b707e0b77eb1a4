/*
 * Answers two preference queries through replaceable reader functions: an installed reader is
 * asked anew on each call, and an empty one gives way to the built-in answer.
 */
#include "platform/DesktopAccessibility.h"

#include "platform/ReduceMotion.h"

namespace desktopaccessibility {

namespace {

std::function<bool()>& motionReader()
{
    // Created on first use, so installing a reader does not depend on initialization order between
    // translation units.
    static std::function<bool()> reader;
    return reader;
}

std::function<bool()>& transparencyReader()
{
    static std::function<bool()> reader;
    return reader;
}

}  // namespace

bool reduceMotion()
{
    return motionReader() ? motionReader()() : reducemotion::enabled();
}

bool reduceTransparency()
{
    return transparencyReader() ? transparencyReader()() : false;
}

void setReaders(std::function<bool()> reduceMotion, std::function<bool()> reduceTransparency)
{
    motionReader() = std::move(reduceMotion);
    transparencyReader() = std::move(reduceTransparency);
}

}  // namespace desktopaccessibility

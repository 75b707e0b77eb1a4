#include "platform/FontConfigAhead.h"

#include "platform/FontconfigLibrary.h"

#include <QByteArray>

#include <mutex>
#include <system_error>
#include <thread>

namespace {

void setUp()
{
    if (const FontconfigLibrary* fontconfig = fontconfigLibrary())
        fontconfig->FcInit();
}

struct Ahead {
    std::mutex mutex;
    std::thread reading;

    // A start that never reached the font waits here, at exit, instead of
    // ending the program with a thread still joinable.
    ~Ahead()
    {
        if (reading.joinable())
            reading.join();
    }
};

Ahead& ahead()
{
    static Ahead state;
    return state;
}

}  // namespace

namespace fontconfigahead {

void start()
{
    Ahead& state = ahead();
    const std::lock_guard lock(state.mutex);
    if (state.reading.joinable())
        return;
    try {
        state.reading = std::thread(setUp);
    } catch (const std::system_error&) {
        // No thread: the toolkit sets fontconfig up when it first needs it.
    }
}

void finish()
{
    Ahead& state = ahead();
    const std::lock_guard lock(state.mutex);
    if (state.reading.joinable())
        state.reading.join();
}

std::optional<bool> namesFamily(const QString& family)
{
    const FontconfigLibrary* fontconfig = fontconfigLibrary();
    if (!fontconfig)
        return std::nullopt;
    const QByteArray name = family.toUtf8();
    FcPattern* pattern = fontconfig->FcPatternCreate();
    FcObjectSet* objects = fontconfig->FcObjectSetCreate();
    FcFontSet* fonts = nullptr;
    if (pattern && objects && fontconfig->FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()))
        && fontconfig->FcObjectSetAdd(objects, FC_FAMILY))
        fonts = fontconfig->FcFontList(nullptr, pattern, objects);
    std::optional<bool> named;
    if (fonts) {
        named = false;
        // A listed font holds every family name it has, its own first.
        for (int i = 0; i < fonts->nfont && !*named; ++i) {
            FcChar8* first = nullptr;
            named = fontconfig->FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &first) == FcResultMatch && first
                    && name == reinterpret_cast<const char*>(first);
        }
        fontconfig->FcFontSetDestroy(fonts);
    }
    if (objects)
        fontconfig->FcObjectSetDestroy(objects);
    if (pattern)
        fontconfig->FcPatternDestroy(pattern);
    return named;
}

}  // namespace fontconfigahead

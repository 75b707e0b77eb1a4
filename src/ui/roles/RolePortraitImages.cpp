/*
 * Loads a portrait's picture from the embedded resources on the first request and hands out copies
 * from a cache keyed by the portrait afterwards.
 */
#include "ui/roles/RolePortraitImages.h"

#include <QCache>
#include <QFile>
#include <limits>

// The resource initialiser is a global symbol.
static void initPortraitResources()
{
    Q_INIT_RESOURCE(RolePortraits);
}

namespace roleportraitimages {

namespace {

QCache<QString, QImage>& cache()
{
    // Each entry costs 1 against the largest possible limit, so in practice nothing is evicted.
    static QCache<QString, QImage> images(std::numeric_limits<qsizetype>::max());
    return images;
}

}  // namespace

std::optional<QImage> image(const RolePortrait& portrait)
{
    // The static's initialiser registers the resources once, before the first lookup.
    static const bool initialised = (initPortraitResources(), true);
    Q_UNUSED(initialised);
    const QString path = QStringLiteral(":/portraits/") + portrait.resourceName();
    if (!QFile::exists(path))
        return std::nullopt;
    if (const QImage* cached = cache().object(portrait.key()))
        return *cached;
    QImage loaded(path);
    if (loaded.isNull())
        return std::nullopt;
    cache().insert(portrait.key(), new QImage(loaded), 1);
    return loaded;
}

}  // namespace roleportraitimages

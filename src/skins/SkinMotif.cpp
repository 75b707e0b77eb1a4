/*
 * Maps each motif to its stored word and back. The word-to-motif direction searches the list of
 * cases through the motif-to-word switch, so the words are written down only once.
 */
#include "skins/SkinMotif.h"

#include "skins/ThemedSkin.h"

namespace skinmotif {

const QList<SkinMotif>& allCases()
{
    static const QList<SkinMotif> cases{SkinMotif::themed,   SkinMotif::ocean,   SkinMotif::garden,
                                        SkinMotif::cosmos,   SkinMotif::mountain, SkinMotif::blossom,
                                        SkinMotif::city,     SkinMotif::abstract};
    return cases;
}

// The themed motif's word comes from themedskin and differs from its enum name: "voyage" finds it,
// "themed" does not.
QString rawValue(SkinMotif motif)
{
    switch (motif) {
    case SkinMotif::themed: return themedskin::motif;
    case SkinMotif::ocean: return QStringLiteral("ocean");
    case SkinMotif::garden: return QStringLiteral("garden");
    case SkinMotif::cosmos: return QStringLiteral("cosmos");
    case SkinMotif::mountain: return QStringLiteral("mountain");
    case SkinMotif::blossom: return QStringLiteral("blossom");
    case SkinMotif::city: return QStringLiteral("city");
    case SkinMotif::abstract: return QStringLiteral("abstract");
    }
    // Reached only by a value outside the enum, which gets a null string.
    return {};
}

std::optional<SkinMotif> fromRawValue(const QString& raw)
{
    // A new motif has to be in allCases() as well as in the switch, or its stored word will not be
    // found here.
    for (SkinMotif motif : allCases())
        if (rawValue(motif) == raw)
            return motif;
    return std::nullopt;
}

}  // namespace skinmotif

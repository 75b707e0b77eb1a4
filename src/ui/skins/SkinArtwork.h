#pragma once

#include "skins/AppSkin.h"

#include <QWidget>
#include <optional>

class QPainter;

// The decorative card of a skin: a gradient in its colours with a grid, the
// sea route of themed and ocean artwork or a generated skin's mark, a shade
// and captions. compact is the gallery tile; the full form is the sidebar card.
class SkinArtwork : public QWidget {
    Q_OBJECT
public:
    SkinArtwork(const AppSkin& skin, bool compact, QWidget* parent = nullptr);

    static void paint(QPainter& painter, const QRectF& area, const AppSkin& skin, bool compact);
    // Themed for the themed skin, the record's motif for a generated one, none for the plain skins.
    static std::optional<SkinMotif> artworkMotif(const AppSkin& skin);
    static bool hasThemedArtwork(const AppSkin& skin) { return artworkMotif(skin) == SkinMotif::themed; }
    static QString motifSymbol(SkinMotif motif);
    // The caption line over the card.
    static QString caption(const AppSkin& skin);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppSkin m_skin;
    bool m_compact;
};

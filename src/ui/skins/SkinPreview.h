#pragma once

#include "skins/AppSkin.h"

#include <QWidget>

// A gallery card's picture of a skin in its own colours: a miniature window
// for the plain skins, the skin's compact artwork for the others.
class SkinPreview : public QWidget {
    Q_OBJECT
public:
    SkinPreview(const AppSkin& skin, QWidget* parent = nullptr);
    static void paintMiniature(QPainter& painter, const QRectF& area, const AppSkin& skin);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppSkin m_skin;
};

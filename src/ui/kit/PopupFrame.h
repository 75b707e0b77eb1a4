#pragma once

#include "ui/kit/SkinPalette.h"

#include <QFrame>

// A rounded pop-up card in the skin's surface colour with a thin line
// around it, named so its style sheet reaches only itself.
QFrame* popupFrame(QWidget* parent, const SkinPalette& ink, const QString& name);

#pragma once

#include "../UiTestSupport.h"
#include "ui/kit/SkinPalette.h"

#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

namespace studiotest {

// The two skins every studio view is drawn under.
inline QList<SkinPalette> skins()
{
    return {SkinPalette::classic(), SkinPalette::sage()};
}

// Grabs a shown widget to <grab folder>/<name>-<skin>.png.
inline void grab(QWidget& widget, const QString& name, const SkinPalette& ink)
{
    widget.show();
    uitest::settle();
    const QString path = uitest::grabFolder() + QStringLiteral("/") + name + QStringLiteral("-") + ink.id + QStringLiteral(".png");
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
}

// The symbol names of a widget's symbol labels, in creation order.
inline QStringList symbols(const QWidget& widget)
{
    QStringList names;
    for (const QLabel* label : widget.findChildren<QLabel*>()) {
        if (label->objectName().startsWith(QStringLiteral("symbol:")))
            names.append(label->objectName().mid(7));
    }
    return names;
}

inline ModelChoice choice(const QString& connection, const QString& model)
{
    APIConnection c;
    c.id = QUuid::createUuid();
    c.name = connection;
    c.baseURL = QStringLiteral("https://api.example.test/v1");
    c.models = {model};
    return ModelChoice{c, model};
}

}  // namespace studiotest

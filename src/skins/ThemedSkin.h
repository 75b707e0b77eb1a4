#pragma once

#include <QString>

// The fixed words of the app's own sea-voyage skin. They are stored in user
// settings and history files and named to models, so they never change.
namespace themedskin {

inline const QString id = QStringLiteral("tidewake");
inline const QString title = QStringLiteral("潮汐远航");
// The scenery word of the themed motif.
inline const QString motif = QStringLiteral("voyage");
// The world the skin draws on, as the design prompt names it.
inline const QString franchise = QStringLiteral("《潮汐远航》(Tidewake Voyage)");
inline const QString keywords =
    QStringLiteral("潮汐远航 Tidewake Voyage 银澜 Yinlan 白发 领航员 航海 远航 大海 帆船 罗盘 sea voyage sailing");
// The character sticker: its stored name (also in the picture's resource
// name) and how replies call it when placed and when moved.
inline const QString stickerID = QStringLiteral("yinlan");
inline const QString stickerFullName = QStringLiteral("领航员银澜");
inline const QString stickerShortName = QStringLiteral("银澜");
// The two forms chat commands may put before her name ("领航员" as in the full name).
inline const QString stickerPrefix = QStringLiteral("领航员");
inline const QString stickerAltPrefix = QStringLiteral("航海士");
// The navigator's English name as messages may write it, lower case.
inline const QString stickerEnglishName = QStringLiteral("yinlan");
// Her look in six characters, as the edit prompt describes the sticker.
inline const QString stickerLook = QStringLiteral("白发航海少女");

}  // namespace themedskin

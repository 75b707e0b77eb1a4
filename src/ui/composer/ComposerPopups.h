#pragma once

#include "ui/kit/SkinPalette.h"

#include <QPointer>
#include <QWidget>
#include <QRect>
#include <functional>


// The composer's small pop-ups that are plain cards of labels and buttons,
// built on the pop-up layer, placed above their button and shown.
namespace composerpopups {

// Over the send control, its right edge on the anchor's: "开始听写", then the
// latest reply's read-aloud ("停止朗读" while it is being read) when read is set.
QWidget* voiceMenu(QWidget* layer, const SkinPalette& ink, const QRect& anchor, std::function<void()> dictate,
                   std::function<void()> read, bool reading);
// Over the dictation button, centred on it: where speech input is set up.
QWidget* dictationHelp(QWidget* layer, const SkinPalette& ink, const QRect& anchor, std::function<void()> close);
// The dark tip of the fast mode on the window, over the anchor and at most 240
// wide: built when tip is empty, then given its texts, placed and raised.
void showSpeedTip(QPointer<QWidget>& tip, QWidget* window, const QString& title, const QString& detail,
                  const QRect& anchor);

}  // namespace composerpopups

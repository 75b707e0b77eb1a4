#pragma once

#include "platform/FontConfigAhead.h"
#include "platform/FreedMemory.h"
#include "platform/SessionBus.h"
#include "store/HistoryPreload.h"
#include "store/WorkspaceFolders.h"
#include "ui/app/TamselApp.h"
#include "ui/kit/WebGraphics.h"

#include <QCoreApplication>
#include <QString>

#include <optional>

// What a bench's child does around the toolkit's start (the QApplication it
// makes between the two) to start the app as the program's main does.
namespace childapp {

// The heap's thresholds, the session bus's first answer, the font
// configuration and the read of the history at historyPath begun.
inline void beforeToolkit(const QString& historyPath)
{
    freedmemory::settleThresholds();
    sessionbus::probeAhead();
    fontconfigahead::start();
    historypreload::start(WorkspaceFolders::resolve(QString(), QString(), historyPath, std::nullopt).historyFile);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    webgraphics::deferSharedContext();
}

// The session bus, the colour scheme and the app's font.
inline void afterToolkit()
{
    sessionbus::settle();
    TamselApp::preferLightScheme();
    TamselApp::applyAppFont();
}

}  // namespace childapp

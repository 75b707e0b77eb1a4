#pragma once

#include "ui/chat/ChatTranscript.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>

// Notes the first paint of any widget once armed, and the time of the
// transcript's latest paint on the clock it is given.
class TranscriptPaintWatcher : public QObject {
public:
    bool armed = false;
    bool painted = false;
    const QElapsedTimer* clock = nullptr;
    qint64 lastTranscriptPaintNs = -1;
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !object->isWidgetType())
            return false;
        if (armed) {
            painted = true;
            armed = false;
        }
        if (clock && insideTranscript(object))
            lastTranscriptPaintNs = clock->nsecsElapsed();
        return false;
    }

private:
    static bool insideTranscript(QObject* object)
    {
        for (; object; object = object->parent()) {
            if (qobject_cast<ChatTranscript*>(object))
                return true;
        }
        return false;
    }
};

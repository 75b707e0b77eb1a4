#pragma once

#include <QWidget>

class QAudioOutput;
class QMediaPlayer;
class QToolButton;

// Plays one audio or video file, starting by itself: the picture (video
// only) above a play and pause button. The sound goes to the default output.
class MaterialMediaView : public QWidget {
    Q_OBJECT
public:
    explicit MaterialMediaView(const QString& file, QWidget* parent = nullptr);

    // Picks the toolkit's FFmpeg media backend unless QT_MEDIA_BACKEND names
    // one: its GStreamer backend crashes making a player when GStreamer's
    // base plugins are missing. Call first in main, before any thread starts.
    static void chooseBackend();

    QMediaPlayer* player() const { return m_player; }
    QToolButton* playButton() const { return m_play; }

private:
    void sync();

    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_output = nullptr;
    QToolButton* m_play = nullptr;
};

#pragma once

#include <QIcon>
#include <QWidget>

#include <functional>

class QAudioOutput;
class QFile;
class QLabel;
class QMediaPlayer;
class QToolButton;

// Plays one audio or video file, starting by itself: the picture (video
// only) above a play and pause button. The sound goes to the default output;
// without a sound device a video plays muted and a sound file does not play,
// and a line says why.
// Built as a module of its own with the media libraries, loaded on first use
// (see MediaViewModule), so the app's start does not load them.
class MaterialMediaView : public QWidget {
    Q_OBJECT
public:
    // The button's icon while playing (pause) or not (play), in a colour.
    using IconFor = std::function<QIcon(bool playing, const QColor& colour)>;

    // source: file opened for reading, which the view takes.
    MaterialMediaView(const QString& file, QFile* source, IconFor icon, QWidget* parent = nullptr);

    QMediaPlayer* player() const { return m_player; }
    QToolButton* playButton() const { return m_play; }

    // A sound device to play to: the media backend's audio thread crashes
    // writing to an output that has none.
    static bool soundDeviceAvailable();

private:
    void sync();
    void loadedWithoutSound();

    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_output = nullptr;
    QToolButton* m_play = nullptr;
    QLabel* m_note = nullptr;
    QFile* m_file = nullptr;
    IconFor m_icon;
};

/*
 * Builds a small player around QMediaPlayer and lets the player's signals drive the rest.
 * hasVideoChanged switches between picture and name-only layout, and playbackStateChanged calls
 * sync() to repaint the button. Whether there is a sound device is decided once in the
 * constructor: with one, play starts at once; without one, the button stays disabled until
 * loadedWithoutSound() finds a picture.
 */
#include "ui/library/modules/MaterialMediaView.h"

#include <QAudioOutput>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QAudioDevice>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

MaterialMediaView::MaterialMediaView(const QString& file, QFile* source, IconFor icon, QWidget* parent)
    : QWidget(parent), m_icon(std::move(icon))
{
    setObjectName(QStringLiteral("MaterialPreviewMedia"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    m_player = new QMediaPlayer(this);
    // Checked once for the life of the view: without a device m_output stays null, and one plugged
    // in later is not picked up here.
    const bool sound = soundDeviceAvailable();
    if (sound) {
        m_output = new QAudioOutput(this);
        m_player->setAudioOutput(m_output);
    }
    auto* video = new QVideoWidget(this);
    video->setObjectName(QStringLiteral("MaterialPreviewVideo"));
    m_player->setVideoOutput(video);
    // Without a picture, the name and the button sit in the middle.
    layout->addStretch(1);
    layout->addWidget(video, 1);
    auto* name = new QLabel(QFileInfo(file).fileName(), this);
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    auto* controls = new QHBoxLayout;
    controls->addStretch(1);
    m_play = new QToolButton(this);
    m_play->setObjectName(QStringLiteral("MaterialPreviewPlay"));
    m_play->setAutoRaise(true);
    controls->addWidget(m_play);
    controls->addStretch(1);
    layout->addLayout(controls);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("MaterialPreviewMediaNote"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setWordWrap(true);
    m_note->setVisible(false);
    layout->addWidget(m_note);
    layout->addStretch(1);
    connect(m_play, &QToolButton::clicked, this, [this] {
        if (m_player->playbackState() == QMediaPlayer::PlayingState)
            m_player->pause();
        else
            m_player->play();
    });
    // Video shows its picture; audio only its name and the button.
    connect(m_player, &QMediaPlayer::hasVideoChanged, this, [layout, video](bool hasVideo) {
        // The first and last layout items are the two stretches. With a picture both drop to 0, so
        // the video, with factor 1, takes all the spare height; without one they share it and
        // centre the name and button.
        video->setVisible(hasVideo);
        layout->setStretch(0, hasVideo ? 0 : 1);
        layout->setStretch(layout->count() - 1, hasVideo ? 0 : 1);
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &MaterialMediaView::sync);
    // Hidden until hasVideoChanged reports a picture. That signal is connected before the source
    // is set, so an early report is not missed.
    video->setVisible(false);
    // Read through the file opened for the view: the media backend opens a path
    // with non-ASCII characters (a Chinese file name) as not found.
    m_file = source;
    // As a child of the view the file is freed with it, and after the player, which was made a
    // child earlier and reads from it.
    m_file->setParent(this);
    // The data comes from the device; the URL only tells the player what it is, such as the format
    // its suffix suggests.
    m_player->setSourceDevice(m_file, QUrl::fromLocalFile(file));
    if (sound) {
        m_player->play();
    } else {
        // Whether there is a picture to play without sound is known once loaded.
        m_play->setEnabled(false);
        // The picture may be found after the file reports loaded.
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::LoadedMedia && !m_note->isVisible())
                loadedWithoutSound();
        });
        // A picture found after the note appeared runs the step again, which replaces the text
        // about unplayable sound and starts muted play.
        connect(m_player, &QMediaPlayer::hasVideoChanged, this, [this](bool hasVideo) {
            if (hasVideo && m_note->isVisible())
                loadedWithoutSound();
        });
    }
    sync();
}

bool MaterialMediaView::soundDeviceAvailable()
{
    return !QMediaDevices::audioOutputs().isEmpty() && !QMediaDevices::defaultAudioOutput().isNull();
}

// May run twice for one file: first with no picture known, leaving the button disabled, then with
// one, enabling it. Play is asked for only if it is not already running.
void MaterialMediaView::loadedWithoutSound()
{
    m_note->setVisible(true);
    if (m_player->hasVideo()) {
        m_note->setText(QStringLiteral("没有可用的音频输出设备，视频将静音播放。"));
        m_play->setEnabled(true);
        if (m_player->playbackState() != QMediaPlayer::PlayingState)
            m_player->play();
    } else {
        m_note->setText(QStringLiteral("没有可用的音频输出设备，无法播放声音。"));
    }
}

// Reads the player's real state rather than what was last asked of it. The constructor also calls
// it once, so the button has a face before any state change.
void MaterialMediaView::sync()
{
    const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
    const QString label = playing ? QStringLiteral("暂停") : QStringLiteral("播放");
    // Calling an empty std::function would throw, so without a callback the button gets only its
    // tooltip and accessible name.
    if (m_icon)
        m_play->setIcon(m_icon(playing, palette().color(QPalette::WindowText)));
    m_play->setToolTip(label);
    m_play->setAccessibleName(label);
}

// The module's one entry, found by name when it is loaded.
extern "C" Q_DECL_EXPORT QWidget* tamselMakeMediaView(const QString& file, QFile* source,
                                                      const MaterialMediaView::IconFor& icon, QWidget* parent)
{
    // The constructor takes icon by value, so the view keeps its own copy and the caller's
    // callback may go out of scope.
    return new MaterialMediaView(file, source, icon, parent);
}

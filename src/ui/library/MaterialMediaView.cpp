/*
 * Builds a small player for one local file and starts it at once. The player's signals drive the
 * view: hasVideoChanged shows or hides the picture and shifts the stretches, and
 * playbackStateChanged calls sync, which redraws the button. Clicks only tell the player what to
 * do, so the button follows the player's real state.
 */
#include "ui/library/MaterialMediaView.h"

#include "ui/kit/Icons.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

void MaterialMediaView::chooseBackend()
{
    // A value set from outside wins; only an unset or empty variable is filled in.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

MaterialMediaView::MaterialMediaView(const QString& file, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MaterialPreviewMedia"));
    chooseBackend();  // a no-op after main's call
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    m_player = new QMediaPlayer(this);
    m_output = new QAudioOutput(this);
    m_player->setAudioOutput(m_output);
    auto* video = new QVideoWidget(this);
    video->setObjectName(QStringLiteral("MaterialPreviewVideo"));
    m_player->setVideoOutput(video);
    // Without a picture, the name and the button sit in the middle.
    layout->addStretch(1);
    layout->addWidget(video, 1);
    auto* name = new QLabel(QFileInfo(file).fileName(), this);
    // A file name may hold characters that look like markup.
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
    layout->addStretch(1);
    connect(m_play, &QToolButton::clicked, this, [this] {
        if (m_player->playbackState() == QMediaPlayer::PlayingState)
            m_player->pause();
        else
            m_player->play();
    });
    // Video shows its picture; audio only its name and the button.
    connect(m_player, &QMediaPlayer::hasVideoChanged, this, [layout, video](bool hasVideo) {
        video->setVisible(hasVideo);
        // The first and last items are the outer stretches. At 1 each they centre the name and
        // button; at 0 the picture takes the free height.
        layout->setStretch(0, hasVideo ? 0 : 1);
        layout->setStretch(layout->count() - 1, hasVideo ? 0 : 1);
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &MaterialMediaView::sync);
    // The signal fires only on a change, so the state without a picture is set by hand before the
    // source loads.
    video->setVisible(false);
    m_player->setSource(QUrl::fromLocalFile(file));
    m_player->play();
    // Sets the first icon and label, whether or not the state has changed yet.
    sync();
}

void MaterialMediaView::sync()
{
    const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
    const QString label = playing ? QStringLiteral("暂停") : QStringLiteral("播放");
    m_play->setIcon(icons::icon(playing ? QStringLiteral("pause.fill") : QStringLiteral("play"), 16,
                                palette().color(QPalette::WindowText)));
    m_play->setToolTip(label);
    m_play->setAccessibleName(label);
}

#pragma once

#include "skins/AppSkin.h"
#include "skins/SkinChanges.h"

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>

class ChatColumn;
class ChatTranscript;
class DesktopView;
class QWidget;
class SidebarSkinSticker;
class WelcomeView;

// What the skin in use adds to the main window: the window background behind
// the pages, the sidebar sticker and the sidebar card (the themed chart or a
// generated skin's card), the composer's stamp or sticker, and the themed
// chat ornament. It follows every refresh of the window.
class SkinWindowDecor : public QObject {
    Q_OBJECT
public:
    explicit SkinWindowDecor(DesktopView& view);

    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeComposerMarks();
    void placeSidebarCard();
    void placeOrnament();
    void placeOrnamentSoon();

    DesktopView& m_view;
    AppSkin m_skin;
    SkinChanges m_changes;
    QPointer<QWidget> m_sidebar;
    QPointer<SidebarSkinSticker> m_sticker;
    QPointer<QWidget> m_card;
    // The account foot the card stands above; a rebuild of the sidebar makes a new one.
    QPointer<QWidget> m_foot;
    QString m_cardSkin;
    QPointer<QWidget> m_composer;
    QPointer<QWidget> m_stamp;
    QPointer<QWidget> m_composerSticker;
    QPointer<ChatColumn> m_chat;
    // The ornament stands in the transcript's head room, scrolling with its
    // rows, or over the welcome screen's title while no transcript is shown.
    QPointer<ChatTranscript> m_ornamentTranscript;
    QPointer<QWidget> m_ornament;
    // The welcome screen, watched from when its column has one, and its stack
    // the ornament stands above, while it is shown.
    QPointer<WelcomeView> m_welcome;
    QPointer<QWidget> m_welcomeBlock;
    bool m_ornamentPending = false;
    QPixmap m_background;
    QString m_backgroundKey;
};

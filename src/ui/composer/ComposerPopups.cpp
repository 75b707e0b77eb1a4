/*
 * Builds the composer's two pop-up cards and its dark tip, and places each above an anchor
 * rectangle. Every function fills its widget first, lets it take its size, and only then moves it,
 * because the position is worked out from the finished width and height. The cards are built anew
 * on each call and returned to the caller, while the tip is kept in the caller's pointer and
 * reused.
 */
#include "ui/composer/ComposerPopups.h"

#include "platform/KeyboardSettings.h"
#include "ui/kit/PopupFrame.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace composerpopups {

QWidget* voiceMenu(QWidget* layer, const SkinPalette& ink, const QRect& anchor, std::function<void()> dictate,
                   std::function<void()> read, bool reading)
{
    QWidget* menu = popupFrame(layer, ink, QStringLiteral("VoiceMenu"));
    auto* column = new QVBoxLayout(menu);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto* start = new QPushButton(QStringLiteral("开始听写"), menu);
    start->setObjectName(QStringLiteral("StartDictation"));
    start->setFlat(true);
    // The menu is the connection's context, so the callback goes away with it. It is called
    // without a check, so dictate must be set, whereas an empty read just leaves its button out.
    QObject::connect(start, &QPushButton::clicked, menu, std::move(dictate));
    column->addWidget(start);
    if (read) {
        auto* button = new QPushButton(reading ? QStringLiteral("停止朗读") : QStringLiteral("朗读最新回复"), menu);
        button->setObjectName(QStringLiteral("ReadLatestReply"));
        button->setFlat(true);
        QObject::connect(button, &QPushButton::clicked, menu, std::move(read));
        column->addWidget(button);
    }
    menu->adjustSize();
    // An anchor with right 400 and top 300 puts a menu of 150 by 80 at x 250, y 214. The lower
    // bounds keep it 8 from the left edge and 1 from the top.
    menu->move(std::max(8, anchor.right() - menu->width()), std::max(1, anchor.top() - menu->height() - 6));
    menu->show();
    return menu;
}

QWidget* dictationHelp(QWidget* layer, const SkinPalette& ink, const QRect& anchor, std::function<void()> close)
{
    // The width is fixed so that the wrapped text's height can be asked for before any layout
    // runs: 255 less 14 on either side leaves 227 for the lines.
    constexpr int width = 255;
    constexpr int padding = 14;
    QWidget* help = popupFrame(layer, ink, QStringLiteral("DictationHelp"));
    help->setFixedWidth(width);
    auto* column = new QVBoxLayout(help);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(9);
    auto* title = new QLabel(QStringLiteral("系统听写"), help);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    column->addWidget(title);
    auto* text = new QLabel(QStringLiteral("听写由输入法提供：请使用带语音输入的输入法，在它的设置中启用语音输入并查看快捷键，"
                                           "回到输入框后即可使用。"),
                            help);
    text->setObjectName(QStringLiteral("DictationHelpText"));
    text->setWordWrap(true);
    // As many lines as the text needs at the popover's width.
    text->setMinimumHeight(text->heightForWidth(width - 2 * padding));
    column->addWidget(text);
    // The input method's or the desktop's keyboard settings, when one is installed.
    if (const std::optional<keyboardsettings::Program> settings = keyboardsettings::find()) {
        auto* open = new QPushButton(QStringLiteral("打开键盘设置"), help);
        open->setObjectName(QStringLiteral("OpenKeyboardSettings"));
        // The lambda owns copies of the program and the callback, since both locals are gone by
        // the time of the click.
        QObject::connect(open, &QPushButton::clicked, help, [program = *settings, close = std::move(close)] {
            keyboardsettings::open(program);
            if (close)
                close();
        });
        column->addWidget(open);
    }
    help->adjustSize();
    // The inner max keeps the upper bound from falling below 8, which std::clamp requires. On a
    // layer 800 wide, an anchor centred at 700 asks for 573 and gets 537; on one 200 wide the
    // bound would be -63, so x becomes 8.
    help->move(std::clamp(anchor.center().x() - help->width() / 2, 8, std::max(8, layer->width() - help->width() - 8)),
               std::max(1, anchor.top() - help->height() - 6));
    help->show();
    return help;
}

void showSpeedTip(QPointer<QWidget>& tip, QWidget* window, const QString& title, const QString& detail,
                  const QRect& anchor)
{
    // The QPointer turns null once the frame is destroyed, for instance along with its window, and
    // the next call builds a new one.
    if (!tip) {
        auto* frame = new QFrame(window);
        frame->setObjectName(QStringLiteral("SpeedTooltip"));
        // The tip lets mouse events through to whatever lies beneath it.
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        frame->setStyleSheet(
            QStringLiteral("#SpeedTooltip { background: #1C1C1C; border-radius: 8px; } QLabel { color: white; }"));
        auto* column = new QVBoxLayout(frame);
        column->setContentsMargins(10, 7, 10, 7);
        column->setSpacing(3);
        auto* heading = new QLabel(frame);
        heading->setObjectName(QStringLiteral("SpeedTipTitle"));
        heading->setAlignment(Qt::AlignCenter);
        auto* text = new QLabel(frame);
        text->setObjectName(QStringLiteral("SpeedTipDetail"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 199);"));
        column->addWidget(heading);
        column->addWidget(text);
        tip = frame;
    }
    // The labels are found by the object names given when the tip was built, so the names must
    // stay the same in both places.
    tip->findChild<QLabel*>(QStringLiteral("SpeedTipTitle"))->setText(title);
    tip->findChild<QLabel*>(QStringLiteral("SpeedTipDetail"))->setText(detail);
    const int width = std::min(window->width() - 12, 240);
    // The width comes before adjustSize because the wrapped detail's height depends on it.
    tip->setFixedWidth(width);
    tip->adjustSize();
    // The right edge has the last word: in a window 1000 wide, an anchor centred at 980 asks for
    // 860 and gets 754, leaving 6 free.
    const int x = std::min(window->width() - width - 6, std::max(anchor.center().x() - width / 2, 6));
    tip->move(x, std::max(0, anchor.top() - 5 - tip->height()));
    tip->show();
    tip->raise();
}

}  // namespace composerpopups

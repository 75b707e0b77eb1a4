#pragma once

#include "ui/chat/WelcomeContent.h"
#include "ui/kit/SkinPalette.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

// The greeting of an empty chat, centred between two flexible spaces.
class WelcomeView : public QWidget {
    Q_OBJECT

public:
    explicit WelcomeView(std::function<void()> connectModel, QWidget* parent = nullptr);
    void apply(const WelcomeContent& content, const SkinPalette& ink);
    const WelcomeContent& content() const { return m_content; }
    QLabel* title() const { return m_title; }
    QPushButton* connectButton() const { return m_connect; }
    // The centred stack of the title and what follows it.
    QWidget* block() const { return m_block; }

private:
    WelcomeContent m_content;
    QWidget* m_block;
    QLabel* m_title;
    QLabel* m_members;
    QLabel* m_caption;
    QLabel* m_summary;
    QPushButton* m_connect;
};

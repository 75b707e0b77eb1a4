#pragma once

#include "ui/kit/SkinPalette.h"

#include <QFrame>
#include <functional>

class QLabel;
class QPushButton;

// The app's question card: a context line, a title, a detail text and the
// decline and accept buttons. Used for permission notices and approvals.
class PermissionCard : public QFrame {
    Q_OBJECT

public:
    struct Text {
        QString context;
        QString title;
        QString detail;
        QString declineLabel;
        QString acceptLabel;
        bool operator==(const Text&) const = default;
    };

    PermissionCard(const SkinPalette& skin, std::function<void()> decline, std::function<void()> accept,
                   QWidget* parent = nullptr);

    void setText(const Text& text);
    const Text& text() const { return m_text; }
    QLabel* contextLabel() const { return m_context; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    QPushButton* declineButton() const { return m_decline; }
    QPushButton* acceptButton() const { return m_accept; }

private:
    Text m_text;
    QLabel* m_context;
    QLabel* m_title;
    QLabel* m_detail;
    QPushButton* m_decline;
    QPushButton* m_accept;
};

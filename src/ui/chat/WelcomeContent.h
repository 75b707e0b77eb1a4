#pragma once

#include <QString>
#include <QStringList>
#include <optional>

struct Conversation;

// What the welcome block of an empty chat says.
struct WelcomeContent {
    QString title;
    std::optional<QString> memberNames;  // group chats: the names joined by "、"
    bool groupCaption = false;           // "直接发任务，或用 @ 点名分工"
    std::optional<QString> summary;      // the assistant's summary when it has one
    bool connectButton = false;          // "连接模型" while no model is chosen

    bool operator==(const WelcomeContent&) const = default;
    // themedSkin: the themed skin or a generated skin with its motif.
    static WelcomeContent make(const Conversation* selected, const std::optional<QString>& projectName,
                               bool themedSkin, bool modelChosen);
};

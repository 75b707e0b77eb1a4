#pragma once

#include "trace/ChatImageReference.h"

#include <QList>

// Deletes stored chat image files. The attachments side implements it and the
// app installs it on the Workspace; the store cannot reach the files itself.
class ChatImageFiles {
public:
    virtual ~ChatImageFiles() = default;
    // Never fails; missing files and repeated references are skipped.
    virtual void remove(const QList<ChatImageReference>& references) const = 0;
};

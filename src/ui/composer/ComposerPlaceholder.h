#pragma once

#include <QString>

struct Conversation;

// The grey hint of the empty editor for the selected conversation (none when nothing is selected).
QString composerPlaceholder(const Conversation* selected);

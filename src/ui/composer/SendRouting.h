#pragma once

#include "ui/kit/InterfaceSettings.h"

#include <QString>

// Whether the composer holds anything to send: text that is not blank after
// trimming, an attachment or a context chip.
bool emptyDraft(const QString& draft, qsizetype attachments, qsizetype contextChips);

// What the editor's send key does. Only the key follows the stored follow-up
// setting; the buttons choose for themselves.
enum class SendKeyRoute { send, queue };
SendKeyRoute sendKeyRoute(bool chatRunning, FollowUpDelivery delivery, bool draftIsEmpty);

// A draft that starts with a local-command prefix ("/运行 " or "/run ") can
// only be queued while a run is live, never steered into it.
bool startsWithLocalCommand(const QString& draft);

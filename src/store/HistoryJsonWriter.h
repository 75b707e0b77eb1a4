#pragma once

#include "store/History.h"

#include <QByteArray>

// The history file's bytes written directly, identical to
// QJsonDocument(history.toJson()).toJson(Compact) but without building the
// intermediate tree. Keys go out in sorted order, as QJsonObject keeps them.
namespace historyjsonwriter {

QByteArray encode(const History& history);

// The elements [from, from + count) of a list, as a list of their own.
QByteArray encodeConversations(const QList<Conversation>& conversations, qsizetype from, qsizetype count);
QByteArray encodeRuns(const QList<Run>& runs, qsizetype from, qsizetype count);
// The history with its conversation and run lists joined from such pieces,
// in order, written into buffer (its capacity kept): the same bytes as
// encode(history) when the pieces cover its lists.
QByteArray encode(const History& history, const QList<QByteArray>& conversations, const QList<QByteArray>& runs,
                  QByteArray buffer = {});

}  // namespace historyjsonwriter

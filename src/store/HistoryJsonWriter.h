#pragma once

#include "store/History.h"

#include <QByteArray>
#include <functional>

// The history file's bytes written directly, identical to
// QJsonDocument(history.toJson()).toJson(Compact) but without building the
// intermediate tree. Keys go out in sorted order, as QJsonObject keeps them. Kept in step with toJson.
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

// The same bytes handed to sink in order, without joining them first: piece
// hands use the i-th piece of the conversations (runs false) or the runs, and
// may wait for it; it returns false when the list has no i-th piece. The piece is the pipeline's own buffer: its first byte (the
// bracket) may be overwritten to write it together with the comma before it.
using Sink = std::function<void(QByteArrayView bytes)>;
using PieceUse = std::function<void(QByteArray& piece)>;
using PieceSource = std::function<bool(bool runs, qsizetype index, const PieceUse& use)>;
void encodeTo(const History& history, const PieceSource& piece, const Sink& sink);

// The elements [from, from + count) as a list of their own, written into
// buffer (its capacity kept).
QByteArray encodeConversations(const QList<Conversation>& conversations, qsizetype from, qsizetype count,
                               QByteArray buffer);
QByteArray encodeRuns(const QList<Run>& runs, qsizetype from, qsizetype count, QByteArray buffer);

}  // namespace historyjsonwriter

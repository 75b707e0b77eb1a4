#pragma once

#include "store/Conversation.h"
#include "store/JsonCursor.h"
#include "store/OutputFile.h"
#include "store/Run.h"
#include "store/RunOperationsPending.h"

// The bulky records of the history read straight from the file's bytes, with
// the values their fromJson gives. Each reader takes one whole value at the
// cursor and returns false (cursor stopped) at anything it does not read the
// way fromJson would, a decode error included: the caller then decodes that
// record through Qt's tree, which gives the exact result or error. Records of
// other subsystems inside them go through Qt's tree and their own fromJson. out
// must be a newly made record. Kept in step with fromJson.
namespace historyrecordreader {

bool readConversation(JsonCursor& cursor, Conversation& out);
bool readRun(JsonCursor& cursor, Run& out);
// The same, leaving an array of operations undecoded, as a span of source's
// bytes (which the cursor reads) that the run decodes on first use. The span's
// brackets and quotes are matched, nothing more.
bool readRun(JsonCursor& cursor, Run& out, const std::shared_ptr<const runoperations::Source>& source);
// A run's array of operations.
bool readOperations(JsonCursor& cursor, QList<ChatOperation>& out);
bool readOutputFile(JsonCursor& cursor, OutputFile& out);
bool readMessage(JsonCursor& cursor, Message& out);

}  // namespace historyrecordreader

#pragma once

#include "trace/ExecutionReceipts.h"

// How the receipt actions of a call are named: file paths as the local file
// tools resolve them, command folders as run_command does and the project
// commands the project tools detect.
namespace receiptresolvers {

const ExecutionReceipts::Resolvers& standard();

}  // namespace receiptresolvers

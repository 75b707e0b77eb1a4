#pragma once

#include <coroutine>
#include <functional>

// Runs fn on the next turn of the main thread's event loop.
void postToMainThread(std::function<void()> fn);

// Resumes a suspended coroutine on the next turn of the event loop, so that the
// code that completed a wait finishes before the waiter goes on.
void resumeSoon(std::coroutine_handle<> handle);

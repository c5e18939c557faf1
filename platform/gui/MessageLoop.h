// The message loop of a window-owning thread. Each such thread has its
// own X connection (opened by its first window) and its own queue.
//
// GetMessage hands out, in this order: messages sent from other threads
// and programs are run first (never handed out), then posted messages,
// then input (X events made into mouse, key and window messages), then
// WM_QUIT once PostQuitMessage asked for it, then WM_PAINT of a window with
// an update region, then WM_TIMER of a timer that is due; otherwise it
// waits. Loops nest: a modal loop is a GetMessage loop inside a message.
//
// Posts and sends reach any window: one of this thread directly, one of
// another thread of this process through that thread's queue (a send waits
// for its answer, and runs the messages sent to the waiting thread in the
// meantime), one of another program through plat::PostMessage and
// plat::SendMessage. plat::PostMessage and plat::SendMessage to a window of
// this process take the same way.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/WindowMessage.h"
#include "platform/gui/Messages.h"

namespace gui {

// False for WM_QUIT (its code in msg->wParam), true otherwise.
bool GetMessage(Msg* msg);
// As GetMessage without waiting: false when nothing is there. PM_NOREMOVE
// leaves the message in place (sent messages are still run).
bool PeekMessage(Msg* msg, uint32_t removeFlags);
// The first posted or input message of the window (0: any window of this
// thread) whose code lies in [first, last] (both 0: any code), leaving the
// others in their order; sent messages are run first. Paints, timers and
// WM_QUIT are not handed out this way. False when there is none.
bool PeekMessage(Msg* msg, WindowHandle hwnd, uint32_t first, uint32_t last, uint32_t removeFlags);
// Waits until something for this thread is there, at most timeoutMs
// (negative: no limit); false on time-out.
bool WaitMessage(int timeoutMs = -1);
// Queues the characters a key press types (WM_CHAR, or WM_SYSCHAR with
// Alt) to come next; true when there were any.
bool TranslateMessage(const Msg& msg);
// Runs the message's window procedure; WM_TIMER of a window that is gone
// and messages without window do nothing.
int64_t DispatchMessage(const Msg& msg);

bool PostMessage(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);
// The answer of the window's procedure; 0 when the window is gone or does
// not answer within plat::kDefaultSendTimeoutMs (logged).
int64_t SendMessage(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam);
bool SendMessageTimeout(WindowHandle hwnd, uint32_t message, uint64_t wParam, int64_t lParam, int timeoutMs,
                        int64_t* result);
// Waits until done() holds, at most timeoutMs (negative: no limit), while
// answering what other threads and programs send to this thread's windows
// (posted messages, input and paints wait for the loop); false on
// time-out. A window thread that waits for another thread which may be
// calling into its windows (a ShowWindow or SetDlgItemText from another
// thread runs on the window's thread, as a sent message) waits with this
// instead of a plain join, so neither waits for the other. done() is asked
// after each message run and every few milliseconds.
bool WaitWhileAnsweringSends(const std::function<bool()>& done, int timeoutMs = -1);
// The next GetMessage of this thread without other messages answers
// WM_QUIT with the code.
void PostQuitMessage(int exitCode);
// The time of the message being handled (Msg::time).
uint32_t GetMessageTime();
// The message being handled came from another program (sent or posted
// through the window's endpoint): a pointer it carries means nothing here.
bool IsMessageFromOtherProgram();

// Window timers: WM_TIMER with the id every interval (at least 10 ms) on
// the monotonic clock, while nothing else is queued; one timer per window
// and id (setting it again restarts it). Only the window's own thread sets
// and kills them. SetTimer answers the id (1 for id 0), 0 on failure.
uint64_t SetTimer(WindowHandle hwnd, uint64_t id, uint32_t intervalMs);
bool KillTimer(WindowHandle hwnd, uint64_t id);

}  // namespace gui

/*
 * Keeps the message-box and event hooks behind one mutex; each call copies its hook under the lock
 * and runs it after releasing it, so a hook may itself set hooks without deadlock.
 */
#include "platform/win/Hooks.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace win {
namespace {

std::mutex g_mutex;
MessageBoxHook g_messageBox;
DoEventsHook g_doEvents;

int FirstButtonAnswer(int buttons) {
  // Only the low three bits choose the buttons, so icon flags drop out: vbExclamation|vbYesNo is
  // 52, and 52 & 7 is 4, which answers vbYes.
  switch (buttons & 7) {
    case vbAbortRetryIgnore: return vbAbort;
    case vbYesNoCancel:
    case vbYesNo: return vbYes;
    case vbRetryCancel: return vbRetry;
    default: return vbOK;
  }
}

}  // namespace

int MsgBox(const std::string& text, int buttons, const std::string& title) {
  MessageBoxHook hook;
  {
    std::lock_guard lock(g_mutex);
    hook = g_messageBox;
  }
  if (hook) return hook(text, buttons, title);
  if (title.empty()) {
    std::fprintf(stderr, "%s\n", text.c_str());
  } else {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  }
  std::fflush(stderr);
  return FirstButtonAnswer(buttons);
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard lock(g_mutex);
  return std::exchange(g_messageBox, std::move(hook));
}

void DoEvents() {
  DoEventsHook hook;
  {
    std::lock_guard lock(g_mutex);
    hook = g_doEvents;
  }
  if (hook) hook();
}

DoEventsHook SetDoEventsHook(DoEventsHook hook) {
  std::lock_guard lock(g_mutex);
  return std::exchange(g_doEvents, std::move(hook));
}

}  // namespace win

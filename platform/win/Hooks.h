// The two hooks through which platform code reaches the user interface: plain message boxes
// and the yield to the message loop. Without a window neither needs one: message boxes go to
// standard error and DoEvents does nothing. The user interface sets both; tests script them.
#pragma once

#include <functional>
#include <string>

namespace win {

// Buttons (low three bits) and the answers of a plain message box.
inline constexpr int vbOKOnly = 0;
inline constexpr int vbOKCancel = 1;
inline constexpr int vbAbortRetryIgnore = 2;
inline constexpr int vbYesNoCancel = 3;
inline constexpr int vbYesNo = 4;
inline constexpr int vbRetryCancel = 5;
inline constexpr int vbCritical = 16;
inline constexpr int vbQuestion = 32;
inline constexpr int vbExclamation = 48;
inline constexpr int vbInformation = 64;

inline constexpr int vbOK = 1;
inline constexpr int vbCancel = 2;
inline constexpr int vbAbort = 3;
inline constexpr int vbRetry = 4;
inline constexpr int vbIgnore = 5;
inline constexpr int vbYes = 6;
inline constexpr int vbNo = 7;

// Shows the text with the buttons and returns the answer. The hook receives text, buttons and
// title and returns the answer. Without a hook the title and text go to standard error and the
// answer is the first button's (OK, Abort, Yes or Retry).
using MessageBoxHook = std::function<int(const std::string& text, int buttons, const std::string& title)>;
int MsgBox(const std::string& text, int buttons = vbOKOnly, const std::string& title = {});
// Sets the hook (an empty function removes it) and returns the one set before.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// Lets the user interface process its pending events; a no-op until a hook is set.
using DoEventsHook = std::function<void()>;
void DoEvents();
DoEventsHook SetDoEventsHook(DoEventsHook hook);

}  // namespace win

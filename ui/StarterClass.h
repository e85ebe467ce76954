// StarterClass: the door into the interface. The host creates it by "QuillonDesk.StarterClass",
// may set its two debug properties, and calls Startup(), which reaches the presentation
// program, checks that a presentation is open and its window not minimised, loads the
// settings, shows the main window modally and cleans up when it has closed. Startup() returns
// only when the session is over and never raises.
#pragma once

#include "platform/com/ObjectFactory.h"

namespace desk {

inline constexpr const char* kProgIdStarterClass = "QuillonDesk.StarterClass";

class StarterClass : public com::Object {
 public:
  // Copies an older installation's colours once, then turns every debug switch off.
  StarterClass();
  // Releases the presentation program's references still held.
  ~StarterClass() override;

  void Startup();

  bool DebugLogOn() const;
  void DebugLogOn(bool value);
  bool DisplayErrors() const;
  void DisplayErrors(bool value);
};

// Makes "QuillonDesk.StarterClass" creatable.
void RegisterQuillonDesk(com::ObjectFactory& factory);

// Shows the plain message boxes of the platform (win::MsgBox) as Qt message boxes with the
// default title "QuillonDesk"; returns nothing. Needs a QApplication.
void InstallPlainMessageBoxes();

}  // namespace desk

// The engine's debug window ("Ovra Converter"): for trying the engine without the main
// window. Convert, Upload, View SWF and Test buttons beside a list of every engine event of
// the conversion it ran. Shown without an owner and not modal, by Startup::ShowDebugForm once
// InstallEngineDebugWindow has been called.
//
// The behaviour lives in EngineDebugLogic; this class turns clicks into calls and lines into
// list rows.
#pragma once

#include <QWidget>
#include <array>
#include <memory>

#include "ui/EngineDebugLogic.h"

class QListWidget;
class QPushButton;

namespace desk {

class EngineDebugWindow : public QWidget {
  Q_OBJECT

 public:
  explicit EngineDebugWindow(EngineDebugLogic::Opener open = {}, QWidget* parent = nullptr);
  ~EngineDebugWindow() override;

  EngineDebugLogic& Logic() { return *logic_; }

  std::array<QPushButton*, 3> cmdAction{};  // "Convert", "Upload", "View SWF"
  QPushButton* cmdtest = nullptr;
  QListWidget* lstResults = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void AddLine(const std::string& line);

  std::unique_ptr<EngineDebugLogic> logic_;
};

// Makes Startup::ShowDebugForm show the debug window (one per process, created when first
// shown, kept until the application ends). Call once the QApplication exists.
void InstallEngineDebugWindow();
// The window ShowDebugForm shows; null before the first show (tests).
EngineDebugWindow* TheEngineDebugWindow();

}  // namespace desk

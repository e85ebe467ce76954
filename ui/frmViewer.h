// frmViewer: the preview window. It plays the converted movie in the movie player, sized to the
// slide's proportions (frmViewerLogic holds the geometry), with a close button under the player
// and a status bar that shows what the movie asks of its page (javascript: and FSCommand calls).
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "ui/frmViewerLogic.h"

class QLabel;
class QPushButton;
class QStatusBar;

namespace player {
class PlayerView;
}

namespace desk {

// Prepares the process for the preview's movie player; a program that shows the preview calls
// it once, before its QApplication exists.
void PrepareViewerProcess();

class frmViewer : public QDialog {
  Q_OBJECT

 public:
  // Loads the window: the minimums, then the default player size, centred.
  explicit frmViewer(QWidget* parent = nullptr);
  ~frmViewer() override;

  // Sizes the player (twips) within the screen and above the minimums; the two sizes come
  // back holding what was applied.
  void ResizeForm(float& SWFHeight, float& SWFWidth, bool CenterForm);
  // Plays the movie file, with the viewing statistics left out.
  void SetMovie(const std::string& moviePath);
  const std::string& Movie() const { return movie_; }

  QWidget* picMain = nullptr;
  player::PlayerView* swfMain = nullptr;
  QLabel* lblLoading = nullptr;  // the window's loading state, over the player until its first frame
  QPushButton* cmdAction0 = nullptr;  // CLOSE
  QStatusBar* StatusBar1 = nullptr;

  frmViewerLogic& Logic() { return *logic_; }
  // Twips per pixel of the screen the window is on (15 at 96 dpi).
  double TwipsPerPixel() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  int Pixels(float twips) const;
  void Apply(const ViewerLayout& layout);
  void LayOut();

  std::unique_ptr<frmViewerLogic> logic_;
  std::string movie_;
};

}  // namespace desk

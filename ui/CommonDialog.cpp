#include "ui/CommonDialog.h"

#include <QEvent>
#include <QFileDialog>
#include <QWindow>
#include <utility>

#include "platform/runtime/Vb.h"
#include "ui/frmMsgBox.h"

namespace desk {

namespace {

CommonDialog::Presenter& CurrentPresenter() {
  static CommonDialog::Presenter presenter;
  return presenter;
}

// Notes whether the dialog has been on the screen: painted while its window was exposed.
class OnScreen : public QObject {
 public:
  bool seen = false;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      const auto* widget = static_cast<QWidget*>(watched);
      const QWindow* window = widget->windowHandle();
      seen = seen || (widget->isVisible() && window && window->isExposed());
    }
    return false;
  }
};

// The desktop's file dialog, set up from the dialog's properties. Only a dialog that the user
// has seen can be accepted: one accepted before it was ever on the screen (by input meant for
// a window that was there before it) counts as cancelled, and nothing is written; `unseen`
// tells it from a dialog the user cancelled.
std::optional<std::string> ShowFileDialog(const CommonDialog& d, bool& unseen) {
  QFileDialog dialog(d.Owner, QString::fromStdString(d.DialogTitle), QString::fromStdString(d.InitDir));
  // The toolkit's own dialog, whose painting tells that it is on the screen.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  OnScreen onScreen;
  dialog.installEventFilter(&onScreen);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  std::string ext = d.DefaultExt;
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  dialog.setDefaultSuffix(QString::fromStdString(ext));
  if (!d.Filter.empty()) dialog.setNameFilter(QString::fromStdString(d.Filter));
  if (!(d.Flags & cdlOFNOverwritePrompt)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.selectFile(QString::fromStdString(d.FileName));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  if (!onScreen.seen) {
    unseen = true;
    return std::nullopt;
  }
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? std::string() : files.front().toStdString();
}

}  // namespace

void CommonDialog::ShowSave() {
  const Presenter presenter = CurrentPresenter();
  bool unseen = false;
  const std::optional<std::string> chosen = presenter ? presenter(*this) : ShowFileDialog(*this, unseen);
  // Nobody is to believe a file saved that wasn't.
  if (unseen) frmMsgBox::ShowMessage(QString::fromUtf8(kNothingSavedUnseenDialog), Normal, 0, Owner);
  if (!chosen) {
    FileName.clear();
    if (CancelError) vb::Raise(cdlCancel, "Cancel was selected.");
    return;
  }
  FileName = *chosen;
}

CommonDialog::Presenter CommonDialog::SetPresenter(Presenter presenter) {
  return std::exchange(CurrentPresenter(), std::move(presenter));
}

}  // namespace desk

#include "ui/CommonDialog.h"

#include <QFileDialog>
#include <mutex>
#include <utility>

#include "platform/runtime/Vb.h"

namespace desk {

namespace {

CommonDialog::Presenter& CurrentPresenter() {
  static CommonDialog::Presenter presenter;
  return presenter;
}

// The desktop's file dialog, set up from the dialog's properties.
std::optional<std::string> ShowFileDialog(const CommonDialog& d) {
  QFileDialog dialog(d.Owner, QString::fromStdString(d.DialogTitle), QString::fromStdString(d.InitDir));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  std::string ext = d.DefaultExt;
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  dialog.setDefaultSuffix(QString::fromStdString(ext));
  if (!d.Filter.empty()) dialog.setNameFilter(QString::fromStdString(d.Filter));
  if (!(d.Flags & cdlOFNOverwritePrompt)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.selectFile(QString::fromStdString(d.FileName));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? std::string() : files.front().toStdString();
}

}  // namespace

void CommonDialog::ShowSave() {
  const Presenter presenter = CurrentPresenter();
  const std::optional<std::string> chosen = presenter ? presenter(*this) : ShowFileDialog(*this);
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

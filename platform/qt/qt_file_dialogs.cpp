/*
 * Runs the open, save and folder dialogs and turns the user's choice into plain results. Each
 * request passes through RunOnUiThread, which brings the call to the application's thread; there a
 * dialog is built, set up from the request, run with exec() and read before it is destroyed. A
 * cancelled dialog gives the default-constructed result.
 */
#include "platform/qt/qt_file_dialogs.h"

#include "platform/core/message_sink.h"
#include "platform/qt/qt_text.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMetaObject>
#include <QThread>

namespace plat {
namespace {

QString NativePath(const std::filesystem::path& p) {
  return QString::fromUtf8(p.string().c_str());
}

std::filesystem::path FromQtPath(const QString& s) {
  const QByteArray utf8 = s.toUtf8();
  return std::filesystem::path(std::string(utf8.constData(), static_cast<size_t>(utf8.size())));
}

bool OnUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// Qt's dialog reads a typed name with double quotes as a list of names ("a" "b") and would
// choose one of them, even in another folder: a save dialog refuses such a name and stays open,
// so that nothing is written under a name the user did not give.
class FileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  void accept() override {
    // This is the object name in Qt's own widget dialog, the kind ConfigureFileDialog selects;
    // when nothing is found the check is skipped.
    const auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (acceptMode() == AcceptSave && name && name->text().contains(QLatin1Char('"'))) {
      ShowBox(BoxKind::Error, "ファイル名に \" は使えません。別の名前を付けてください。");
      // Without the call to the base class exec() does not end, and the user can type another
      // name.
      return;
    }
    QFileDialog::accept();
  }
};

}  // namespace

QStringList NameFiltersFor(const std::string& filter) {
  QStringList out;
  for (const auto& [name, pattern] : SplitFilter(filter)) {
    QString patterns = ToQString(pattern);
    // Qt separates the patterns inside the parentheses by spaces: "*.mid;*.midi" ends up as
    // "(*.mid *.midi)".
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    out << ToQString(name) + QStringLiteral(" (") + patterns.simplified() + QStringLiteral(")");
  }
  return out;
}

void ConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request) {
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  const bool save = request.kind != FileDialogRequest::Kind::Open;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // The option is a negative one: the question before overwriting comes only for a save whose
  // request asks for it.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !(save && request.confirm_overwrite));
  if (!request.default_extension.empty()) {
    dialog.setDefaultSuffix(ToQString(request.default_extension));
  }
  const QStringList filters = NameFiltersFor(request.filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // filter_index counts from 1: 2 picks filters[1], 0 or less picks the first. An index past the
    // end leaves the dialog's own selection.
    const int index = request.filter_index > 0 ? request.filter_index - 1 : 0;
    if (index < filters.size()) dialog.selectNameFilter(filters[index]);
  }
  if (!request.initial_folder.empty()) dialog.setDirectory(NativePath(request.initial_folder));
  // A SaveNewStyle request starts without a name filled in, even when it carries one.
  if (!request.initial_file.empty() && request.kind != FileDialogRequest::Kind::SaveNewStyle) {
    const std::filesystem::path file = request.initial_file;
    // An explicit initial folder wins over the folder in the file's path; only the bare name is
    // selected below, so that folder stays.
    if (file.has_parent_path() && request.initial_folder.empty()) {
      dialog.setDirectory(NativePath(file.parent_path()));
    }
    dialog.selectFile(NativePath(file.filename()));
  }
}

FileDialogResult ResultOf(const QFileDialog& dialog, bool accepted) {
  FileDialogResult result;
  if (!accepted) return result;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return result;
  result.chosen = true;
  result.path = FromQtPath(files.first());
  // Back to counting from 1, as in the request; a filter not found in the list counts as the
  // first.
  const int index = dialog.nameFilters().indexOf(dialog.selectedNameFilter());
  result.filter_index = index >= 0 ? index + 1 : 1;
  return result;
}

namespace {

// Runs a dialog on the UI thread: directly there, from another thread by waiting for it; no
// application gives the empty result.
template <typename Result, typename Run>
Result RunOnUiThread(Run run) {
  if (!QCoreApplication::instance()) return Result{};
  // This check must come before the blocking call: queueing to one's own thread and waiting for it
  // would deadlock.
  if (OnUiThread()) return run();
  Result result;
  // The lambda may write to result by reference because the caller is blocked until it has run;
  // the UI thread has to process events for that.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&]() { result = run(); }, Qt::BlockingQueuedConnection);
  return result;
}

}  // namespace

FileDialogResult QtFileDialogs::RunFileDialog(const FileDialogRequest& request) {
  return RunOnUiThread<FileDialogResult>([&]() { return RunFileOnUiThread(request); });
}

FolderDialogResult QtFileDialogs::RunFolderDialog(const FolderDialogRequest& request) {
  return RunOnUiThread<FolderDialogResult>([&]() { return RunFolderOnUiThread(request); });
}

FileDialogResult QtFileDialogs::RunFileOnUiThread(const FileDialogRequest& request) {
  FileDialog dialog(parent_);
  ConfigureFileDialog(dialog, request);
  const bool accepted = dialog.exec() == QDialog::Accepted;
  return ResultOf(dialog, accepted);
}

FolderDialogResult QtFileDialogs::RunFolderOnUiThread(const FolderDialogRequest& request) {
  QFileDialog dialog(parent_);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  if (!request.title.empty()) dialog.setWindowTitle(ToQString(request.title));
  if (!request.initial_folder.empty()) dialog.setDirectory(NativePath(request.initial_folder));
  FolderDialogResult result;
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    result.chosen = true;
    result.path = FromQtPath(dialog.selectedFiles().first());
  }
  return result;
}

}  // namespace plat

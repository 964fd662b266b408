// MainWindow: what carries over from one start to the next (recent projects, the last folder, the
// window's geometry, splitter, zoom and sort), the command line, and files dropped on the window.
#include "app/main_window.h"
#include "app/ui_utils.h"
#include "core/batch/render_command.h"
#include "core/strings/placeholders.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QSlider>
#include <QSplitter>
#include <QTimer>
#include <QUrl>

namespace tabulon {

namespace {

constexpr int kRecentProjects = 10;

const QString kRecentKey = QStringLiteral("recent_projects");
const QString kLastFolderKey = QStringLiteral("last_folder");
const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kSplitterKey = QStringLiteral("window/splitter");
const QString kZoomKey = QStringLiteral("window/zoom");  // "fit", or the slider's value
const QString kSortKey = QStringLiteral("window/sort");
const QString kSortDescendingKey = QStringLiteral("window/sort_descending");

// The local files of a drag, in the order given.
QStringList local_files(const QMimeData* data) {
  QStringList files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}

bool is_project_file(const QString& path) { return is_project_path(path.toStdString()); }

}  // namespace

// ---- The last folder and recent projects ------------------------------------------------------

QString MainWindow::_last_folder() const {
  const QString folder = settings_.value(kLastFolderKey).toString();
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void MainWindow::_remember_folder(const QString& path) {
  if (path.isEmpty()) return;
  settings_.setValue(kLastFolderKey, QFileInfo(path).isDir() ? path : QFileInfo(path).absolutePath());
}

void MainWindow::_add_recent_project(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  QStringList recent = settings_.value(kRecentKey).toStringList();
  recent.removeAll(absolute);
  recent.prepend(absolute);
  while (recent.size() > kRecentProjects) recent.removeLast();
  settings_.setValue(kRecentKey, recent);
  _remember_folder(QFileInfo(absolute).absolutePath());
  _fill_recent_menu();
}

void MainWindow::_fill_recent_menu() {
  if (recent_menu_ == nullptr) return;
  recent_menu_->clear();
  const QStringList recent = settings_.value(kRecentKey).toStringList();
  int number = 0;
  for (const QString& path : recent) {
    ++number;
    // Numbered for the keyboard; a project no longer there stays listed, greyed, until cleared.
    const QString text = number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(QFileInfo(path).fileName())
                                     : QStringLiteral("1&0 %1").arg(QFileInfo(path).fileName());
    QAction* action = recent_menu_->addAction(text);
    action->setObjectName(QStringLiteral("recent_project_action"));
    action->setData(path);
    action->setToolTip(path);
    action->setStatusTip(path);
    action->setEnabled(QFileInfo(path).isFile());
    connect(action, &QAction::triggered, this, [this, path] { open_project_file(path); });
  }
  if (!recent.isEmpty()) recent_menu_->addSeparator();
  QAction* clear = recent_menu_->addAction(tr("Clear Recent Projects"));
  clear->setObjectName(QStringLiteral("clear_recent_action"));
  clear->setEnabled(!recent.isEmpty());
  connect(clear, &QAction::triggered, this, [this] {
    settings_.remove(kRecentKey);
    _fill_recent_menu();
  });
  recent_menu_->setEnabled(true);
}

// ---- Window state -------------------------------------------------------------------------------

void MainWindow::_save_window_state() {
  settings_.setValue(kGeometryKey, saveGeometry());
  if (splitter_ != nullptr) settings_.setValue(kSplitterKey, splitter_->saveState());
  settings_.setValue(kZoomKey, preview_->fitting() ? QStringLiteral("fit")
                                                   : QString::number(preview_widgets_.zoom_slider->value()));
  settings_.setValue(kSortKey, static_cast<int>(model_->project().sort_mode));
  settings_.setValue(kSortDescendingKey, model_->project().sort_descending);
  settings_.sync();
}

void MainWindow::_restore_window_state() {
  const QByteArray geometry = settings_.value(kGeometryKey).toByteArray();
  if (!geometry.isEmpty()) restoreGeometry(geometry);
  const QByteArray splitter = settings_.value(kSplitterKey).toByteArray();
  if (!splitter.isEmpty() && splitter_ != nullptr) splitter_->restoreState(splitter);
  const QString zoom = settings_.value(kZoomKey).toString();
  bool is_number = false;
  const int value = zoom.toInt(&is_number);
  if (is_number && value > 0) preview_->set_user_zoom(value);
}

void MainWindow::_apply_start_sort(Project& fresh) const {
  if (!settings_.contains(kSortKey)) return;
  const int stored = settings_.value(kSortKey).toInt();
  // Manual needs an order to keep; a fresh list starts in the file-name order.
  for (const SortMode mode : {SortMode::filename, SortMode::date, SortMode::date_taken})
    if (stored == static_cast<int>(mode)) fresh.sort_mode = mode;
  fresh.sort_descending = settings_.value(kSortDescendingKey, false).toBool();
}

// ---- Opening what the desktop hands over ----------------------------------------------------------

void MainWindow::open_command_line(const QStringList& arguments) {
  // A language switch restarts with the same arguments, and the work it carried over already
  // holds what they opened. Work kept at a stop by a signal does not: what this start names is
  // added to it, or, for a project, opened through the unsaved-changes question.
  if (restored_session_ && restart_arguments_ == arguments) return;
  QStringList inputs;
  for (const QString& argument : arguments)
    if (!argument.startsWith(QLatin1Char('-'))) inputs << argument;
  if (inputs.isEmpty()) return;
  if (inputs.size() == 1 && is_project_file(inputs.front())) {
    open_project_file(inputs.front());
    return;
  }
  add_inputs(inputs);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!local_files(event->mimeData()).isEmpty())
    event->acceptProposedAction();
  else
    event->ignore();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (!local_files(event->mimeData()).isEmpty())
    event->acceptProposedAction();
  else
    event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QStringList files = local_files(event->mimeData());
  if (files.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // A project opens on its own; photos and folders are added. The work runs once the drop is over,
  // so the file manager is not kept waiting through a question box.
  QStringList projects;
  QStringList others;
  for (const QString& file : files) (is_project_file(file) ? projects : others) << file;
  QTimer::singleShot(0, this, [this, projects, others] {
    if (!projects.isEmpty() && others.isEmpty()) {
      open_project_file(projects.front());
      return;
    }
    add_inputs(others);
  });
}

}  // namespace tabulon

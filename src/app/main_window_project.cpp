// MainWindow: project files (record, save, load, temporary project) and the project commands
// with the unsaved-changes guard.
#include "app/main_window.h"
#include "app/ui_utils.h"
#include "core/project/image_ops.h"
#include "core/project/project_file.h"
#include "core/strings/placeholders.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QSignalBlocker>

#include <exception>

namespace tabulon {

namespace {

QString project_file_filter() {
  return fill_placeholders(MainWindow::tr("Tabulon Files (*{})"), {QString::fromUtf8(PROJECT_EXT)});
}

}  // namespace

// ---- Project files ------------------------------------------------------------------------------

void MainWindow::_save_to_file(const QString& path) {
  try {
    // The temporary project's folder is shared with every user: its writer replaces, never follows.
    if (path == TEMP_PROJECT_PATH)
      write_temporary_project_file(path, model_->record());
    else
      write_project_file(path, model_->record());
  } catch (const std::exception& error) {
    status_->setText(
        fill_placeholders(tr("Failed to save project due to an error: {}"), {QString::fromUtf8(error.what())}));
    return;
  }
  status_->setText(fill_placeholders(tr("Project saved to {}."), {path}));
  model_->mark_saved();
  if (path != TEMP_PROJECT_PATH) _add_recent_project(path);
}

Project MainWindow::_project_from_record(SettingsRecord record) {
  // The cleaning is pure, so warning after it is the same as warning before the rest of it.
  if (sanitize_settings_record(record)) {
    QMessageBox box(this);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(tr("Missing Images"));
    box.setText(tr("Some images were not found."));
    box.setStandardButtons(QMessageBox::Ok);
    modal_ui_->run_message_box(box);
  }
  // What the file leaves out keeps its present value.
  Project project = model_->project();
  apply_loaded_settings(project, read_settings_record(record),
                        [this](const std::string& name) { return resolve_font_path(font_map_, name); });
  project.sort_mode = _sort_for_loaded_order(project.image_paths);
  manual_since_.reset();
  return project;
}

SortMode MainWindow::_sort_for_loaded_order(const PathList& paths) const {
  // A project keeps its order as saved. The sort box says how that order came about: by the
  // file-name sort it shows when that sort gives this order, else by hand (dates are not read
  // again just to tell).
  const Project& present = model_->project();
  if (present.sort_mode != SortMode::filename) return SortMode::manual;
  PathList sorted = paths;
  sort_paths_by_filename(sorted, present.sort_descending);
  return sorted == paths ? SortMode::filename : SortMode::manual;
}

void MainWindow::_load_temp_project() {
  // Whatever goes wrong here stays silent: the work of a language switch is a convenience.
  try {
    std::optional<SettingsRecord> loaded = read_temporary_project_file(TEMP_PROJECT_PATH);
    if (!loaded) return;
    SettingsRecord record = std::move(*loaded);
    if (!QFile::remove(TEMP_PROJECT_PATH)) return;  // applied only once, or not at all
    model_->reset(_project_from_record(std::move(record)));
    // The project is still the one of its file, saved or not, as before the switch.
    const QString file = settings_.value(QStringLiteral("session/project_file")).toString();
    if (!file.isEmpty()) model_->set_file(file);
    if (!settings_.value(QStringLiteral("session/modified"), false).toBool()) model_->mark_saved();
    restored_session_ = true;
    const QVariant handed_on = settings_.value(QStringLiteral("session/restart_arguments"));
    if (handed_on.isValid()) restart_arguments_ = handed_on.toStringList();
    status_->setText(tr("Restored your last session."));
  } catch (const std::exception&) {
  }
  settings_.remove(QStringLiteral("session/project_file"));
  settings_.remove(QStringLiteral("session/modified"));
  settings_.remove(QStringLiteral("session/restart_arguments"));
}

void MainWindow::restore_view() {
  _restore_window_state();
  if (restored_session_) {
    const QSize size = settings_.value(QStringLiteral("session/size")).toSize();
    if (size.isValid()) resize(size);
    const int zoom = settings_.value(QStringLiteral("session/zoom"), 0).toInt();
    if (zoom > 0) preview_->set_user_zoom(zoom);
  }
  settings_.remove(QStringLiteral("session/size"));
  settings_.remove(QStringLiteral("session/zoom"));
}

void MainWindow::keep_work_for_next_start() {
  _save_window_state();
  _remember_session();
  _save_to_file(TEMP_PROJECT_PATH);
}

void MainWindow::_remember_session() {
  const std::optional<QString>& file = model_->file();
  // Set again by a restart that follows; a start by hand must open what it names.
  settings_.remove(QStringLiteral("session/restart_arguments"));
  settings_.setValue(QStringLiteral("session/project_file"), file ? *file : QString());
  settings_.setValue(QStringLiteral("session/modified"), model_->modified());
  settings_.setValue(QStringLiteral("session/size"), size());
  // 0: the preview was fitting the page, and goes on fitting after the restart.
  settings_.setValue(QStringLiteral("session/zoom"), preview_->fitting() ? 0 : preview_widgets_.zoom_slider->value());
  settings_.sync();
}

// ---- Project commands ---------------------------------------------------------------------------

void MainWindow::save_project() {
  if (model_->file())
    _save_to_file(*model_->file());
  else
    save_project_as();
}

void MainWindow::save_project_as() {
  const QString chosen =
      modal_ui_->get_save_file_name(this, tr("Save Project As"), _last_folder(), project_file_filter());
  if (chosen.isEmpty()) return;
  const QString path = QString::fromStdString(with_project_extension(chosen.toStdString()));
  model_->set_file(path);
  _save_to_file(path);
}

void MainWindow::load_project() {
  const QString path =
      modal_ui_->get_open_file_name(this, tr("Load Project"), _last_folder(), project_file_filter());
  if (path.isEmpty()) return;
  repaint_after_dialog(this);
  open_project_file(path);
}

bool MainWindow::open_project_file(const QString& path, bool ask_first) {
  // Opening replaces the work in the window, so unsaved work is asked about first.
  if (ask_first && !_maybe_save_project()) return false;
  try {
    SettingsRecord record = read_project_file(path);
    Project project = _project_from_record(std::move(record));
    model_->reset(std::move(project));
    model_->set_file(path);
    model_->mark_saved();
    status_->setText(fill_placeholders(tr("Project loaded from {}."), {path}));
  } catch (const std::exception& error) {
    status_->setText(
        fill_placeholders(tr("Failed to load project due to an error: {}"), {QString::fromUtf8(error.what())}));
    return false;
  }
  _add_recent_project(path);
  preview_->start_fitting();
  return true;
}

void MainWindow::close_project() {
  if (!_maybe_save_project()) return;
  // The page options stay for the next photos; the photos and the history go.
  Project next = model_->project();
  next.image_paths.clear();
  forget_unlisted_images(next);
  model_->reset(std::move(next));
  model_->set_file(std::nullopt);
  model_->mark_saved();
  status_->setText(tr("No images selected."));
}

void MainWindow::quit_application() {
  if (!_maybe_save_project()) return;
  // The window's own close, which the quit brings about, must not ask a second time.
  quit_allowed_ = true;
  QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (quit_allowed_ || _maybe_save_project()) {
    quit_allowed_ = true;
    _save_window_state();
    event->accept();
  } else {
    event->ignore();
  }
}

bool MainWindow::_maybe_save_project() {
  if (!model_->modified()) return true;

  QMessageBox box(this);
  box.setIcon(QMessageBox::NoIcon);
  box.setWindowTitle(tr("Unsaved Changes"));
  const bool has_file = model_->file().has_value();
  box.setText(has_file ? tr("Save changes to existing project before exiting?") : tr("Save project before exiting?"));
  QPushButton* save = box.addButton(has_file ? tr("Save") : tr("Save As"), QMessageBox::AcceptRole);
  QPushButton* discard = box.addButton(tr("Don't Save"), QMessageBox::DestructiveRole);
  QPushButton* cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
  box.setDefaultButton(save);
  box.setEscapeButton(cancel);

  QAbstractButton* clicked = modal_ui_->run_message_box(box);
  if (clicked == discard) return true;
  if (clicked != save) return false;
  if (has_file)
    _save_to_file(*model_->file());
  else
    save_project_as();
  // Go on only when the work really is on disk now: a cancelled file dialog or a failed write
  // keeps the window, the program or the project open instead of losing the work.
  return !model_->modified();
}

}  // namespace tabulon

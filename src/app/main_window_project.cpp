// MainWindow: project files (record, save, load, temporary project) and the project commands
// with the unsaved-changes guard.
#include "app/main_window.h"
#include "app/ui_utils.h"
#include "core/project/project_file.h"
#include "core/text/placeholders.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <exception>

namespace tabulon {

namespace {

// The index of `key` in `keys`, or -1.
int index_of(const std::vector<std::string>& keys, const std::string& key) {
  const auto it = std::find(keys.begin(), keys.end(), key);
  return it == keys.end() ? -1 : static_cast<int>(it - keys.begin());
}

std::optional<std::string> key_at_current_index(const QComboBox* combo, const std::vector<std::string>& keys) {
  if (combo == nullptr) return std::nullopt;
  const int index = combo->currentIndex();
  if (index < 0 || index >= static_cast<int>(keys.size())) return std::nullopt;
  return keys[static_cast<std::size_t>(index)];
}

void set_checked_quietly(QAction* action, bool checked) {
  if (action == nullptr) return;
  const QSignalBlocker blocker(action);
  action->setChecked(checked);
}

QString project_file_filter() {
  return fill_placeholders(MainWindow::tr("Tabulon Files (*{})"), {QString::fromUtf8(PROJECT_EXT)});
}

}  // namespace

// ---- Project files ------------------------------------------------------------------------------

SettingsRecord MainWindow::_current_settings() const {
  ProjectSettings settings;
  settings.image_paths = image_paths;
  settings.include_filename = include_filename;
  settings.include_datetime = include_datetime;
  settings.include_page_number = include_page_number;
  settings.font_path = font_path;
  settings.font_size = font_size;
  settings.image_rotations = image_rotations;
  settings.paper_size = key_at_current_index(paper_size_combo, paper_size_items_keys);
  settings.image_layout = key_at_current_index(image_layout_combo, image_layout_items_keys);
  settings.export_type = export_type_combo ? export_type_combo->currentText().toStdString() : std::string();
  settings.image_fit_mode = image_fit_mode;
  settings.image_fit_overrides = image_fit_overrides;
  return make_settings_record(settings);
}

void MainWindow::_save_to_file(const QString& path) {
  try {
    // The temporary project's folder is shared with every user: its writer replaces, never follows.
    if (path == TEMP_PROJECT_PATH)
      write_temporary_project_file(path, _current_settings());
    else
      write_project_file(path, _current_settings());
  } catch (const std::exception&) {
    label->setText(tr("Failed to save project due to an error."));
    return;
  }
  label->setText(fill_placeholders(tr("Project saved to {}."), {path}));
  last_saved_settings = _current_settings();
}

SettingsRecord MainWindow::_load_from_file(const QString& path) { return read_project_file(path); }

void MainWindow::_sanitize_loaded_settings(SettingsRecord& record) {
  // The cleaning is pure, so warning after it is the same as warning before the rest of it.
  if (!sanitize_settings_record(record)) return;
  QMessageBox box(this);
  box.setIcon(QMessageBox::Warning);
  box.setWindowTitle(tr("Missing Images"));
  box.setText(tr("Some images were not found."));
  box.setStandardButtons(QMessageBox::Ok);
  modal_ui_->run_message_box(box);
}

void MainWindow::_apply_settings(const SettingsRecord& record) {
  const LoadedSettings loaded = read_settings_record(record);

  image_paths = loaded.image_paths;

  // Paper before layout: a landscape layout is offered only once a landscape paper has refilled
  // the layout list. Each change runs its handler at once.
  if (loaded.paper_size)
    if (const int index = index_of(paper_size_items_keys, *loaded.paper_size); index >= 0)
      paper_size_combo->setCurrentIndex(index);
  if (loaded.image_layout)
    if (const int index = index_of(image_layout_items_keys, *loaded.image_layout); index >= 0)
      image_layout_combo->setCurrentIndex(index);

  if (loaded.export_type)
    if (const int index = export_type_combo->findText(QString::fromStdString(*loaded.export_type)); index >= 0)
      export_type_combo->setCurrentIndex(index);

  // The state first, so the fit control's handler finds nothing to do: no question, no clearing.
  const int fit_index = index_of(image_fit_items_keys, loaded.image_fit_mode);
  image_fit_mode = fit_index >= 0 ? loaded.image_fit_mode : std::string(KEY_IMAGE_FIT_FIT);
  image_fit_combo->setCurrentIndex(std::max(0, index_of(image_fit_items_keys, image_fit_mode)));

  include_filename = loaded.include_filename.value_or(include_filename);
  include_datetime = loaded.include_datetime.value_or(include_datetime);
  include_page_number = loaded.include_page_number.value_or(include_page_number);
  set_checked_quietly(filename_action, include_filename);
  set_checked_quietly(datetime_action, include_datetime);
  set_checked_quietly(page_number_action, include_page_number);

  image_rotations = loaded.image_rotations;
  image_fit_overrides.clear();
  _sync_image_rotations();
  image_fit_overrides = loaded.image_fit_overrides;
  _sync_image_fit_overrides();

  if (loaded.font_file_name) font_path = _resolve_font_path(*loaded.font_file_name);
  if (loaded.font_size) font_size = *loaded.font_size;

  populate_image_table();
  _update_image_controls();
  _reset_thumbnail_cache();
  update_preview();
}

std::string MainWindow::_resolve_font_path(const std::string& font_file_name) const {
  return resolve_font_path(font_map, font_file_name);
}

void MainWindow::_load_temp_project() {
  // Whatever goes wrong here stays silent: the work of a language switch is a convenience.
  try {
    std::optional<SettingsRecord> loaded = read_temporary_project_file(TEMP_PROJECT_PATH);
    if (!loaded) return;
    SettingsRecord record = std::move(*loaded);
    if (!QFile::remove(TEMP_PROJECT_PATH)) return;  // applied only once, or not at all
    _sanitize_loaded_settings(record);
    _apply_settings(record);
    label->setText(tr("Project loaded from temporary file."));
  } catch (const std::exception&) {
  }
}

// ---- Project commands ---------------------------------------------------------------------------

void MainWindow::save_project() {
  if (project_file)
    _save_to_file(*project_file);
  else
    save_project_as();
}

void MainWindow::save_project_as() {
  const QString chosen = modal_ui_->get_save_file_name(this, tr("Save Project As"), QString(), project_file_filter());
  if (chosen.isEmpty()) return;
  const QString path = QString::fromStdString(with_project_extension(chosen.toStdString()));
  project_file = path;
  _save_to_file(path);
}

void MainWindow::load_project() {
  const QString path = modal_ui_->get_open_file_name(this, tr("Load Project"), QString(), project_file_filter());
  if (path.isEmpty()) return;
  repaint_after_dialog(this);
  try {
    SettingsRecord record = _load_from_file(path);
    project_file = path;
    _sanitize_loaded_settings(record);
    _apply_settings(record);
    label->setText(fill_placeholders(tr("Project loaded from {}."), {path}));
    last_saved_settings = _current_settings();
  } catch (const std::exception&) {
    label->setText(tr("Failed to load project due to an error."));
  }
}

void MainWindow::close_project() {
  if (!_maybe_save_project()) return;
  project_file.reset();
  remove_all_images();
  last_saved_settings = _current_settings();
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
    event->accept();
  } else {
    event->ignore();
  }
}

bool MainWindow::_maybe_save_project() {
  if (records_equal(_current_settings(), last_saved_settings)) return true;

  QMessageBox box(this);
  box.setIcon(QMessageBox::NoIcon);
  box.setWindowTitle(tr("Unsaved Changes"));
  const bool has_file = project_file.has_value();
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
    _save_to_file(*project_file);
  else
    save_project_as();
  // Go on only when the work really is on disk now: a cancelled file dialog or a failed write
  // keeps the window, the program or the project open instead of losing the work.
  return records_equal(_current_settings(), last_saved_settings);
}

}  // namespace tabulon

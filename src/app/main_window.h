// The main window: a view over the project model and the preview controller. It builds the
// widgets, wires them to the model's operations, and asks the user through the modal seam. Its
// implementation is split by concern into the main_window_*.cpp files.
#pragma once

#include "app/modal_ui.h"
#include "app/preview_controller.h"
#include "app/project_model.h"
#include "app/settings_writer.h"
#include "core/fonts/font_families.h"
#include "core/ordered_map.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QSplitter;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QPushButton;

namespace tabulon {

class CustomScrollArea;
class ElidedLabel;
class MyImageTableWidget;

// Translates a stored text in the "Constants" context; untranslated texts come back unchanged.
QString _constants_tr(const QString& text);
QString _constants_tr(const std::string& text);

// Asks the desktop, through `modal_ui`, to open `url` in the default browser. Throws
// std::runtime_error ("Failed to open URL in default browser") when no browser could be started.
void open_url_in_default_browser(ModalUi& modal_ui, const QString& url);

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // `modal_ui` answers every modal question; null means the real Qt dialogs.
  explicit MainWindow(ModalUi* modal_ui = nullptr, QWidget* parent = nullptr);
  ~MainWindow() override;

  ProjectModel& model() { return *model_; }
  const ProjectModel& model() const { return *model_; }
  PreviewController& preview() { return *preview_; }
  ModalUi& modal_ui() { return *modal_ui_; }
  // Display name -> font file path: the shipped fonts first, then the system's.
  const OrderedMap<std::string, std::string>& font_map() const { return font_map_; }
  // The interface language of this run: "en" or "ja".
  const QString& language() const { return language_; }

  // True when no background job is queued or running and the thumbnail cache is home. Tests
  // wait for this instead of sleeping.
  bool background_idle() const;

  // A date sort of more photos than this reads their times off the GUI thread.
  void set_background_sort_threshold(std::size_t count) { background_sort_threshold_ = count; }

  // Starts a detached copy of the program when a development run restarts itself; empty means
  // QProcess::startDetached. Tests replace it so that no process is started.
  using ProcessStarter = std::function<bool(const QString& program, const QStringList& arguments, const QString& directory)>;
  void set_process_starter(ProcessStarter starter) { start_detached_process_ = std::move(starter); }

  // What a language switch carried over: the window's size and the zoom. Called once the window
  // has its start size.
  void restore_view();

  // The one yes/no question box; Escape answers No.
  QMessageBox::StandardButton _ask_yes_no(const QString& title, const QString& text,
                                          QMessageBox::StandardButton default_button = QMessageBox::No,
                                          const QString& yes_text = QString(), const QString& no_text = QString());

  // Asks about unsaved changes; false when the user cancelled (or the save did not happen).
  bool _maybe_save_project();

  // Puts the work where the next start takes it up, with its file, whether it was saved, the
  // window's size and the zoom: before a language switch, or a stop with nobody to ask.
  void keep_work_for_next_start();

 public Q_SLOTS:
  // ---- Images ---------------------------------------------------------------------------------
  void open_file_dialog(bool replace = true);
  // Asks for a folder and adds the photos in it and its sub-folders.
  void open_folder_dialog();
  // Adds photos and folders (searched as tabulon-render searches them), as Add Images adds.
  void add_inputs(const QStringList& inputs, bool replace = false);
  // Opens a project file, through the unsaved-changes guard unless `ask_first` is false; false
  // when it was not opened.
  bool open_project_file(const QString& path, bool ask_first = true);
  // What the command line names: one project file, or photos and folders to add.
  void open_command_line(const QStringList& arguments);
  // Removes the list's selected rows, or rotates them, as one step each.
  void remove_selected_images();
  void rotate_selected_images(int degrees);
  // Asks where the current row's missing photo is now; when it is in another folder, offers to take
  // the project's other missing photos from there by file name. One undo step.
  void locate_missing_image();
  // Opens the folder of the first selected photo in the file manager.
  void show_selected_in_folder();
  // The list's context menu for its selected rows, opened at `position` (viewport coordinates;
  // outside the list, at the current row). Null when no row is selected.
  QMenu* _show_list_menu(const QPoint& position);
  void remove_image_by_path(const std::string& path);
  void confirm_remove_all_images();
  void remove_all_images();
  void rotate_image_cw(const std::string& path);
  void rotate_image_ccw(const std::string& path);
  void toggle_image_fit_override(const std::string& path);
  // Orders the photos by the sort the sort boxes show.
  void sort_images();

  // ---- Preview --------------------------------------------------------------------------------
  void zoom_in();
  void zoom_out();
  void reset_zoom();
  void fit_page();
  void change_page(int step);
  void on_prev_page();
  void on_next_page();

  // ---- Export and print -------------------------------------------------------------------------
  void export_files();
  // Prints every page, or the range chosen in the system's print dialog.
  void print_pages();

  // ---- Fonts ----------------------------------------------------------------------------------
  void open_font_dialog();

  // ---- Project commands -----------------------------------------------------------------------
  void save_project();
  void save_project_as();
  void load_project();
  void close_project();
  void quit_application();

  // ---- Help and language ----------------------------------------------------------------------
  void open_feedback_form();
  void show_about_dialog();
  void open_website();
  void set_language(const QString& language_code);
  void restart_app();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // ---- Building -------------------------------------------------------------------------------
  QWidget* create_control_panel();
  QWidget* create_preview_panel();
  void _create_menu_bar();

  // ---- The view of the model ------------------------------------------------------------------
  // Redraws what a change of the project touched.
  void on_project_changed(ProjectModel::Changes what);
  void _update_image_controls();
  // The controls show the project: paper, layout (refilled for the paper's orientation), fit,
  // export format, sort and the caption switches.
  void _show_page_options();
  void _show_sort();
  void _set_status(const QString& text);
  void _show_image_count();
  // The title names the project's file, or "Untitled", with Qt's mark while it has unsaved changes.
  void _show_title();

  // ---- Control handlers -----------------------------------------------------------------------
  void on_paper_changed();
  void on_layout_changed();
  void on_image_fit_changed();
  void on_export_type_changed();
  void on_sort_option_changed();
  void on_metadata_changed();
  void on_table_rows_reordered();
  void _create_list_actions();
  // The preview turns to the page that holds the row's photo.
  void _show_page_of_row(int row);
  void _start_background_sort(SortMode mode, bool descending);
  // Adds photo files as Add Images does: upright from their orientation, then into the project.
  void _add_image_paths(const QStringList& chosen, bool replace);

  // ---- Project files --------------------------------------------------------------------------
  void _save_to_file(const QString& path);
  // Cleans a record read from a file and asks about missing images; the loaded project.
  Project _project_from_record(SettingsRecord record);
  void _load_temp_project();
  // What a language switch carries over besides the project: its file, whether it was saved,
  // the window's size and the zoom.
  void _remember_session();
  // The sort box's mode for a project opened in `paths`' order: the sort that gives it, else Manual.
  SortMode _sort_for_loaded_order(const PathList& paths) const;

  // ---- Continuity between starts --------------------------------------------------------------
  // The folder a file dialog starts in: the one last used, else the home folder.
  QString _last_folder() const;
  void _remember_folder(const QString& path);
  // The folder the export dialog starts in: the last export's, else Pictures, else home.
  QString _export_folder() const;
  void _add_recent_project(const QString& path);
  void _fill_recent_menu();
  // Window geometry, splitter, zoom mode and sort, kept for the next start.
  void _save_window_state();
  void _restore_window_state();
  // A new window's project takes the sort last chosen.
  void _apply_start_sort(Project& fresh) const;

  // ---- State ----------------------------------------------------------------------------------
  QSettings settings_;
  SettingsWriter settings_writer_{settings_};  // after settings_, which it needs until it goes
  QString language_;
  OrderedMap<std::string, std::string> font_map_;
  // The font dialog's families, described from font_map_ beside the event loop.
  std::shared_future<std::vector<FontFamily>> font_families_;
  ProjectModel* model_ = nullptr;
  PreviewController* preview_ = nullptr;
  std::unique_ptr<ModalUi> owned_modal_ui_;
  ModalUi* modal_ui_ = nullptr;
  ProcessStarter start_detached_process_;
  std::size_t background_sort_threshold_ = 500;
  int sort_generation_ = 0;    // a background sort applies only if no later sort choice was made
  int add_generation_ = 0;     // counts additions waiting for their photos' orientations
  // The project when Manual was chosen; leaving Manual asks only when the order has changed since.
  // Null when the order came from elsewhere (a project opened in a hand-made order).
  std::shared_ptr<const Project> manual_since_;
  bool quit_allowed_ = false;  // set once the guard has allowed a quit, so it asks only once
  bool showing_ = false;       // the controls are being set from the project: their handlers wait
  bool restored_session_ = false;  // this start took up the work kept by the last one
  // What a language switch's restart handed on to this start; none when the work was kept for
  // another reason (a stop by a signal, or a switch in a packaged build, which quits).
  std::optional<QStringList> restart_arguments_;

  // ---- Widgets --------------------------------------------------------------------------------
  QPushButton* add_button_ = nullptr;
  QPushButton* add_folder_button_ = nullptr;
  QPushButton* replace_button_ = nullptr;
  QPushButton* remove_all_button_ = nullptr;
  QComboBox* paper_size_combo_ = nullptr;
  QComboBox* image_layout_combo_ = nullptr;
  QComboBox* image_fit_combo_ = nullptr;
  QComboBox* export_type_combo_ = nullptr;
  QPushButton* export_button_ = nullptr;
  QCheckBox* pdf_text_check_ = nullptr;  // a PDF's captions as searchable text
  QPushButton* export_open_button_ = nullptr;
  QPushButton* export_folder_button_ = nullptr;
  QString exported_file_;  // the first file of the last export, for its Open and Show in Folder
  QComboBox* sort_combo_ = nullptr;
  QComboBox* sort_order_combo_ = nullptr;
  MyImageTableWidget* image_table_ = nullptr;
  ElidedLabel* status_ = nullptr;
  PreviewWidgets preview_widgets_;
  QAction* filename_action_ = nullptr;
  QAction* datetime_action_ = nullptr;
  QAction* page_number_action_ = nullptr;
  QActionGroup* language_group_ = nullptr;
  QMenu* recent_menu_ = nullptr;
  std::vector<QAction*> list_fit_actions_;
  QSplitter* splitter_ = nullptr;
};

}  // namespace tabulon

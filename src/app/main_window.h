// The main window: owns the project state, the caches and every widget, and holds the slots that
// the controls, the image list and the menus call. Its implementation is split by concern into
// the main_window_*.cpp files.
#pragma once

#include "app/modal_ui.h"
#include "app/render_queue.h"
#include "core/constants.h"
#include "core/ordered_map.h"
#include "core/project_types.h"
#include "core/render/grid_generator.h"
#include "core/render/lru_cache.h"

#include <QMainWindow>
#include <QMap>
#include <QMessageBox>
#include <QPixmap>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <atomic>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class QWidget;
class QHBoxLayout;

namespace tabulon {

class CustomScrollArea;
class ElidedLabel;
class MyImageTableWidget;

// Translates a catalogue key in the "Constants" context; untranslated texts come back unchanged.
QString _constants_tr(const QString& text);
QString _constants_tr(const std::string& text);

// Asks the desktop, through `modal_ui`, to open `url` in the default browser. Throws
// std::runtime_error ("Failed to open URL in default browser") when no browser could be started.
void open_url_in_default_browser(ModalUi& modal_ui, const QString& url);

// The project settings record: ordered JSON object (member order is what the file stores).
using SettingsRecord = nlohmann::ordered_json;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // `modal_ui` answers every modal question; null means the real Qt dialogs.
  explicit MainWindow(ModalUi* modal_ui = nullptr, QWidget* parent = nullptr);
  ~MainWindow() override;

  ModalUi& modal_ui() { return *modal_ui_; }

  // The one yes/no question box; Escape answers No.
  QMessageBox::StandardButton _ask_yes_no(const QString& title, const QString& text,
                                          QMessageBox::StandardButton default_button = QMessageBox::No,
                                          const QString& yes_text = QString(), const QString& no_text = QString());

  // ---- Start-up and frame -------------------------------------------------------------------
  QSettings settings;
  QString language;

  // ---- Project state ------------------------------------------------------------------------
  LRUCache image_cache;
  PathList image_paths;
  RotationMap image_rotations;
  std::string image_fit_mode = KEY_IMAGE_FIT_FIT;
  FitOverrideMap image_fit_overrides;
  bool include_filename = true;
  bool include_datetime = true;
  bool include_page_number = true;
  OrderedMap<std::string, std::string> font_map;  // display name -> font file path
  std::string font_path;
  int font_size = DEFAULT_FONT_SIZE;
  std::optional<QString> project_file;
  SettingsRecord last_saved_settings;
  QString _current_sort_mode;
  // A date sort of more paths than this reads the modification times off the GUI thread.
  std::size_t background_sort_threshold = 500;
  int _date_sort_generation = 0;

  // ---- Control panel widgets and keys ---------------------------------------------------------
  QPushButton* add_button = nullptr;
  QPushButton* replace_button = nullptr;
  QPushButton* remove_all_button = nullptr;
  QComboBox* paper_size_combo = nullptr;
  QComboBox* image_layout_combo = nullptr;
  QComboBox* image_fit_combo = nullptr;
  QComboBox* export_type_combo = nullptr;
  QPushButton* export_button = nullptr;
  QComboBox* sort_combo = nullptr;
  QComboBox* sort_order_combo = nullptr;
  MyImageTableWidget* image_table = nullptr;
  ElidedLabel* label = nullptr;
  std::vector<std::string> paper_size_items_keys;
  std::vector<std::string> image_layout_items_keys;
  std::vector<std::string> image_fit_items_keys;
  bool _current_landscape = false;

  // ---- Preview state and widgets ------------------------------------------------------------
  double zoom_scale = 1.0;
  QPixmap org_pixmap;  // null while absent
  int preview_page = 1;
  int max_pages = 1;
  QMap<int, QPixmap> preview_cache;
  QLabel* preview_label = nullptr;
  CustomScrollArea* preview_scroll = nullptr;
  QSlider* zoom_slider = nullptr;
  QPushButton* prev_page_btn = nullptr;
  QLabel* page_display = nullptr;
  QPushButton* next_page_btn = nullptr;
  QLabel* zoom_level_label = nullptr;
  // Renders the previewed page on the worker thread; tests put a failing or slow renderer here.
  std::function<std::vector<RgbImage>(const PathList&, LRUCache&, const GridOptions&)> preview_renderer =
      generate_grid_image;
  // How long the window idles on a shown page before the neighbour pages' thumbnails are decoded.
  int prefetch_delay_ms = 300;
  // The preview keeps the rendered page on show and its neighbours within this many pages.
  static constexpr int kPreviewCacheReach = 1;

  // True when no preview, prefetch, export or print job is queued or running and the thumbnail
  // cache is back in `image_cache`. Tests wait for this instead of sleeping.
  bool background_idle() const;

  // ---- Menu actions -------------------------------------------------------------------------
  QAction* filename_action = nullptr;
  QAction* datetime_action = nullptr;
  QAction* page_number_action = nullptr;
  QActionGroup* language_group = nullptr;

  // Starts a detached copy of the program when a development run restarts itself; empty means
  // QProcess::startDetached. Tests replace it so that no process is started.
  std::function<bool(const QString& program, const QStringList& arguments, const QString& directory)>
      start_detached_process;

  // ---- Control panel ------------------------------------------------------------------------
  QWidget* create_control_panel();
  void _update_image_controls();
  std::string _get_selected_paper_size_key() const;
  std::string _get_selected_layout_key() const;
  void _update_layout_options();
  PageSpec _get_current_page_spec() const;
  // The renderer's options for the project as it stands: page layout, captions, font, rotations
  // and fit. The maps are pointed to, not copied, so the result must not outlive the call.
  GridOptions _grid_options(const PageSpec& page_layout) const;

  // ---- Image list ---------------------------------------------------------------------------
  void populate_image_table();
  void _start_background_date_sort(const QString& mode);

  // ---- Preview ------------------------------------------------------------------------------
  QWidget* create_preview_panel();

  // ---- Project files ------------------------------------------------------------------------
  SettingsRecord _current_settings() const;
  void _apply_settings(const SettingsRecord& record);
  void _save_to_file(const QString& path);
  SettingsRecord _load_from_file(const QString& path);
  void _sanitize_loaded_settings(SettingsRecord& record);
  std::string _resolve_font_path(const std::string& font_file_name) const;
  void _load_temp_project();
  bool _maybe_save_project();

  // ---- Background page jobs ---------------------------------------------------------------
  // How a background page job ended.
  enum class PagesJobResult { finished, cancelled, failed };
  // A job's work on the worker thread: renders with `options` and calls `page_done` with the
  // number of pages finished after each one.
  using PagesWork =
      std::function<void(LRUCache& cache, const GridOptions& options, const std::function<void(int)>& page_done)>;
  // Runs `work` on the worker with a modal progress dialog titled `title` (page N of `total_pages`,
  // time left, Cancel). `input` is the render's copy of the project; the work gets its options
  // with the stop flag set, so Cancel ends the render within one image (RenderCancelled). Returns after
  // the job has ended; any other exception out of `work` counts as a failure.
  PagesJobResult _run_pages_job(const QString& title, int total_pages, const RenderInput& input, PagesWork work);
  // A copy of the project as the renderer reads it, for a job on the worker thread.
  RenderInput _render_input(const PageSpec& page_layout) const;

 public Q_SLOTS:
  // ---- Project state and image operations -----------------------------------------------------
  void open_file_dialog(bool replace = true);
  void remove_image_by_path(const std::string& path);
  void remove_image(int index);
  void confirm_remove_all_images();
  void remove_all_images();
  void _sync_image_rotations();
  void _sync_image_fit_overrides();
  void on_image_fit_changed();
  void toggle_image_fit_override(const std::string& path);
  void rotate_image_cw(const std::string& path);
  void rotate_image_ccw(const std::string& path);
  void on_paper_or_layout_changed();
  void on_sort_option_changed();
  // False when a date sort was abandoned because a file's time could not be read.
  bool sort_images();
  void update_image_paths_from_table();
  void on_metadata_changed();
  void on_table_rows_reordered();

  // ---- Preview ------------------------------------------------------------------------------
  void update_preview(bool reload_images = true);
  void zoom_in();
  void zoom_out();
  void reset_zoom();
  // Sets the zoom so the whole page shows in the preview.
  void fit_page();
  void on_zoom_slider_changed(int value);
  void change_page(int step);
  void on_prev_page();
  void on_next_page();

  // ---- Export -------------------------------------------------------------------------------
  void export_files();
  // Prints every page, or the range chosen in the system's print dialog.
  void print_pages();


  // ---- Fonts --------------------------------------------------------------------------------
  void open_font_dialog();

  // ---- Project commands ---------------------------------------------------------------------
  void save_project();
  void save_project_as();
  void load_project();
  void close_project();
  void quit_application();

  // ---- Help and language --------------------------------------------------------------------
  void open_feedback_form();
  void show_about_dialog();
  void open_website();
  void set_language(const QString& language_code);
  void restart_app();

 Q_SIGNALS:
  // A preview page was rendered (not merely rescaled from the preview cache).
  void preview_page_rendered(int page);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void _create_menu_bar();
  void _build_font_map();

  // The thumbnail cache, wherever it is: edits made while the worker holds it are queued there.
  void _reset_thumbnail_cache();
  void _forget_thumbnail(const std::string& path);
  // Queues a job on the worker, lending it the cache first when it is at home.
  RenderQueue::StopFlag _submit_job(RenderQueue::Kind kind, std::function<void(LRUCache&, const std::atomic<bool>&)> work,
                                    std::function<void()> done = {});
  void _on_render_queue_idle();
  // Preview internals.
  void _start_page_render(const PageSpec& page_layout, int page);
  void _show_current_page();
  void _trim_preview_cache();
  void _prefetch_neighbours();

  std::unique_ptr<RenderQueue> render_queue_;
  int preview_request_ = 0;        // numbers page renders; only the newest one's page is shown
  int rendering_page_ = 0;         // the page the newest render makes; 0 when none runs
  int preview_state_ = 0;          // counts reloads, so a prefetch knows the state it was made for
  std::pair<int, int> prefetched_ = {-1, -1};  // (state, page) whose neighbours are decoded
  struct ShownScale {
    qint64 pixmap_key = 0;
    int width = 0;
    int height = 0;
    bool smooth = false;
    bool operator==(const ShownScale&) const = default;
  };
  ShownScale shown_scale_;  // what preview_label shows, so a zoom level is scaled once
  QTimer* prefetch_timer_ = nullptr;

  std::unique_ptr<ModalUi> owned_modal_ui_;
  ModalUi* modal_ui_ = nullptr;
  bool quit_allowed_ = false;  // set once the guard has allowed a quit, so it asks only once
};

}  // namespace tabulon

// The preview's controller: renders the previewed page of the model's project on the window's one
// job runner, keeps the rendered neighbours, zooms and pages. It also runs the window's other
// background jobs (export, print, reading photo headers), since they share the runner and the
// thumbnail cache.
#pragma once

#include "app/project_model.h"
#include "app/render_queue.h"
#include "core/image/rgb_image.h"
#include "core/image/thumbnail_store.h"
#include "core/render/grid_options.h"
#include "core/render/lru_cache.h"

#include <QMap>
#include <QObject>
#include <QPixmap>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class QWidget;

namespace tabulon {

class CustomScrollArea;
class ElidedLabel;
class ModalUi;

// The widgets the controller drives; the window builds and lays them out.
struct PreviewWidgets {
  QLabel* label = nullptr;
  CustomScrollArea* scroll = nullptr;
  QSlider* zoom_slider = nullptr;
  QPushButton* prev_page = nullptr;
  QLabel* page_display = nullptr;
  QPushButton* next_page = nullptr;
  QLabel* zoom_level = nullptr;
};

// How a background page job ended, with the reason of a failure.
struct JobOutcome {
  enum class Result { finished, cancelled, failed };
  Result result = Result::failed;
  std::string error;  // the failure's own words; empty unless failed
};

class PreviewController : public QObject {
  Q_OBJECT

 public:
  using Renderer = std::function<std::vector<RgbImage>(const PathList&, LRUCache&, const GridOptions&)>;
  // A page job's work on the runner: reads `stop` between images and calls `page_done` with the
  // number of pages finished after each one. Throws to fail (RenderCancelled when stopped).
  using PagesWork =
      std::function<void(LRUCache& cache, const std::atomic<bool>& stop, const std::function<void(int)>& page_done)>;
  using Task = std::function<void(const std::atomic<bool>& stop)>;

  PreviewController(ProjectModel& model, ModalUi& modal_ui, QWidget* window, PreviewWidgets widgets,
                    QObject* parent = nullptr);
  // The runner stops first: within one image, before the state it was copied from goes.
  ~PreviewController() override;

  // ---- The previewed page ---------------------------------------------------------------------
  // Renders the page anew: the project changed.
  void reload();
  // Shows the page from the rendered pages when it is there, else renders it.
  void refresh();
  void change_page(int step);
  int page() const { return page_; }
  int page_count() const { return page_count_; }
  const QMap<int, QPixmap>& rendered_pages() const { return rendered_; }

  // Shows "12 of 24 photos" in `status` while a page completes, and puts back what it said before.
  void report_progress_in(ElidedLabel* status);

  // ---- Zoom ----------------------------------------------------------------------------------
  void zoom_in();
  void zoom_out();
  void reset_zoom();
  // The whole page in the preview, and again whenever the window or the paper changes, until the
  // user zooms.
  void fit_page();
  void start_fitting() { fit_page(); }
  bool fitting() const { return fitting_; }
  // A zoom the user chose (a restart's, say): the preview stops fitting.
  void set_user_zoom(int value);
  void on_zoom_slider_changed(int value);
  double zoom() const { return zoom_; }
  // The scaled page follows the slider with a fast scale while it is dragged; smooth when let go.
  void show_current_page();

  // ---- Background jobs -----------------------------------------------------------------------
  // Runs `work` with a modal progress dialog titled `title` (page N of `total_pages`, time left,
  // Cancel); returns when it has ended.
  JobOutcome run_pages_job(const QString& title, int total_pages, PagesWork work);
  // Runs `task` on the runner (reading photo headers, say); `done` follows on the GUI thread.
  void run_task(Task task, std::function<void()> done);

  // True when no job is queued or running and the thumbnail cache is home.
  bool idle() const;
  // The thumbnail cache, wherever it is: edits made while the runner holds it are queued there.
  void reset_thumbnails();
  void forget_thumbnail(const std::string& path);
  // The thumbnail cache at home; only while idle().
  LRUCache& thumbnails() { return thumbnails_; }

  // Seams for tests: the page renderer (when unset, the page is drawn at once from what can be had
  // and sharpened as its photos are decoded), and how long a shown page waits before its
  // neighbours' thumbnails are decoded.
  Renderer renderer;
  int prefetch_delay_ms = 300;
  // The rendered page on show and its neighbours within this many pages are kept.
  static constexpr int kReach = 1;

 Q_SIGNALS:
  // A page was rendered (not merely rescaled from the rendered pages).
  void page_rendered(int page);
  // A page went on show before it was complete: drafts and placeholders stand in for photos not
  // decoded yet, or photos are drawn from a rough resample until the proper one is ready.
  void page_drafted(int page);
  // `sharp` of `total` photos of the page on show are drawn from their decode; the rest follow.
  void page_completing(int sharp, int total);
  // The page that was completing is complete, or no longer wanted.
  void page_completed();
  // A page render started (true) or ended (false): work that can wait, such as the list's
  // pictures, waits rather than take the cores from the page.
  void rendering_changed(bool rendering);

 private:
  void start_render(int page);
  void set_rendering_page(int page);
  void trim_rendered();
  void prefetch_neighbours();
  void show_text(const QString& text);
  void show_draft(int request, int page, QImage image, QSize page_size, int sharp, int total);
  void end_progress();
  RenderQueue::StopFlag submit(RenderQueue::Kind kind, RenderQueue::Work work, std::function<void()> done = {});
  void on_idle();
  void apply_fit();
  bool eventFilter(QObject* watched, QEvent* event) override;

  ProjectModel& model_;
  ModalUi& modal_ui_;
  QWidget* window_;
  PreviewWidgets w_;
  std::unique_ptr<RenderQueue> runner_;
  // The photos' previews, less the room the disk store's writes may take while a page is being
  // made, so the window stays inside its memory bound.
  static constexpr std::size_t kPreviewCacheBytes = LRUCache::kDefaultMaxBytes - ThumbnailStore::kMaxQueuedBytes;
  LRUCache thumbnails_{LRUCache::kUnbounded, kPreviewCacheBytes};
  QMap<int, QPixmap> rendered_;
  QMap<int, QPixmap> reduced_;  // rendered pages at about the size they were shown, when much smaller
  QPixmap shown_page_;
  QSize shown_size_;        // the size of the page itself, which the zoom applies to
  int shown_number_ = 0;    // the page shown_page_ is
  QPixmap draft_;           // the page being completed, while its photos are decoded, at about
                            // the size it is shown
  QSize draft_size_;        // the size of that page itself
  int draft_page_ = 0;      // its page; 0 when none
  bool progress_shown_ = false;
  int page_ = 1;
  int page_count_ = 1;
  double zoom_ = 1.0;
  int request_ = 0;          // numbers page renders; only the newest one's page is shown
  int rendering_page_ = 0;   // the page the newest render makes; 0 when none runs
  int state_ = 0;            // counts reloads, so a prefetch knows the state it was made for
  std::pair<int, int> prefetched_ = {-1, -1};  // (state, page) whose neighbours are decoded
  struct ShownScale {
    qint64 pixmap_key = 0;
    int width = 0;
    int height = 0;
    bool smooth = false;
    bool operator==(const ShownScale&) const = default;
  };
  ShownScale shown_scale_;
  QTimer* prefetch_timer_ = nullptr;
  bool fitting_ = true;       // the zoom follows the room the page has
  bool applying_fit_ = false; // the slider moves for the fit, not for the user
  bool had_images_ = false;   // a first set of photos starts fitting again
};

}  // namespace tabulon

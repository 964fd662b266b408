// The preview controller: page renders on the job runner, prefetching, the bounded set of rendered
// pages, zoom, fit and paging; and the runner's other jobs with their progress dialog.
#include "app/preview_controller.h"

#include "app/modal_ui.h"
#include "app/progress_dialog.h"
#include "app/shown_copy.h"
#include "app/ui_utils.h"
#include "core/image/image_library.h"
#include "core/image/resample.h"
#include "core/image/thumbnail_store.h"
#include "core/project/image_ops.h"
#include "core/render/geometry.h"
#include "core/render/grid_generator.h"
#include "core/strings/placeholders.h"

#include <QEvent>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

namespace tabulon {

namespace {

// Pixmap buffers are whole huge pages, so the kernel can back them with a few dozen faults.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Page buffers given back by pixmaps that were let go, for the next page to reuse: a fresh
// buffer of tens of megabytes faults in page by page, which on some machines costs more than
// drawing the page. One is kept: paging lets one page go for each it makes, and the runner readies
// one after each prefetch.
class PageBuffers {
 public:
  static PageBuffers& instance() {
    static PageBuffers* buffers = new PageBuffers;  // never destroyed: pixmaps may outlive statics
    return *buffers;
  }

  // A buffer of at least `size` bytes (a multiple of the huge page size).
  void* take(std::size_t size) {
    {
      std::lock_guard lock(mutex_);
      for (auto it = spare_.begin(); it != spare_.end(); ++it) {
        if (it->size != size) continue;
        void* memory = it->memory;
        spare_.erase(it);
        return memory;
      }
    }
    void* memory = std::aligned_alloc(kHugePage, size);
    // Only advice: without huge pages it is merely slower.
    if (memory != nullptr) madvise(memory, size, MADV_HUGEPAGE);
    return memory;
  }

  // Readies a spare buffer of `size` bytes with its memory in place, unless one is there. A stop
  // leaves the rest to fault in when it is used.
  void reserve(std::size_t size, const std::atomic<bool>* stop = nullptr) {
    {
      std::lock_guard lock(mutex_);
      for (const Spare& spare : spare_)
        if (spare.size == size) return;
    }
    void* memory = take(size);
    if (memory == nullptr) return;
    for (std::size_t done = 0; done < size && !(stop != nullptr && stop->load()); done += kHugePage)
      std::memset(static_cast<char*>(memory) + done, 0, std::min(kHugePage, size - done));
    give_back(memory, size);
  }

  void give_back(void* memory, std::size_t size) {
    std::lock_guard lock(mutex_);
    spare_.push_back({memory, size});
    while (spare_.size() > kKept) {
      std::free(spare_.front().memory);
      spare_.erase(spare_.begin());
    }
  }

 private:
  static constexpr std::size_t kKept = 1;
  struct Spare {
    void* memory;
    std::size_t size;
  };
  std::mutex mutex_;
  std::vector<Spare> spare_;
};

// The bytes of a pixmap buffer for a page of width x height.
std::size_t page_buffer_size(int width, int height) {
  const std::size_t bytes = static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height);
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// Converted on the runner to the layout a pixmap uses, so the GUI thread only wraps it.
QImage image_from_page(const RgbImage& page) {
  const std::size_t line = static_cast<std::size_t>(page.width) * 4;
  const std::size_t size = page_buffer_size(page.width, page.height);
  if (size == 0) return {};
  auto* bits = static_cast<uchar*>(PageBuffers::instance().take(size));
  if (bits == nullptr) return {};
  copy_as_rgb32(page, bits, line);
  struct Held {
    void* memory;
    std::size_t size;
  };
  return QImage(
      bits, page.width, page.height, static_cast<qsizetype>(line), QImage::Format_RGB32,
      [](void* held) {
        const auto* buffer = static_cast<Held*>(held);
        PageBuffers::instance().give_back(buffer->memory, buffer->size);
        delete buffer;
      },
      new Held{bits, size});
}

// The photos of one page (counted from 1) of the project.
PathList page_paths(const Project& project, int page) {
  PathList paths;
  const std::size_t per_page = static_cast<std::size_t>(images_per_page(project));
  if (page < 1 || per_page == 0) return paths;
  const std::size_t first = static_cast<std::size_t>(page - 1) * per_page;
  if (first >= project.image_paths.size()) return paths;
  const std::size_t last = std::min(project.image_paths.size(), first + per_page);
  paths.assign(project.image_paths.begin() + static_cast<std::ptrdiff_t>(first),
               project.image_paths.begin() + static_cast<std::ptrdiff_t>(last));
  return paths;
}

}  // namespace

PreviewController::PreviewController(ProjectModel& model, ModalUi& modal_ui, QWidget* window, PreviewWidgets widgets,
                                     QObject* parent)
    : QObject(parent),
      model_(model),
      modal_ui_(modal_ui),
      window_(window),
      w_(widgets),
      runner_(std::make_unique<RenderQueue>()) {
  connect(runner_.get(), &RenderQueue::became_idle, this, &PreviewController::on_idle);
  // The first page's memory is readied while the window opens: fresh memory faults in slowly
  // enough to double the time to the first picture.
  {
    const PageSpec paper = page_spec(model_.project(), preview_dpi(model_.project()));
    const int width = mm_to_pixels(paper.page_width_mm, paper.dpi);
    const int height = mm_to_pixels(paper.page_height_mm, paper.dpi);
    run_task(
        [width, height](const std::atomic<bool>&) {
          reserve_preview_page(width, height);
          PageBuffers::instance().reserve(page_buffer_size(width, height));
        },
        {});
  }
  // Previews kept between sessions, shared with file managers.
  if (!preview_store()) set_preview_store(std::make_shared<ThumbnailStore>(ThumbnailStore::default_root()));
  prefetch_timer_ = new QTimer(this);
  prefetch_timer_->setSingleShot(true);
  connect(prefetch_timer_, &QTimer::timeout, this, &PreviewController::prefetch_neighbours);
  // A fitting preview follows the room it is given.
  if (w_.scroll != nullptr) w_.scroll->viewport()->installEventFilter(this);
}

bool PreviewController::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && fitting_ && !model_.project().image_paths.empty()) apply_fit();
  return QObject::eventFilter(watched, event);
}

PreviewController::~PreviewController() {
  runner_.reset();
  // The previews decoded this session reach the disk before the window goes.
  if (const std::shared_ptr<ThumbnailStore> store = preview_store()) store->finish_writes();
}

// ---- The previewed page -------------------------------------------------------------------------

void PreviewController::show_text(const QString& text) {
  shown_page_ = QPixmap();
  w_.label->setText(text);
  w_.label->setAlignment(Qt::AlignCenter);
  w_.label->setStyleSheet(QStringLiteral("color:#888;"));
}

void PreviewController::reload() {
  rendered_.clear();
  reduced_.clear();
  ++state_;
  set_rendering_page(0);  // a render still running was made for the old state
  const Project& project = model_.project();
  // A new set of photos is first seen whole, fitted before its first render so the drafts are
  // made at the size they are shown (a zoom that changes here starts that render).
  if (!had_images_ && !project.image_paths.empty()) {
    fitting_ = true;
    had_images_ = true;
    apply_fit();
  }
  had_images_ = !project.image_paths.empty();
  if (project.image_paths.empty()) {
    ++request_;
    set_rendering_page(0);
    draft_page_ = 0;
    draft_ = QPixmap();
    end_progress();
    runner_->supersede();
    prefetch_timer_->stop();
    shown_scale_ = {};
    show_text(tr("Click the 'Add Images' button to select photos."));
    w_.prev_page->setEnabled(false);
    w_.next_page->setEnabled(false);
    w_.page_display->setText(QStringLiteral("1/1"));
    page_ = 1;
    page_count_ = 1;
    shown_page_ = QPixmap();
    return;
  }
  refresh();
}

void PreviewController::refresh() {
  const Project& project = model_.project();
  if (project.image_paths.empty()) return;
  page_count_ = tabulon::page_count(project.image_paths.size(), images_per_page(project));
  if (page_ > page_count_) page_ = page_count_;

  w_.page_display->setText(QStringLiteral("%1/%2").arg(page_).arg(page_count_));
  w_.prev_page->setEnabled(page_count_ > 1 && page_ > 1);
  w_.next_page->setEnabled(page_count_ > 1 && page_ < page_count_);

  if (!rendered_.contains(page_)) {
    // A zoom while this very page is being made waits for it rather than starting it again.
    if (rendering_page_ == page_) {
      if (draft_page_ == page_) show_current_page();
      return;
    }
    // A change to the page on show keeps it there until the new one (or its draft) replaces it.
    if (shown_page_.isNull() || shown_number_ != page_) {
      show_text(tr("Loading Images..."));
      shown_scale_ = {};
    }
    start_render(page_);
    return;
  }
  set_rendering_page(0);
  ++request_;  // a page rendering for another page or state is not shown now
  draft_page_ = 0;
  draft_ = QPixmap();
  end_progress();
  runner_->supersede();
  show_current_page();
}

void PreviewController::report_progress_in(ElidedLabel* status) {
  struct Said {
    std::optional<QString> before;  // the status before the first progress text
    QString progress;               // the progress text last shown
  };
  auto said = std::make_shared<Said>();
  connect(this, &PreviewController::page_completing, status, [status, said](int sharp, int total) {
    if (!said->before || status->text() != said->progress) said->before = status->text();
    said->progress = fill_placeholders(tr("{} of {} photos"), {QString::number(sharp), QString::number(total)});
    status->setText(said->progress);
  });
  connect(this, &PreviewController::page_completed, status, [status, said] {
    // Anything said meanwhile (a save, a count of images added) stays.
    if (said->before && status->text() == said->progress) status->setText(*said->before);
    said->before.reset();
  });
}

void PreviewController::end_progress() {
  if (!progress_shown_) return;
  progress_shown_ = false;
  Q_EMIT page_completed();
}

void PreviewController::show_draft(int request, int page, QImage image, QSize page_size, int sharp, int total) {
  if (request != request_ || image.isNull()) return;
  QPixmap pixmap = QPixmap::fromImage(std::move(image));
  if (pixmap.isNull()) return;
  const bool first = draft_page_ != page;
  draft_ = std::move(pixmap);
  draft_size_ = page_size;
  draft_page_ = page;
  // A page of photos all there, only drawn roughly first, has nothing to count.
  if (sharp < total) {
    progress_shown_ = true;
    Q_EMIT page_completing(sharp, total);
  }
  if (page == page_) show_current_page();
  if (first) Q_EMIT page_drafted(page);
}

void PreviewController::set_rendering_page(int page) {
  const bool was = rendering_page_ != 0;
  rendering_page_ = page;
  if (was != (page != 0)) Q_EMIT rendering_changed(page != 0);
}

void PreviewController::start_render(int page) {
  const int request = ++request_;
  set_rendering_page(page);
  prefetch_timer_->stop();
  draft_page_ = 0;
  draft_ = QPixmap();
  end_progress();

  const std::shared_ptr<const Project> project = model_.snapshot();
  struct Outcome {
    QImage image;
    QImage reduced;  // at about the size it is shown, when much smaller
    std::optional<std::string> error;
  };
  auto outcome = std::make_shared<Outcome>();
  auto render = renderer;
  // Drafts go to the GUI thread as they are made; a newer request has them dropped there.
  // One at a time: a page is tens of megabytes, and a busy GUI thread would let them pile up.
  QPointer<PreviewController> self(this);
  auto in_flight = std::make_shared<std::atomic<bool>>(false);
  const double zoom = zoom_;
  // A draft is sent only at about the size it is shown (see ShownCopy) when it is shown much
  // smaller: converting each whole one would take the cores from the decodes.
  const auto send_draft = [self, request, page, in_flight](const RgbImage& drawn, const ShownCopy& shown, int sharp,
                                                           int total) {
    if (in_flight->exchange(true)) return;
    QImage image = shown.used() ? shown.image() : image_from_page(drawn);
    const QSize size(drawn.width, drawn.height);
    QMetaObject::invokeMethod(
        self.data(),
        [self, request, page, image = std::move(image), size, sharp, total, in_flight]() mutable {
          if (self) self->show_draft(request, page, std::move(image), size, sharp, total);
          *in_flight = false;
        },
        Qt::QueuedConnection);
  };
  submit(
      RenderQueue::Kind::preview,
      [project, page, outcome, render, send_draft, zoom](LRUCache& cache, const std::atomic<bool>& stop) {
        try {
          // Cells are sized from every caption of the project, as the export sizes them, so a
          // later page looks exactly as it prints.
          // A huge custom page is drawn at a lower resolution: at 300 dpi it would be gigabytes.
          GridOptions options = preview_render_options(*project);
          options.sizing_paths = std::shared_ptr<const PathList>(project, &project->image_paths);
          options.start_page_number = page;
          options.max_num_pages = 1;
          options.cancel = &stop;
          const std::size_t first = std::min(project->image_paths.size(),
                                             static_cast<std::size_t>(page - 1) *
                                                 static_cast<std::size_t>(images_per_page(*project)));
          const PathList paths(project->image_paths.begin() + static_cast<std::ptrdiff_t>(first),
                               project->image_paths.end());
          if (render) {
            const std::vector<RgbImage> pages = render(paths, cache, options);
            if (pages.empty()) throw std::runtime_error("the renderer returned no page");
            outcome->image = image_from_page(pages.front());
          } else {
            options.preview_sources = true;
            ShownCopy shown(zoom);
            generate_preview_page(
                paths, cache, options,
                [&](const RgbImage& drawn, const std::vector<PageArea>& changed, int sharp, int total, bool done) {
                  shown.update(drawn, changed);
                  if (done) {
                    outcome->image = image_from_page(drawn);
                    outcome->reduced = shown.image();
                  } else {
                    send_draft(drawn, shown, sharp, total);
                  }
                });
          }
          if (outcome->image.isNull()) throw std::runtime_error("the page could not be converted");
        } catch (const RenderCancelled&) {
        } catch (const std::exception& error) {
          outcome->error = error.what();
        } catch (...) {
          outcome->error = "unknown error";
        }
      },
      [this, request, page, outcome] {
        if (request != request_) return;  // a newer change took over: never show this one
        set_rendering_page(0);
        draft_page_ = 0;
        draft_ = QPixmap();
        end_progress();
        const auto failed = [this](const std::string& reason) {
          shown_scale_ = {};
          shown_page_ = QPixmap();
          w_.label->setText(fill_placeholders(tr("Preview failed: {}"), {QString::fromStdString(reason)}));
        };
        if (outcome->error) {
          failed(*outcome->error);
          return;
        }
        if (outcome->image.isNull()) return;
        const QPixmap pixmap = QPixmap::fromImage(std::move(outcome->image));
        if (pixmap.isNull()) {
          failed("the page could not be shown");
          return;
        }
        rendered_.insert(page, pixmap);
        if (!outcome->reduced.isNull())
          reduced_.insert(page, QPixmap::fromImage(std::move(outcome->reduced)));
        else
          reduced_.remove(page);
        Q_EMIT page_rendered(page);
        show_current_page();
        // The memory of the next change's page, readied while this one is looked at: a fresh page
        // buffer faults in page by page, which took 70 ms of a rotation right after a cold page.
        const std::size_t buffer = page_buffer_size(pixmap.width(), pixmap.height());
        submit(RenderQueue::Kind::prefetch,
               [buffer](LRUCache&, const std::atomic<bool>& stop) { PageBuffers::instance().reserve(buffer, &stop); });
      });
}

void PreviewController::trim_rendered() {
  for (auto it = rendered_.begin(); it != rendered_.end();) {
    if (std::abs(it.key() - page_) > kReach)
      it = rendered_.erase(it);
    else
      ++it;
  }
  for (auto it = reduced_.begin(); it != reduced_.end();) {
    if (!rendered_.contains(it.key()))
      it = reduced_.erase(it);
    else
      ++it;
  }
}

void PreviewController::show_current_page() {
  trim_rendered();
  const bool rendered = rendered_.contains(page_);
  shown_page_ = rendered ? rendered_.value(page_) : draft_page_ == page_ ? draft_ : QPixmap();
  if (shown_page_.isNull()) return;
  shown_size_ = rendered ? shown_page_.size() : draft_size_;
  if (fitting_ && !applying_fit_) apply_fit();
  // Scaled once per zoom level, so painting the label never rescales the full page.
  const int width = static_cast<int>(shown_size_.width() * zoom_);
  const int height = static_cast<int>(shown_size_.height() * zoom_);
  const bool smooth = !w_.zoom_slider->isSliderDown();
  const ShownScale wanted{shown_page_.cacheKey(), width, height, smooth};
  if (wanted == shown_scale_) return;
  w_.label->clear();  // the old scaled page goes before the new one is made
  // From the page's reduced copy when that is large enough for this zoom.
  const QPixmap* from = &shown_page_;
  if (const auto reduced = reduced_.constFind(page_);
      rendered && reduced != reduced_.cend() && reduced->width() >= width && reduced->height() >= height)
    from = &*reduced;
  if (width == from->width() && height == from->height()) {
    w_.label->setPixmap(*from);
  } else {
    w_.label->setPixmap(
        from->scaled(width, height, Qt::KeepAspectRatio, smooth ? Qt::SmoothTransformation : Qt::FastTransformation));
  }
  shown_scale_ = wanted;
  shown_number_ = page_;
  if (smooth && rendered_.contains(page_) && prefetched_ != std::pair(state_, page_)) prefetch_timer_->start(prefetch_delay_ms);
}

void PreviewController::prefetch_neighbours() {
  const Project& now = model_.project();
  if (now.image_paths.empty() || shown_page_.isNull() || rendering_page_ != 0) return;
  if (!runner_->idle()) {
    prefetch_timer_->start(prefetch_delay_ms);  // not idle yet: look again later
    return;
  }
  const std::shared_ptr<const Project> project = model_.snapshot();
  // The page on show first, so nothing is dropped for its neighbours; then the next page (paging
  // forward is the common case), the one before, and the rest of the project in page order from
  // here, as far as the cache holds them.
  auto wanted = std::make_shared<PathList>(page_paths(*project, page_));
  const auto add_page = [&](int page) {
    const PathList more = page_paths(*project, page);
    wanted->insert(wanted->end(), more.begin(), more.end());
  };
  add_page(page_ + 1);
  add_page(page_ - 1);
  for (int page = page_ + 2; page <= page_count_; ++page) add_page(page);
  for (int page = 1; page < page_ - 1; ++page) add_page(page);
  prefetched_ = {state_, page_};
  if (wanted->size() == page_paths(*project, page_).size()) return;
  const std::size_t buffer = page_buffer_size(shown_size_.width(), shown_size_.height());
  submit(RenderQueue::Kind::prefetch, [project, wanted, buffer](LRUCache& cache, const std::atomic<bool>& stop) {
    GridOptions options = preview_render_options(*project);
    options.sizing_paths = std::shared_ptr<const PathList>(project, &project->image_paths);
    options.cancel = &stop;
    options.preview_sources = true;
    prefetch_thumbnails(*wanted, cache, options);
    // The next page's pixmap memory too, while nothing waits for it.
    if (!stop) PageBuffers::instance().reserve(buffer);
  });
}

void PreviewController::change_page(int step) {
  const int page = page_ + step;
  if (page < 1 || page > page_count_) return;
  page_ = page;
  refresh();
}

// ---- Zoom ---------------------------------------------------------------------------------------

void PreviewController::zoom_in() {
  fitting_ = false;
  w_.zoom_slider->setValue(zoomed_in(w_.zoom_slider->value(), w_.zoom_slider->maximum()));
}

void PreviewController::zoom_out() {
  fitting_ = false;
  w_.zoom_slider->setValue(zoomed_out(w_.zoom_slider->value(), w_.zoom_slider->minimum()));
}

void PreviewController::reset_zoom() { set_user_zoom(100); }

void PreviewController::set_user_zoom(int value) {
  fitting_ = false;
  w_.zoom_slider->setValue(value);
}

void PreviewController::fit_page() {
  fitting_ = true;
  apply_fit();
}

void PreviewController::apply_fit() {
  // The page on show, or a blank page of the current paper when none is yet.
  QSize page = shown_page_.isNull() ? QSize() : shown_size_;
  if (page.isEmpty()) {
    const PageSpec paper = page_spec(model_.project(), preview_dpi(model_.project()));
    page = QSize(mm_to_pixels(paper.page_width_mm, paper.dpi), mm_to_pixels(paper.page_height_mm, paper.dpi));
  }
  if (page.isEmpty()) return;
  const QSize room = w_.scroll->viewport()->size() - QSize(4, 4);
  const double scale = std::min(static_cast<double>(room.width()) / page.width(),
                                static_cast<double>(room.height()) / page.height());
  const bool was_applying = applying_fit_;
  applying_fit_ = true;
  w_.zoom_slider->setValue(std::clamp(static_cast<int>(std::floor(scale * 100)), w_.zoom_slider->minimum(),
                                      w_.zoom_slider->maximum()));
  applying_fit_ = was_applying;
}

void PreviewController::on_zoom_slider_changed(int value) {
  // The slider moved by hand (or by a zoom command) ends fitting.
  if (!applying_fit_) fitting_ = false;
  zoom_ = value / 100.0;
  const QString percent = QString::number(std::lround(zoom_ * 100)) + QStringLiteral("%");
  w_.zoom_level->setText(fill_placeholders(tr("Scale: {}"), {percent}));
  if (!model_.project().image_paths.empty()) refresh();
}

// ---- Background jobs ----------------------------------------------------------------------------

bool PreviewController::idle() const { return runner_->idle() && !runner_->holds_cache(); }

RenderQueue::StopFlag PreviewController::submit(RenderQueue::Kind kind, RenderQueue::Work work,
                                                std::function<void()> done) {
  // Any new job makes a waiting prefetch pointless; a page render also ends the previous one.
  runner_->supersede(kind == RenderQueue::Kind::preview);
  if (!runner_->holds_cache()) {
    runner_->lend_cache(std::move(thumbnails_));
    thumbnails_ = LRUCache();
  }
  return runner_->submit(kind, std::move(work), std::move(done));
}

void PreviewController::on_idle() {
  if (runner_->holds_cache()) thumbnails_ = runner_->take_cache();
}

void PreviewController::reset_thumbnails() {
  thumbnails_ = LRUCache(LRUCache::kUnbounded, kPreviewCacheBytes);
  if (runner_->holds_cache())
    submit(RenderQueue::Kind::cache_edit, [](LRUCache& cache, const std::atomic<bool>&) {
      cache = LRUCache(LRUCache::kUnbounded, kPreviewCacheBytes);
    });
}

void PreviewController::forget_thumbnail(const std::string& path) {
  thumbnails_.remove(path);
  if (runner_->holds_cache())
    submit(RenderQueue::Kind::cache_edit, [path](LRUCache& cache, const std::atomic<bool>&) { cache.remove(path); });
}

void PreviewController::run_task(Task task, std::function<void()> done) {
  submit(RenderQueue::Kind::task, [task = std::move(task)](LRUCache&, const std::atomic<bool>& stop) { task(stop); },
         std::move(done));
}

JobOutcome PreviewController::run_pages_job(const QString& title, int total_pages, PagesWork work) {
  ProgressDialog dialog(window_, title, total_pages);
  auto outcome = std::make_shared<JobOutcome>();
  bool ended = false;
  QPointer<ProgressDialog> dialog_pointer(&dialog);

  const RenderQueue::StopFlag stop = submit(
      RenderQueue::Kind::pages,
      [outcome, work, dialog_pointer](LRUCache& cache, const std::atomic<bool>& stop_flag) {
        // The runner waits until the dialog has shown each page, so a Cancel pressed on seeing
        // page N stops before page N + 1 is drawn. The GUI thread spins the dialog's loop until
        // this job ends, so the wait always returns.
        const auto page_done = [&](int pages_done) {
          QMetaObject::invokeMethod(
              dialog_pointer.data(),
              [dialog_pointer, pages_done] {
                if (dialog_pointer) dialog_pointer->set_pages_done(pages_done);
              },
              Qt::BlockingQueuedConnection);
        };
        try {
          work(cache, stop_flag, page_done);
          outcome->result = JobOutcome::Result::finished;
        } catch (const RenderCancelled&) {
          outcome->result = JobOutcome::Result::cancelled;
        } catch (const std::exception& error) {
          outcome->result = JobOutcome::Result::failed;
          outcome->error = error.what();
        } catch (...) {
          outcome->result = JobOutcome::Result::failed;
          outcome->error = "unknown error";
        }
        // An export's decodes and 300 dpi pages are hundreds of megabytes the preview does not
        // reuse soon.
        return_free_memory();
      },
      [&ended, dialog_pointer, outcome] {
        ended = true;
        if (dialog_pointer)
          dialog_pointer->finish(outcome->result == JobOutcome::Result::finished ? QDialog::Accepted
                                                                                 : QDialog::Rejected);
      });
  connect(&dialog, &ProgressDialog::cancelled, this, [stop] { *stop = true; });

  modal_ui_.run_progress_dialog(dialog);
  if (!ended) {
    // The dialog went away before its job ended (a scripted answer): that is a Cancel.
    *stop = true;
    QEventLoop loop;
    while (!ended) loop.processEvents(QEventLoop::WaitForMoreEvents);
  }
  return *outcome;
}

}  // namespace tabulon

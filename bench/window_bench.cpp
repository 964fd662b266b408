// Window benchmark: drives the real main window offscreen over projects of 100 and 2,000 generated
// photos and measures what a user feels: the longest stall of the event loop (jitter of a 10 ms
// timer) and the time from an action until its page is on screen, for a cold first render, a
// rotation, a font change, a paper switch, paging after 2 s idle and an export; then the peak
// resident memory after paging through every page of the 2,000-photo project.
//
//   window_bench [--photos=DIR] [--skip-paging] [--small | --large] [--shots=DIR] [--slow-events]
//   (--small: the 100-photo project only; --large: the 2,000-photo one only; --shots: pictures of
//   the cold first page as it fills in; --slow-events: each event the GUI thread handled for over
//   30 ms, with its receiver)
//
// The photos are generated once into DIR (default /tmp/tabulon-window-bench): 100 distinct files of
// 6000 x 4000, every tenth progressive, every third with a JPEG preview in its EXIF block. The 2,000-photo project
// names them 20 times over through hard links, so each name is its own photo to the program while the disk holds 100.
#include "app/font_dialog.h"
#include "app/main_window.h"
#include "app/support/window_access.h"
#include "app/modal_ui.h"
#include "app/progress_dialog.h"
#include "app/ui_utils.h"
#include "bench_photos.h"
#include "core/app_paths.h"
#include "core/image/decode_ahead.h"
#include "core/image/image_library.h"
#include "core/image/image_loader.h"
#include "core/render/geometry.h"
#include "core/render/grid_generator.h"
#include "core/project/image_ops.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>
#include <thread>
#include <optional>
#include <atomic>

namespace {

namespace fs = std::filesystem;
using namespace tabulon;
using namespace tabulon::testing;

constexpr int kDistinctPhotos = 100;
constexpr int kLargeProject = 2000;

// Answers the window's modal questions from queues; progress dialogs run for real (exec), with an
// optional hook that may press Cancel.
class BenchModalUi : public ModalUi {
 public:
  std::deque<QStringList> open_answers;
  std::deque<QString> save_answers;
  std::function<void(QDialog&)> on_dialog;
  std::function<void(ProgressDialog&)> on_progress;

  QStringList get_open_file_names(QWidget*, const QString&, const QString&, const QString&) override {
    return take(open_answers);
  }
  QString get_open_file_name(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString get_save_file_name(QWidget*, const QString&, const QString&, const QString&) override {
    return take(save_answers);
  }
  QString get_existing_directory(QWidget*, const QString&, const QString&) override { return {}; }
  // No question is expected: one that comes says what went wrong with the run.
  QAbstractButton* run_message_box(QMessageBox& box) override {
    std::fprintf(stderr, "unexpected message box: %s\n", box.text().toStdString().c_str());
    return nullptr;
  }
  int run_dialog(QDialog& dialog) override {
    if (on_dialog) on_dialog(dialog);
    return QDialog::Accepted;
  }
  int run_progress_dialog(ProgressDialog& dialog) override {
    if (on_progress) on_progress(dialog);
    return dialog.exec();
  }
  bool open_url(const QUrl&) override { return true; }

 private:
  template <typename T>
  static T take(std::deque<T>& answers) {
    if (answers.empty()) return T();
    T answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// With --slow-events: every event the GUI thread takes longer than 30 ms to handle, with what
// received it, to find what a stall was.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool report_slow = false;

  bool notify(QObject* receiver, QEvent* event) override {
    if (!report_slow) return QApplication::notify(receiver, event);
    const int type = event->type();
    QElapsedTimer clock;
    clock.start();
    const bool handled = QApplication::notify(receiver, event);
    if (const qint64 ms = clock.elapsed(); ms > 30)
      std::fprintf(stderr, "    slow event: %lld ms, type %d, to %s \"%s\"\n", static_cast<long long>(ms), type,
                   receiver->metaObject()->className(), receiver->objectName().toStdString().c_str());
    return handled;
  }
};

// The longest gap between ticks of a 10 ms timer on the GUI thread, less the 10 ms.
class StallMeter {
 public:
  StallMeter() {
    timer_.setInterval(10);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      worst_ = std::max(worst_, now - last_);
      last_ = now;
    });
  }
  void start() {
    worst_ = 0;
    clock_.start();
    last_ = 0;
    timer_.start();
  }
  double stop_ms() {
    timer_.stop();
    const qint64 now = clock_.nsecsElapsed();
    worst_ = std::max(worst_, now - last_);
    return std::max(0.0, worst_ / 1e6 - 10.0);
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 worst_ = 0;
};

double resident_mb(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024.0;
  return 0;
}

// Both wait as the window's own event loop waits: asleep until an event comes. (A loop of timed
// processEvents calls would keep the GUI thread busy and take one of the cores the renders use.)
// A 5 ms timer wakes the loop to look at `done`.
void spin_until(const std::function<bool()>& done, int timeout_ms = 120000) {
  QElapsedTimer clock;
  clock.start();
  QTimer wake;
  wake.start(5);
  while (!done() && clock.elapsed() < timeout_ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void idle_for(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// A person clicks once the window is drawn and its start-up work done, not before: its first
// paint (styles, icons, glyphs) is not counted against the first action.
void show_and_settle(QWidget& window) {
  window.show();
  window.repaint();
  idle_for(300);
}

// What two cores cannot beat: the wall time of decoding `paths` to the preview's source for
// `cell` on as many threads as the preview decodes with, nothing else running, no store.
double decode_floor_ms(const PathList& paths, int cell) {
  const int side = preview_source_side(cell);
  std::atomic<std::size_t> next{0};
  QElapsedTimer clock;
  clock.start();
  const auto work = [&] {
    for (std::size_t k; (k = next++) < paths.size();) {
      try {
        load_preview_source(paths[k], side);
      } catch (const std::exception&) {
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < decode_thread_count(); ++t) threads.emplace_back(work);
  for (std::thread& thread : threads) thread.join();
  return clock.nsecsElapsed() / 1e6;
}

// The peak resident memory while an action runs, sampled every 20 ms on a thread of its own
// (VmHWM keeps the peak of the whole run, which hides which action made it).
class MemorySampler {
 public:
  MemorySampler() : thread_([this] {
    while (!stop_) {
      peak_ = std::max(peak_.load(), resident_mb("VmRSS:"));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }) {}
  ~MemorySampler() {
    stop_ = true;
    thread_.join();
  }
  double peak() const { return peak_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<double> peak_{0};
  std::thread thread_;
};

struct Figure {
  std::string action;
  double stall_ms = 0;
  double on_screen_ms = -1;  // -1: not a page change
  double first_paint_ms = -1;  // a draft or the page itself, whichever came first
};

std::vector<Figure> figures;
std::vector<double> cold_ratios;  // the cold first page's sharp time over its decode floor
std::map<int, double> first_page_floor_ms;  // by project size: its first page's photos decoded, nothing else running
// The clock of the action being measured: a dialog restarts it when it is accepted, as that is
// when the change is made (building the dialog is not the preview's time).
QElapsedTimer* action_clock = nullptr;
fs::path shots_dir;  // where --shots puts the window's pictures; empty: none

// Runs `action` with the stall meter on, until the page it causes is on screen and the worker is
// idle; records both times.
void measure(MainWindow& window, const std::string& name, const std::function<void()>& action,
             bool expects_page = true) {
  StallMeter meter;
  int rendered = 0;
  double on_screen = -1;
  double first_paint = -1;
  QElapsedTimer clock;
  const auto connection = QObject::connect(&window.preview(), &PreviewController::page_rendered, [&] {
    if (rendered++ == 0) on_screen = clock.nsecsElapsed() / 1e6;
    if (first_paint < 0) first_paint = on_screen;
  });
  const auto drafted = QObject::connect(&window.preview(), &PreviewController::page_drafted, [&] {
    if (first_paint < 0) first_paint = clock.nsecsElapsed() / 1e6;
  });
  meter.start();
  std::optional<MemorySampler> memory;
  memory.emplace();
  clock.start();
  action_clock = &clock;
  action();
  action_clock = nullptr;
  // The page is set on the label in the same turn of the loop as the signal.
  spin_until([&] { return (!expects_page || rendered > 0) && window.background_idle(); });
  if (expects_page && rendered == 0) std::fprintf(stderr, "no page came after \"%s\"\n", name.c_str());
  idle_for(30);
  const double stall = meter.stop_ms();
  const double peak_during = memory->peak();
  memory.reset();
  QObject::disconnect(connection);
  QObject::disconnect(drafted);
  figures.push_back({name, stall, expects_page ? on_screen : -1, expects_page ? first_paint : -1});
  // Resident memory now and the peak so far, to tell which action raised the peak.
  std::printf("  %-44s stall %6.1f ms   first paint %7.1f ms   sharp %7.1f ms   RSS %4.0f MB, peak during %4.0f MB\n",
              name.c_str(), stall, expects_page ? first_paint : -1.0, expects_page ? on_screen : -1.0,
              resident_mb("VmRSS:"), peak_during);
  std::fflush(stdout);
}

std::vector<QString> prepare_photos(const fs::path& dir) {
  fs::create_directories(dir / "distinct_with_previews");
  std::vector<QString> distinct;
  std::vector<int> missing;
  for (int i = 0; i < kDistinctPhotos; ++i) {
    const bool progressive = i % 10 == 9;
    const fs::path path = dir / "distinct_with_previews" /
                          ((progressive ? "progressive_" : "photo_") + std::to_string(i) + ".jpg");
    if (!fs::exists(path)) missing.push_back(i);
    distinct.push_back(QString::fromStdString(fs::absolute(path).string()));
  }
  // The image library runs each pipeline on one thread here, so the photos are made a few at a
  // time: on a fresh machine this is most of the benchmark's first run.
  if (!missing.empty()) std::fprintf(stderr, "generating %zu photos in %s\n", missing.size(), dir.c_str());
  std::atomic<std::size_t> next{0};
  const auto generate = [&] {
    for (std::size_t k = next++; k < missing.size(); k = next++) {
      const int i = missing[k];
      const std::string path = distinct[static_cast<std::size_t>(i)].toStdString();
      // Written under another name first: a run stopped halfway leaves no cut photo behind.
      const std::string partial = path + ".partial";
      fixtures::write_bytes(partial, bench::photo_jpeg(i, i % 10 == 9, 6000, 4000, 3.0, i % 3 == 0));
      fs::rename(partial, path);
    }
  };
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < std::max(1u, std::thread::hardware_concurrency()); ++t) workers.emplace_back(generate);
  generate();
  for (std::thread& worker : workers) worker.join();
  return distinct;
}

QStringList project_of(const fs::path& dir, const std::vector<QString>& distinct, int count) {
  if (count <= kDistinctPhotos) {
    QStringList paths;
    for (int i = 0; i < count; ++i) paths << distinct[static_cast<std::size_t>(i)];
    return paths;
  }
  const fs::path links = dir / ("links_with_previews_" + std::to_string(count));
  fs::create_directories(links);
  QStringList paths;
  for (int i = 0; i < count; ++i) {
    const fs::path source = distinct[static_cast<std::size_t>(i % kDistinctPhotos)].toStdString();
    char name[64];
    std::snprintf(name, sizeof name, "img_%05d.jpg", i);
    const fs::path link = links / name;
    if (!fs::exists(link)) fs::create_hard_link(source, link);
    paths << QString::fromStdString(link.string());
  }
  return paths;
}

void run_project(const fs::path& dir, const std::vector<QString>& distinct, int count, bool page_all) {
  std::printf("\n== %d photos\n", count);
  BenchModalUi ui;
  MainWindow window(&ui);
  window.resize(1400, 900);
  show_and_settle(window);

  ui.open_answers.push_back(project_of(dir, distinct, count));
  // With --shots, the window as the cold page drafts, fills in and ends sharp.
  int shot = 0;
  QMetaObject::Connection shots[2];
  if (!shots_dir.empty()) {
    const auto take = [&window, &shot, count](const char* what) {
      char name[96];
      std::snprintf(name, sizeof name, "cold_%d_%02d_%s.png", count, shot++, what);
      window.grab().save(QString::fromStdString((shots_dir / name).string()));
    };
    shots[0] = QObject::connect(&window.preview(), &PreviewController::page_completing, [take](int sharp, int) {
      take(sharp == 0 ? "draft" : "filling");
    });
    shots[1] = QObject::connect(&window.preview(), &PreviewController::page_rendered, [take] { take("sharp"); });
  }
  // Adding the paths fills the list; the render it starts is what is measured here.
  QElapsedTimer add_clock;
  add_clock.start();
  measure(window, "first page, cold (add photos)", [&] { window.open_file_dialog(false); });
  for (const QMetaObject::Connection& connection : shots) QObject::disconnect(connection);
  std::printf("  (adding %d paths and the cold first page took %.0f ms in all)\n", count,
              add_clock.nsecsElapsed() / 1e6);
  {
    // The cold page's sharp time against the floor of decoding its photos, measured before any
    // window was open.
    const double sharp = figures.back().on_screen_ms;
    const double floor = first_page_floor_ms.at(count);
    std::printf("  sharp page %.0f ms = %.2f x the decode floor of its photos (%.0f ms)\n", sharp, sharp / floor, floor);
    cold_ratios.push_back(sharp / floor);
  }

  measure(window, "rotate one photo (warm)", [&] { window.rotate_image_cw(image_paths(window).front()); });
  measure(window, "fit page (warm)", [&] { window.fit_page(); }, false);
  measure(window, "reset zoom (warm)", [&] { window.reset_zoom(); }, false);
  // As a click in the menu: unchecks the entry and tells the window.
  measure(window, "caption switch: page numbers off (warm)", [&] { child<QAction>(window, "page_number_action")->trigger(); });
  measure(window, "file names off (decoded once: cells grow)", [&] { child<QAction>(window, "filename_action")->trigger(); });
  ui.on_dialog = [](QDialog& dialog) {
    if (auto* fonts = dynamic_cast<FontDialog*>(&dialog)) fonts->size_spin->setValue(fonts->size_spin->value() + 4);
    if (action_clock != nullptr) action_clock->start();
  };

  measure(window, "font change (decoded once)", [&] { window.open_font_dialog(); });
  measure(window, "paper switch (decoded once)", [&] {
    combo(window, "paper_size_combo")->setCurrentIndex((combo(window, "paper_size_combo")->currentIndex() + 1) %
                                             combo(window, "paper_size_combo")->count());
  });
  measure(window, "layout 4x3 (decoded once)", [&] { combo(window, "image_layout_combo")->setCurrentIndex(1); });
  measure(window, "fit mode fill (decoded once)", [&] { combo(window, "image_fit_combo")->setCurrentIndex(1); });
  idle_for(2000);
  measure(window, "next page after 2 s idle", [&] { window.on_next_page(); });
  // Once the neighbours' thumbnails are in (however long their decoding took), paging is warm.
  spin_until([&] { return window.background_idle(); });
  idle_for(1000);
  spin_until([&] { return window.background_idle(); });
  measure(window, "next page after the prefetch finished", [&] { window.on_next_page(); });
  // A page still in the preview cache is shown within the call: no render, no signal.
  measure(window, "previous page (cached, shown within the call)", [&] { window.on_prev_page(); }, false);

  const fs::path out = dir / "out";
  fs::create_directories(out);
  combo(window, "export_type_combo")->setCurrentText(QString::fromLatin1(KEY_EXPORT_PDF));
  if (count <= kDistinctPhotos) {
    ui.save_answers.push_back(QString::fromStdString((out / "export.pdf").string()));
    measure(window, "export to PDF (whole project)", [&] { window.export_files(); }, false);
    std::printf("  status: %s\n", status_text(window).toStdString().c_str());
  } else {
    // Cancelled when the third page starts: measures the stall and how soon Cancel takes hold.
    double cancel_ms = 0;
    ui.on_progress = [&](ProgressDialog& dialog) {
      QObject::connect(&dialog, &ProgressDialog::pages_done_changed, &dialog, [&dialog, &cancel_ms](int done) {
        if (done != 2) return;
        auto* clock = new QElapsedTimer;
        clock->start();
        QObject::connect(&dialog, &QDialog::finished, &dialog, [clock, &cancel_ms] {
          cancel_ms = clock->nsecsElapsed() / 1e6;
          delete clock;
        });
        dialog.cancel_button()->click();
      });
    };
    ui.save_answers.push_back(QString::fromStdString((out / "cancelled.pdf").string()));
    measure(window, "export to PDF, Cancel on page 3", [&] { window.export_files(); }, false);
    std::printf("  status: %s; Cancel took hold in %.0f ms\n", status_text(window).toStdString().c_str(),
                cancel_ms);
    ui.on_progress = {};
  }

  if (page_all && count > kDistinctPhotos) {
    window.reset_zoom();
    spin_until([&] { return window.background_idle(); });
    window.change_page(1 - window.preview().page());
    spin_until([&] { return window.background_idle(); });
    QElapsedTimer clock;
    clock.start();
    double worst_page_ms = 0;
    StallMeter meter;
    meter.start();
    double stall = 0;
    for (int page = 2; page <= window.preview().page_count(); ++page) {
      QElapsedTimer page_clock;
      page_clock.start();
      meter.start();
      window.on_next_page();
      spin_until([&] { return window.background_idle() && !preview_label(window)->pixmap().isNull(); });
      worst_page_ms = std::max(worst_page_ms, page_clock.nsecsElapsed() / 1e6);
      const double page_stall = meter.stop_ms();
      if (page_stall > 50) std::printf("    page %d: stall %.1f ms, RSS %.0f MB\n", page, page_stall, resident_mb("VmRSS:"));
      stall = std::max(stall, page_stall);
    }
    std::printf("  paged through %d pages in %.1f s (slowest %.0f ms, longest stall %.1f ms)\n", window.preview().page_count(),
                clock.elapsed() / 1000.0, worst_page_ms, stall);
    std::printf("  resident memory now %.0f MB, peak %.0f MB; preview cache holds %lld pages\n",
                resident_mb("VmRSS:"), resident_mb("VmHWM:"), static_cast<long long>(window.preview().rendered_pages().size()));
    figures.push_back({"paging through every page", stall, -1});
  }
}

// A new window over the same photos, as when yesterday's project is opened again: only the
// previews kept on disk are warm.
void reopen_project(const fs::path& dir, const std::vector<QString>& distinct, int count) {
  std::printf("\n== %d photos again, in a new window (previews kept on disk)\n", count);
  BenchModalUi ui;
  MainWindow window(&ui);
  window.resize(1400, 900);
  show_and_settle(window);
  ui.open_answers.push_back(project_of(dir, distinct, count));
  measure(window, "reopened: first page (store warm)", [&] { window.open_file_dialog(false); });
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dir = "/tmp/tabulon-window-bench";
  bool page_all = true;
  bool small_only = false;
  bool large_only = false;
  bool report_slow_events = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--photos=", 0) == 0) dir = argument.substr(9);
    if (argument == "--skip-paging") page_all = false;
    if (argument == "--small") small_only = true;
    if (argument == "--large") large_only = true;
    if (argument.rfind("--shots=", 0) == 0) shots_dir = argument.substr(8);
    if (argument == "--slow-events") report_slow_events = true;
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TimedApplication app(argc, argv);
  app.report_slow = report_slow_events;
  // The fonts and icons of the build tree, wherever the benchmark is started from.
  set_application_location(locate_application_dir(executable_dir(argv[0]).parent_path()));
  init_image_library();
  // The window's per-image diagnostic lines would bury the figures; they are not measured here.
  std::ofstream discard("/dev/null");
  std::streambuf* const console = std::cout.rdbuf(discard.rdbuf());
  const std::vector<QString> distinct = prepare_photos(dir);
  std::printf("window benchmark: %d distinct 6000 x 4000 photos in %s\n", kDistinctPhotos, dir.c_str());
  std::printf("resident memory of an empty window: %.0f MB\n", resident_mb("VmRSS:"));

  // The previews kept between sessions start empty, in a folder of the benchmark's own.
  const fs::path cache_home = dir / "cache";
  fs::remove_all(cache_home);
  fs::create_directories(cache_home);
  qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(cache_home.string()));

  // The floor of each project's first page, of the photos the window puts on it (ordered by name:
  // at 100 photos the progressive ones come last, at 2,000 two are on the first page).
  for (const int count : {100, kLargeProject}) {
    if ((count == 100 && large_only) || (count == kLargeProject && small_only)) continue;
    Project fresh;
    PathList chosen;
    for (const QString& path : project_of(dir, distinct, count)) chosen.push_back(path.toStdString());
    fresh.image_paths = merge_image_paths({}, chosen, false);
    const GridOptions options = render_options(fresh);
    const PathList first_page(fresh.image_paths.begin(), fresh.image_paths.begin() + images_per_page(fresh));
    // The best of five: the first round also pays for the process's fresh memory.
    const int cell = grid_page_geometry(first_page, options).img_cell_size;
    // In page order and in the order the window starts them: the better of the two is what two
    // cores can do.
    const PathList slow_first = decode_order(
        first_page,
        [](const std::string& path) {
          const std::optional<ExifDraft> header = load_exif_draft(path);
          return header && header->progressive;
        },
        decode_thread_count());
    double floor = decode_floor_ms(first_page, cell);
    for (int round = 0; round < 2; ++round)
      floor = std::min({floor, decode_floor_ms(first_page, cell), decode_floor_ms(slow_first, cell)});
    first_page_floor_ms[count] = floor;
    std::printf("decode floor of the first page's %zu photos of %d on %d threads: %.0f ms\n", first_page.size(), count,
                decode_thread_count(), floor);
  }
  if (!large_only) {
    run_project(dir, distinct, 100, page_all);
    reopen_project(dir, distinct, 100);
  }
  if (!small_only) run_project(dir, distinct, kLargeProject, page_all);

  double worst_stall = 0;
  double worst_warm = 0;
  double worst_after_idle = 0;
  double worst_decoded_once = 0;
  double worst_cold_first_paint = 0;
  double worst_reopened = 0;
  for (const Figure& figure : figures) {
    if (figure.action.find("decoded once") != std::string::npos)
      worst_decoded_once = std::max(worst_decoded_once, figure.first_paint_ms);
    if (figure.action.find("first page, cold") != std::string::npos)
      worst_cold_first_paint = std::max(worst_cold_first_paint, figure.first_paint_ms);
    worst_stall = std::max(worst_stall, figure.stall_ms);
    if (figure.action.find("reopened") != std::string::npos) worst_reopened = std::max(worst_reopened, figure.on_screen_ms);
    else if (figure.action.find("warm") != std::string::npos || figure.action.find("prefetch") != std::string::npos)
      worst_warm = std::max(worst_warm, figure.on_screen_ms);
    if (figure.action.find("2 s idle") != std::string::npos)
      worst_after_idle = std::max(worst_after_idle, figure.on_screen_ms);
  }
  std::printf("\nsummary\n");
  std::printf("  longest stall of all actions: %.1f ms (target <= 50 ms, ratio %.2f)\n", worst_stall, worst_stall / 50);
  std::printf("  slowest warm change / next page once prefetched: %.1f ms (target <= 100 ms, ratio %.2f)\n",
              worst_warm, worst_warm / 100);
  std::printf("  slowest change on photos decoded once, first paint: %.1f ms (target <= 100 ms, ratio %.2f)\n",
              worst_decoded_once, worst_decoded_once / 100);
  std::printf("  cold first page, first paint: %.1f ms (target <= 100 ms, ratio %.2f)\n", worst_cold_first_paint,
              worst_cold_first_paint / 100);
  std::printf("  slowest next page after 2 s idle: %.1f ms (target <= 100 ms, ratio %.2f)\n", worst_after_idle,
              worst_after_idle / 100);
  std::printf("  reopened project (previews on disk), sharp: %.1f ms (target <= 300 ms, ratio %.2f)\n", worst_reopened,
              worst_reopened / 300);
  for (const double ratio : cold_ratios)
    std::printf("  cold first page sharp over its decode floor: %.2f (target <= 1.1, ratio %.2f)\n", ratio, ratio / 1.1);
  std::printf("  peak resident memory: %.0f MB (target < 600 MB, ratio %.2f)\n", resident_mb("VmHWM:"),
              resident_mb("VmHWM:") / 600);
  std::cout.rdbuf(console);
  return 0;
}

// Many photos in the real window, offscreen: loading a 10,000-photo project, adding 10,000 photos
// through "Add Images" and sorting them by date, each timed, with the resident memory they add to
// an empty window and the longest stall of the event loop during the date sort.
//
//   image_list_bench [--count=N]
//
// The photos are hard links to a handful of small generated JPEGs in a temporary folder, so every
// path exists and the first page renders real images.
#include "app/main_window.h"
#include "app/support/window_access.h"
#include "app/modal_ui.h"
#include "app/image_table.h"
#include "core/app_paths.h"
#include "core/image/image_library.h"
#include "core/project/project_file.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

using namespace tabulon;
using namespace tabulon::testing;

namespace {

// Answers the file dialogs with what the benchmark set; any question gets its default.
class BenchModalUi : public ModalUi {
 public:
  QStringList images;
  QString project;

  QStringList get_open_file_names(QWidget*, const QString&, const QString&, const QString&) override { return images; }
  QString get_open_file_name(QWidget*, const QString&, const QString&, const QString&) override { return project; }
  QString get_save_file_name(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString get_existing_directory(QWidget*, const QString&, const QString&) override { return {}; }
  QAbstractButton* run_message_box(QMessageBox& box) override { return box.defaultButton(); }
  int run_dialog(QDialog&) override { return QDialog::Rejected; }
  bool open_url(const QUrl&) override { return false; }
};

double resident_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void settle(int ms = 200) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Waits until the preview has rendered a page after `since` (or 30 s); returns the milliseconds.
qint64 wait_for_page(MainWindow& window, const QElapsedTimer& since, bool& rendered) {
  while (!rendered && since.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  (void)window;
  return since.elapsed();
}

// The longest gap between ticks of a 10 ms timer on the GUI thread while it runs.
class StallMeter {
 public:
  StallMeter() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (last_.isValid()) longest_ = std::max(longest_, last_.elapsed());
      last_.start();
    });
    timer_.start(10);
    last_.start();
  }
  qint64 longest() const { return std::max(longest_, last_.elapsed()); }

 private:
  QTimer timer_;
  QElapsedTimer last_;
  qint64 longest_ = 0;
};

QWidget* shown(MainWindow& window) {
  window.resize(1800, 1000);
  window.show();
  settle();
  return &window;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 10000;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--count=", 8) == 0) count = std::atoi(argv[i] + 8);
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  set_application_location({TABULON_BENCH_APP_DIR, false});
  init_image_library();

  // A handful of small photos, linked to `count` names in a few folders.
  QTemporaryDir dir(QDir::tempPath() + "/image_list_bench-XXXXXX");
  const QDir root(dir.path());
  const QColor colours[] = {Qt::darkCyan, Qt::darkRed, Qt::darkGreen, Qt::darkYellow, Qt::darkBlue, Qt::gray};
  QStringList originals;
  for (int i = 0; i < 6; ++i) {
    QImage image(640, 480, QImage::Format_RGB888);
    image.fill(colours[i]);
    originals << root.absoluteFilePath(QStringLiteral("original_%1.jpg").arg(i));
    image.save(originals.back(), "JPG", 85);
  }
  QStringList images;
  PathList paths;
  for (int i = 0; i < count; ++i) {
    const QString folder = root.absoluteFilePath(QStringLiteral("day%1").arg(i / 1000));
    root.mkpath(folder);
    const QString path = QStringLiteral("%1/IMG_%2.jpg").arg(folder).arg(i, 5, 10, QLatin1Char('0'));
    if (::link(originals[i % originals.size()].toUtf8().constData(), path.toUtf8().constData()) != 0) {
      std::perror("link");
      return 1;
    }
    images << path;
    paths.push_back(path.toStdString());
  }
  Project settings;
  settings.image_paths = paths;
  const QString project = root.absoluteFilePath("many.tabulon");
  write_project_file(project, make_settings_record(settings));

  std::printf("%d photos (links to 6 JPEGs of 640 x 480), window 1800 x 1000, offscreen\n\n", count);
  std::printf("%-40s %10s %12s %12s\n", "action", "list ms", "page ms", "RSS +MB");

  // Loading the project into a fresh window.
  {
    BenchModalUi ui;
    ui.project = project;
    MainWindow window(&ui);
    shown(window);
    const double empty = resident_mb();
    bool rendered = false;
    QObject::connect(&window.preview(), &PreviewController::page_rendered, [&] { rendered = true; });
    QElapsedTimer timer;
    timer.start();
    window.load_project();
    const qint64 list_ms = timer.elapsed();
    const qint64 page_ms = wait_for_page(window, timer, rendered);
    settle();
    const double grown = resident_mb() - empty;
    std::printf("%-40s %10lld %12lld %12.1f\n", "Load Project", static_cast<long long>(list_ms),
                static_cast<long long>(page_ms), grown);
    timer.restart();
    const std::shared_ptr<const Project> shown_project = window.model().snapshot();
    image_table(window)->set_paths(std::shared_ptr<const PathList>(shown_project, &shown_project->image_paths));
    std::printf("%-40s %10lld\n", "  of which rebuilding the list", static_cast<long long>(timer.elapsed()));
    if (image_table(window)->rowCount() != count) std::printf("  (the list holds %d rows)\n", image_table(window)->rowCount());
    std::printf("%-40s %s (targets: 2000 ms, 300 MB)\n", "", list_ms <= 2000 && grown <= 300 ? "within" : "MISSED");
  }

  // Adding them through "Add Images" to a fresh window, then sorting by date.
  {
    BenchModalUi ui;
    ui.images = images;
    MainWindow window(&ui);
    shown(window);
    const double empty = resident_mb();
    bool rendered = false;
    QObject::connect(&window.preview(), &PreviewController::page_rendered, [&] { rendered = true; });
    QElapsedTimer timer;
    timer.start();
    window.open_file_dialog(false);
    // The photos join the list once their headers (orientation) are read, off the GUI thread.
    while (image_paths(window).size() != static_cast<std::size_t>(count) && timer.elapsed() < 60000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 list_ms = timer.elapsed();
    const qint64 page_ms = wait_for_page(window, timer, rendered);
    settle();
    std::printf("%-40s %10lld %12lld %12.1f\n", "Add Images", static_cast<long long>(list_ms),
                static_cast<long long>(page_ms), resident_mb() - empty);

    // The date sort: from the choice until the new order is in the list.
    rendered = false;
    StallMeter stalls;
    const PathList before = image_paths(window);
    combo(window, "sort_order_combo")->setCurrentIndex(combo(window, "sort_order_combo")->findText("Descending"));
    rendered = false;
    timer.restart();
    combo(window, "sort_combo")->setCurrentIndex(combo(window, "sort_combo")->findText("Date"));
    const qint64 choice_ms = timer.elapsed();
    while (tabulon::testing::project(window).sort_mode != SortMode::date && timer.elapsed() < 30000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 list_sorted_ms = timer.elapsed();
    const qint64 sorted_page_ms = wait_for_page(window, timer, rendered);
    std::printf("%-40s %10lld %12lld %12s\n", "Sort by Date (descending)", static_cast<long long>(list_sorted_ms),
                static_cast<long long>(sorted_page_ms), "");
    std::printf("  the choice returned after %lld ms; longest event-loop stall %lld ms\n",
                static_cast<long long>(choice_ms), static_cast<long long>(stalls.longest()));
  }
  return 0;
}

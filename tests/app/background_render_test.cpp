// The preview renders on a worker thread: a newer change supersedes a running render and its page
// is never shown, the preview cache stays bounded while paging, and "Fit Page" fits the page.
#include "app/main_window.h"
#include "app/ui_utils.h"
#include "support/scripted_modal_ui.h"
#include "support/test_env.h"
#include "support/window_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tabulon;
using namespace tabulon::testing;

namespace {

// A small page of one grey level, so a test can tell which render it came from.
std::vector<RgbImage> page_of(std::uint8_t level) { return {RgbImage(60, 80, level)}; }

int grey_level_shown(MainWindow& window) {
  const QImage image = preview_label(window)->pixmap().toImage();
  return image.isNull() ? -1 : qGray(image.pixel(image.width() / 2, image.height() / 2));
}

}  // namespace

class BackgroundRenderTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() { prepare_test_environment(); }

  // The first render is still running when the user rotates an image. It is asked to stop; even
  // a renderer that finishes its page regardless never gets that page on screen or in the cache.
  void a_change_during_a_render_supersedes_it() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    std::atomic<int> calls{0};
    std::atomic<bool> first_saw_stop{false};
    window.preview().renderer = [&](const PathList&, LRUCache&, const GridOptions& options) {
      if (++calls == 1) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!options.cancelled() && std::chrono::steady_clock::now() < give_up)
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        first_saw_stop = options.cancelled();
        return page_of(0);  // the stale page
      }
      return page_of(200);
    };
    RenderLog renders(window);
    const QStringList paths = write_images(QDir(dir_.path()), {"a.jpg", "b.jpg"});
    ui.open_file_names_answers.push_back(paths);
    window.open_file_dialog(false);
    QTRY_COMPARE(calls.load(), 1);  // running on the worker, the window free meanwhile
    QCOMPARE(preview_label(window)->text(), QStringLiteral("Loading Images..."));

    window.rotate_image_cw(paths[0].toStdString());
    QVERIFY(wait_for_background(window));
    QVERIFY(first_saw_stop);
    QCOMPARE(calls.load(), 2);
    QCOMPARE(renders.pages(), std::vector<int>{1});
    QCOMPARE(grey_level_shown(window), 200);
    QCOMPARE(window.preview().rendered_pages().size(), 1);
    QCOMPARE(qGray(window.preview().rendered_pages().value(1).toImage().pixel(5, 5)), 200);
  }

  // The page changes pixel format on its way to the screen: each channel must stay in its place,
  // whatever the page's width does to row alignment.
  void the_page_reaches_the_screen_in_its_own_colours() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    window.preview().renderer = [](const PathList&, LRUCache&, const GridOptions&) {
      RgbImage page(61, 33, 255);
      for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
          std::uint8_t* pixel = page.row(y) + 3 * x;
          pixel[0] = static_cast<std::uint8_t>(x * 4);
          pixel[1] = static_cast<std::uint8_t>(y * 7);
          pixel[2] = 200;
        }
      return std::vector<RgbImage>{page};
    };
    ui.open_file_names_answers.push_back(write_images(QDir(dir_.path()), {"a.jpg"}));
    window.open_file_dialog(false);
    QVERIFY(wait_for_background(window));
    const QImage shown = window.preview().rendered_pages().value(1).toImage();
    QCOMPARE(shown.size(), QSize(61, 33));
    for (const QPoint point : {QPoint(0, 0), QPoint(60, 0), QPoint(17, 32), QPoint(60, 32)})
      QCOMPARE(shown.pixel(point), qRgb(point.x() * 4, point.y() * 7, 200));
  }

  // Paging through a long project keeps only the page on show and its neighbours.
  void the_page_cache_stays_bounded_while_paging() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    window.preview().renderer = [](const PathList&, LRUCache&, const GridOptions& options) {
      return page_of(static_cast<std::uint8_t>(options.start_page_number));
    };
    RenderLog renders(window);
    choose_images(window, ui, write_images(QDir(dir_.path()), numbered_names(30)));
    const int index = combo(window, "image_layout_combo")->findText(QStringLiteral("2×2"));
    QVERIFY(index >= 0);
    combo(window, "image_layout_combo")->setCurrentIndex(index);
    QVERIFY(wait_for_background(window));
    QCOMPARE(window.preview().page_count(), 8);

    for (int page = 2; page <= 8; ++page) {
      window.on_next_page();
      QVERIFY(wait_for_background(window));
      QCOMPARE(grey_level_shown(window), page);
      QVERIFY(window.preview().rendered_pages().size() <= 3);
      for (const int cached : window.preview().rendered_pages().keys()) QVERIFY(std::abs(cached - page) <= 1);
    }
    // Back one page: the neighbour is still there and is not rendered again.
    renders.clear();
    window.on_prev_page();
    QVERIFY(wait_for_background(window));
    QCOMPARE(renders.count(), 0);
    QCOMPARE(grey_level_shown(window), 7);
  }

  // Zooming while the page is still being made waits for that render instead of restarting it.
  void zooming_during_a_render_does_not_restart_it() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    std::atomic<int> calls{0};
    std::atomic<bool> release{false};
    window.preview().renderer = [&](const PathList&, LRUCache&, const GridOptions&) {
      ++calls;
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!release && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return page_of(100);
    };
    ui.open_file_names_answers.push_back(write_images(QDir(dir_.path()), {"a.jpg"}));
    window.open_file_dialog(false);
    // The photo joins once its orientation is read; its first view fits, then the user zooms.
    QTRY_VERIFY(!image_paths(window).empty());
    window.reset_zoom();
    window.zoom_in();
    window.zoom_in();
    release = true;
    QVERIFY(wait_for_background(window));
    QCOMPARE(calls.load(), 1);
    QCOMPARE(preview_label(window)->pixmap().width(), static_cast<int>(60 * 1.21));
  }

  void fit_page_shows_the_whole_page() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    window.resize(1000, 700);
    window.show();
    choose_images(window, ui, write_images(QDir(dir_.path()), {"a.jpg"}));
    auto* fit = window.findChild<QPushButton*>(QStringLiteral("fit_page_button"));
    QVERIFY(fit);
    QCOMPARE(fit->text(), QStringLiteral("Fit Page"));
    fit->click();
    QVERIFY(child<QSlider>(window, "zoom_slider")->value() < 100);
    const QSize shown = preview_label(window)->pixmap().size();
    const QSize room = child<QScrollArea>(window, "preview_scroll")->viewport()->size();
    QVERIFY(shown.width() <= room.width() && shown.height() <= room.height());
    QVERIFY(shown.height() > room.height() / 2);  // fitted, not merely small

    QTest::keyClick(&window, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(child<QSlider>(window, "zoom_slider")->value(), 100);
    QTest::keyClick(&window, Qt::Key_9, Qt::ControlModifier);
    QVERIFY(child<QSlider>(window, "zoom_slider")->value() < 100);
  }

 private:
  QTemporaryDir dir_;
};

QTEST_MAIN(BackgroundRenderTest)
#include "background_render_test.moc"

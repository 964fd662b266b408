// The preview panel: placeholder, page count and page buttons, the page cache under paging and
// zoom, the zoom steps, and the modified wheel over the page.
#include "app/main_window.h"
#include "app/shown_copy.h"
#include "app/ui_utils.h"
#include "core/image/resample.h"
#include "core/project/project.h"
#include "core/render/geometry.h"
#include "core/render/grid_generator.h"
#include "support/scripted_modal_ui.h"
#include "support/test_env.h"
#include "support/window_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>
#include <QtTest>

#include <cstdlib>

using namespace tabulon;
using namespace tabulon::testing;

namespace {

void select_layout(MainWindow& window, const char* key) {
  combo(window, "image_layout_combo")->setCurrentIndex(combo(window, "image_layout_combo")->findText(QString::fromUtf8(key)));
}

// Width of the solid image filling the top-left cell: the run of non-white pixels along a row just
// below the top margin.
int first_cell_width(const QImage& page) {
  const int y = 200;
  int x = 180;
  while (x < page.width() && page.pixelColor(x, y).lightness() < 200) ++x;
  return x - 180;
}

QImage to_qimage(const RgbImage& page) {
  return QImage(page.pixels.data(), page.width, page.height, static_cast<qsizetype>(page.stride()),
                QImage::Format_RGB888)
      .copy();
}

void wheel(MainWindow& window, int delta_y, Qt::KeyboardModifiers event_modifiers = Qt::NoModifier) {
  QWidget* viewport = child<QScrollArea>(window, "preview_scroll")->viewport();
  const QPointF position(viewport->width() / 2.0, viewport->height() / 2.0);
  QWheelEvent event(position, viewport->mapToGlobal(position), QPoint(), QPoint(0, delta_y), Qt::NoButton,
                    event_modifiers, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(viewport, &event);
}

// The keyboard state the application sees, as a real key press sets it.
void hold_keys(MainWindow& window, Qt::KeyboardModifiers modifiers) {
  QTest::keyPress(window.windowHandle(), Qt::Key_F20, modifiers);
  QCOMPARE(QGuiApplication::keyboardModifiers(), modifiers);
}

}  // namespace

class PreviewTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

 private Q_SLOTS:
  void init() { prepare_test_environment(); }

  void empty_project_shows_the_placeholder_without_rendering() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    QCOMPARE(preview_label(window)->text(), QStringLiteral("Click the 'Add Images' button to select photos."));
    QCOMPARE(preview_label(window)->styleSheet(), QStringLiteral("color:#888;"));
    QCOMPARE(child<QLabel>(window, "page_display")->text(), QStringLiteral("1/1"));
    QVERIFY(!child<QPushButton>(window, "prev_page_btn")->isEnabled());
    QVERIFY(!child<QPushButton>(window, "next_page_btn")->isEnabled());
    QCOMPARE(child<QLabel>(window, "zoomLevelLabel")->objectName(), QStringLiteral("zoomLevelLabel"));
    QCOMPARE(child<QLabel>(window, "zoomLevelLabel")->text(), QStringLiteral("Scale: 100%"));
    QVERIFY(window.preview().rendered_pages().isEmpty());

    // Emptying a project puts the placeholder back and returns to page 1.
    choose_images(window, ui, write_images(QDir(dir_.path()), numbered_names(5)));
    select_layout(window, KEY_LAYOUT_2x2);
    window.change_page(+1);
    QCOMPARE(window.preview().page(), 2);
    ui.message_box_answers.push_back(ScriptedModalUi::press(QMessageBox::Yes));
    window.confirm_remove_all_images();
    QCOMPARE(preview_label(window)->text(), QStringLiteral("Click the 'Add Images' button to select photos."));
    QCOMPARE(window.preview().page(), 1);
    QCOMPARE(child<QLabel>(window, "page_display")->text(), QStringLiteral("1/1"));
    QVERIFY(window.preview().rendered_pages().isEmpty());
  }

  void page_count_sets_the_display_and_buttons_data() {
    QTest::addColumn<int>("images");
    QTest::addColumn<QString>("display");
    QTest::addColumn<bool>("next_enabled");
    QTest::newRow("one full page") << 24 << "1/1" << false;
    QTest::newRow("one image over") << 25 << "1/2" << true;
  }

  void page_count_sets_the_display_and_buttons() {
    QFETCH(int, images);
    QFETCH(QString, display);
    QFETCH(bool, next_enabled);
    ScriptedModalUi ui;
    MainWindow window(&ui);
    RenderLog renders(window);
    choose_images(window, ui, write_images(QDir(dir_.path()), numbered_names(images)));
    QCOMPARE(child<QLabel>(window, "page_display")->text(), display);
    QVERIFY(!child<QPushButton>(window, "prev_page_btn")->isEnabled());
    QCOMPARE(child<QPushButton>(window, "next_page_btn")->isEnabled(), next_enabled);
    QCOMPARE(renders.pages(), std::vector<int>{1});
    QVERIFY(!preview_label(window)->pixmap().isNull());
    window.reset_zoom();  // the first view fits the page; at 100 % it is shown at its own size
    QCOMPARE(preview_label(window)->pixmap().size(), QSize(2480, 3508));
  }

  void paging_renders_each_page_once_until_the_project_changes() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QStringList paths = write_images(QDir(dir_.path()), numbered_names(25));
    choose_images(window, ui, paths);
    RenderLog renders(window);

    child<QPushButton>(window, "next_page_btn")->click();
    QVERIFY(wait_for_background(window));
    QCOMPARE(child<QLabel>(window, "page_display")->text(), QStringLiteral("2/2"));
    QVERIFY(child<QPushButton>(window, "prev_page_btn")->isEnabled());
    QVERIFY(!child<QPushButton>(window, "next_page_btn")->isEnabled());
    child<QPushButton>(window, "prev_page_btn")->click();
    QVERIFY(wait_for_background(window));
    child<QPushButton>(window, "next_page_btn")->click();
    QVERIFY(wait_for_background(window));
    window.change_page(+1);  // past the last page: nothing
    QCOMPARE(window.preview().page(), 2);
    QCOMPARE(renders.pages(), std::vector<int>{2});

    // A change of the project reloads; going back then renders page 1 anew.
    window.rotate_image_cw(paths[24].toStdString());
    QVERIFY(wait_for_background(window));
    child<QPushButton>(window, "prev_page_btn")->click();
    QVERIFY(wait_for_background(window));
    QCOMPARE(renders.pages(), (std::vector<int>{2, 2, 1}));
  }

  void removing_images_on_the_last_page_lowers_the_page() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QStringList paths = write_images(QDir(dir_.path()), numbered_names(10));
    choose_images(window, ui, paths);
    select_layout(window, KEY_LAYOUT_2x2);
    QVERIFY(wait_for_background(window));
    window.change_page(+1);
    QVERIFY(wait_for_background(window));
    window.change_page(+1);
    QVERIFY(wait_for_background(window));
    QCOMPARE(child<QLabel>(window, "page_display")->text(), QStringLiteral("3/3"));
    RenderLog renders(window);
    window.remove_image_by_path(paths[9].toStdString());
    QVERIFY(wait_for_background(window));
    QCOMPARE(child<QLabel>(window, "page_display")->text(), QStringLiteral("3/3"));
    window.remove_image_by_path(paths[8].toStdString());
    QVERIFY(wait_for_background(window));
    QCOMPARE(child<QLabel>(window, "page_display")->text(), QStringLiteral("2/2"));
    QVERIFY(child<QPushButton>(window, "prev_page_btn")->isEnabled());
    QVERIFY(!child<QPushButton>(window, "next_page_btn")->isEnabled());
    QCOMPARE(renders.pages(), (std::vector<int>{3, 2}));
  }

  // A cold page is on show as a draft before its photos are decoded, never as a bare loading
  // text; the status counts the photos drawn sharp until the page is complete, then says what it
  // said before.
  void a_cold_page_is_drafted_then_completed() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    QStringList label_when_drafted;
    QStringList status_while_completing;
    QStringList order;
    connect(&window.preview(), &PreviewController::page_drafted, this, [&] {
      order << QStringLiteral("drafted");
      label_when_drafted << preview_label(window)->text();
      QVERIFY(!preview_label(window)->pixmap().isNull());
    });
    connect(&window.preview(), &PreviewController::page_completing, this,
            [&] { status_while_completing << status_text(window); });
    connect(&window.preview(), &PreviewController::page_rendered, this, [&] { order << QStringLiteral("rendered"); });
    choose_images(window, ui, write_images(QDir(dir_.path()), {"one.jpg", "two.jpg", "three.jpg"}));
    QCOMPARE(order, (QStringList{"drafted", "rendered"}));
    QCOMPARE(label_when_drafted, QStringList{QString()});
    QVERIFY(!status_while_completing.isEmpty());
    QCOMPARE(status_while_completing.front(), QStringLiteral("0 of 3 photos"));
    QCOMPARE(status_text(window), QStringLiteral("3 images in the project."));
    QVERIFY(!preview_label(window)->pixmap().isNull());

    // Warm: the page comes sharp at once, without a draft.
    order.clear();
    window.rotate_image_cw(image_paths(window).front());
    QVERIFY(wait_for_background(window));
    QCOMPARE(order, QStringList{"rendered"});

    // Cells that grow are resampled from the decodes: roughly first, with nothing to count.
    order.clear();
    status_while_completing.clear();
    window.findChild<QAction*>("filename_action")->trigger();
    QVERIFY(wait_for_background(window));
    QCOMPARE(order, (QStringList{"drafted", "rendered"}));
    QVERIFY(status_while_completing.isEmpty());
    QCOMPARE(status_text(window), QStringLiteral("3 images in the project."));
  }

  void failed_render_shows_its_text_and_is_tried_again() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    window.preview().renderer = [](const PathList&, LRUCache&, const GridOptions&) -> std::vector<RgbImage> {
      throw std::runtime_error("no memory for the page");
    };
    RenderLog renders(window);
    choose_images(window, ui, write_images(QDir(dir_.path()), numbered_names(25)));
    // The failure keeps its reason.
    QCOMPARE(preview_label(window)->text(), QStringLiteral("Preview failed: no memory for the page"));
    QCOMPARE(preview_label(window)->styleSheet(), QStringLiteral("color:#888;"));
    QVERIFY(preview_label(window)->alignment() & Qt::AlignHCenter);
    QCOMPARE(child<QLabel>(window, "page_display")->text(), QStringLiteral("1/2"));
    QVERIFY(child<QPushButton>(window, "next_page_btn")->isEnabled());
    QVERIFY(window.preview().rendered_pages().isEmpty());
    QCOMPARE(status_text(window), QStringLiteral("25 images in the project."));

    // The failed page was not kept, so a zoom change renders it, showing the loading text first.
    window.preview().renderer = generate_grid_image;
    QStringList during;
    connect(&window.preview(), &PreviewController::page_rendered, this, [&] { during << preview_label(window)->text(); });
    window.zoom_in();
    QVERIFY(wait_for_background(window));
    QCOMPARE(renders.pages(), std::vector<int>{1});
    QCOMPARE(during, QStringList{"Loading Images..."});
    QVERIFY(!preview_label(window)->pixmap().isNull());
  }

  void zoom_rescales_the_cached_page_without_rendering() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    choose_images(window, ui, {write_image(QDir(dir_.path()), "one.jpg")});
    window.reset_zoom();  // from 100 %, not from the fitted first view
    RenderLog renders(window);

    window.zoom_in();
    window.zoom_in();
    QCOMPARE(child<QSlider>(window, "zoom_slider")->value(), 121);
    QCOMPARE(window.preview().zoom(), 1.21);
    QCOMPARE(child<QLabel>(window, "zoomLevelLabel")->text(), QStringLiteral("Scale: 121%"));
    QCOMPARE(preview_label(window)->pixmap().size(), QSize(int(2480 * 1.21), int(3508 * 1.21)));
    window.zoom_out();
    window.zoom_out();
    QCOMPARE(child<QSlider>(window, "zoom_slider")->value(), 99);  // truncation does not lead back to 100
    for (int i = 0; i < 30; ++i) window.zoom_out();
    QCOMPARE(child<QSlider>(window, "zoom_slider")->value(), 10);
    QCOMPARE(preview_label(window)->pixmap().size(), QSize(247, 350));  // 248 × 350 with the ratio kept
    QCOMPARE(renders.count(), 0);

    window.reset_zoom();
    QCOMPARE(child<QLabel>(window, "zoomLevelLabel")->text(), QStringLiteral("Scale: 100%"));
    QCOMPARE(preview_label(window)->pixmap().size(), QSize(2480, 3508));
    const qint64 shown = preview_label(window)->pixmap().cacheKey();
    window.reset_zoom();  // already at 100: nothing happens
    QCOMPARE(preview_label(window)->pixmap().cacheKey(), shown);
    QCOMPARE(renders.count(), 0);

    // The zoom survives a change of the project.
    window.zoom_in();
    choose_images(window, ui, {write_image(QDir(dir_.path()), "two.jpg")});
    QCOMPARE(preview_label(window)->pixmap().size(), QSize(2727, 3858));
  }

  // A page of 1.2 m square at 300 dpi is 200 million pixels, gigabytes in the window: it is
  // previewed within an A4 page's pixels, at every zoom no larger than an A4 page's is.
  void a_huge_page_is_previewed_at_a_reduced_resolution() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    // A name of its own: another test's one.jpg, written the same second, would be served from the store.
    choose_images(window, ui, {write_image(QDir(dir_.path()), "huge_page_photo.jpg", Qt::darkRed)});
    Project huge = window.model().project();
    huge.page.custom_paper = PaperSizeMm{1200, 1200};
    window.model().change(huge, QStringLiteral("Custom Paper Size"));
    QVERIFY(wait_for_background(window));
    const QPixmap page = window.preview().rendered_pages().value(1);
    QVERIFY(!page.isNull());
    QCOMPARE(page.width(), page.height());
    QVERIFY(static_cast<long long>(page.width()) * page.height() <= kMaxPreviewPagePixels);
    QVERIFY(page.width() > 2900);
    // The photo is at the centre of its cell, laid out for the reduced page.
    const Project& shown = window.model().project();
    const PageGeometry g = grid_page_geometry(shown.image_paths, preview_render_options(shown));
    QCOMPARE(g.page_width, page.width());
    // Read from the page as it is kept once the photo is sharp: an earlier hand-over may still be
    // on its way when the background falls idle.
    const auto inside = [&] {
      return window.preview().rendered_pages().value(1).toImage().pixelColor(g.cell_x(0) + g.cell_width / 2,
                                                                              g.cell_y(0) + g.img_cell_size / 2);
    };
    QTRY_VERIFY2(inside().red() > 100 && inside().green() < 60, qPrintable(inside().name()));
    window.preview().set_user_zoom(300);
    QCOMPARE(preview_label(window)->pixmap().width(), page.width() * 3);
  }

  // At a small zoom the page is shown from a copy reduced on the runner; what is shown must still
  // be the page (scaled), also after a change renders it again, and the page itself at 100 %.
  void a_small_zoom_shows_the_page_from_its_reduced_copy() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QStringList photos = {write_image(QDir(dir_.path()), "one.jpg", Qt::darkCyan),
                                write_image(QDir(dir_.path()), "two.jpg", Qt::darkRed)};
    choose_images(window, ui, photos);
    QVERIFY(window.preview().zoom() < 0.5);  // the first view fits the page
    const auto shown_is_the_page = [&] {
      const QImage shown = preview_label(window)->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
      const QImage page = window.preview()
                              .rendered_pages()
                              .value(1)
                              .toImage()
                              .scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
      long long difference = 0;
      for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
          const QRgb a = shown.pixel(x, y);
          const QRgb b = page.pixel(x, y);
          difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
      return difference / (3.0 * shown.width() * shown.height()) < 2.0;
    };
    QVERIFY(shown_is_the_page());
    window.rotate_image_cw(image_paths(window).front());
    QVERIFY(wait_for_background(window));
    QVERIFY(shown_is_the_page());
    window.reset_zoom();
    QCOMPARE(preview_label(window)->pixmap().cacheKey(), window.preview().rendered_pages().value(1).cacheKey());
  }

  // The copy shown at a small zoom follows the page area by area as cells fill in, edges that are
  // not whole blocks too, a copy handed over before keeps its pixels, and the copy made after one
  // was let go has every area redrawn since it was handed over (the copy is kept twice, in turn).
  void the_shown_copy_follows_each_redrawn_area() {
    RgbImage page(703, 502);
    std::fill(page.pixels.begin(), page.pixels.end(), std::uint8_t{255});
    ShownCopy shown(0.2);  // blocks of 5 x 5
    QVERIFY(shown.used());
    shown.update(page, {{0, 0, page.width, page.height}});
    QImage handed_over = shown.image();
    const auto paint = [&](const PageArea& area, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
      for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) {
          std::uint8_t* p = page.row(y) + 3 * x;
          p[0] = r;
          p[1] = g;
          p[2] = b;
        }
    };
    const auto wrong_pixels = [&](const QImage& shown_image) {
      const RgbImage expected = shrink_by_blocks(page, 5);
      if (shown_image.size() != QSize(expected.width, expected.height)) return -1;
      int wrong = 0;
      for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x) {
          const std::uint8_t* p = expected.row(y) + 3 * x;
          if (shown_image.pixel(x, y) != qRgb(p[0], p[1], p[2])) ++wrong;
        }
      return wrong;
    };
    const std::vector<PageArea> cells{{103, 52, 208, 146}, {640, 430, 63, 72}};
    paint(cells[0], 200, 30, 40);
    paint(cells[1], 20, 90, 210);
    shown.update(page, cells);
    QImage now = shown.image();
    QCOMPARE(wrong_pixels(now), 0);
    int wrong = 0;
    for (int y = 0; y < handed_over.height(); ++y)
      for (int x = 0; x < handed_over.width(); ++x)
        if (handed_over.pixel(x, y) != qRgb(255, 255, 255)) ++wrong;
    QCOMPARE(wrong, 0);

    // The first copy let go, as the GUI thread lets go of a draft it replaced; the second still held.
    handed_over = QImage();
    const PageArea third{0, 300, 90, 41};
    paint(third, 5, 200, 5);
    shown.update(page, {third});
    const QImage later = shown.image();
    QCOMPARE(wrong_pixels(later), 0);  // the cells drawn into the other copy meanwhile too
    QCOMPARE(now.pixel(third.x / 5, third.y / 5), qRgb(255, 255, 255));
  }

  void later_page_previews_with_the_cells_it_exports_with() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    // Page 1 holds the name that wraps to the most caption lines; page 2 only a short name.
    QStringList names = numbered_names(24);
    names.prepend("a_rather_long_holiday_photo_name_that_wraps_over_several_caption_lines_2023.jpg");
    choose_images(window, ui, write_images(QDir(dir_.path()), names));
    combo(window, "image_fit_combo")->setCurrentIndex(1);  // the image fills its cell, so its width is the cell's
    QVERIFY(wait_for_background(window));
    child<QPushButton>(window, "next_page_btn")->click();
    QVERIFY(wait_for_background(window));
    QCOMPARE(child<QLabel>(window, "page_display")->text(), QStringLiteral("2/2"));
    const int previewed = first_cell_width(window.preview().rendered_pages().value(2).toImage());

    // Page 2 of the same project exported through the window.
    combo(window, "export_type_combo")->setCurrentText(QStringLiteral("PNG"));
    ui.save_file_name_answers.push_back(QDir(dir_.path()).filePath("pages.png"));
    child<QPushButton>(window, "export_button")->click();
    const QImage exported(QDir(dir_.path()).filePath("pages_2.png"));
    QVERIFY(!exported.isNull());
    QVERIFY(previewed > 0);
    QCOMPARE(previewed, first_cell_width(exported));

    // Sized from its own captions only, the page would have had larger cells.
    GridOptions options;
    options.page = page_spec(project(window));
    options.include_datetime = project(window).include_datetime;
    options.font_path = project(window).font_path;
    options.font_size = project(window).font_size;
    options.image_fit_mode = project(window).image_fit_mode;
    const PathList from_page_two(image_paths(window).begin() + 24, image_paths(window).end());
    LRUCache other_cache;
    options.max_num_pages = 1;
    options.start_page_number = 2;
    const auto alone = generate_grid_image(from_page_two, other_cache, options);
    QVERIFY(first_cell_width(to_qimage(alone[0])) > previewed);
  }

  void wheel_zooms_with_control_and_scrolls_sideways_with_shift() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    window.resize(1200, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    choose_images(window, ui, {write_image(QDir(dir_.path()), "one.jpg")});
    window.reset_zoom();  // the whole page at 100 %, wider than the preview
    QScrollBar* across = child<QScrollArea>(window, "preview_scroll")->horizontalScrollBar();
    QScrollBar* down = child<QScrollArea>(window, "preview_scroll")->verticalScrollBar();
    QTRY_VERIFY(across->maximum() > 1000);

    hold_keys(window, Qt::ControlModifier);
    wheel(window, 360);  // three notches in one event: one step
    QCOMPARE(child<QSlider>(window, "zoom_slider")->value(), 110);
    wheel(window, -120);
    QCOMPARE(child<QSlider>(window, "zoom_slider")->value(), 99);
    wheel(window, 0);
    QCOMPARE(child<QSlider>(window, "zoom_slider")->value(), 99);

    hold_keys(window, Qt::ShiftModifier);
    across->setValue(500);
    down->setValue(500);
    wheel(window, 120);
    QCOMPARE(across->value(), 380);
    wheel(window, -240);
    QCOMPARE(across->value(), 620);
    QCOMPARE(down->value(), 500);
    across->setValue(50);
    wheel(window, 120);
    QCOMPARE(across->value(), 0);

    // Control with Shift scrolls as no modifier does.
    hold_keys(window, Qt::NoModifier);
    down->setValue(500);
    wheel(window, -120);
    const int plain_scroll = down->value() - 500;
    QVERIFY(plain_scroll > 0);
    hold_keys(window, Qt::ControlModifier | Qt::ShiftModifier);
    down->setValue(500);
    wheel(window, -120);
    QCOMPARE(down->value() - 500, plain_scroll);
    QCOMPARE(child<QSlider>(window, "zoom_slider")->value(), 99);
    hold_keys(window, Qt::NoModifier);
  }
};

QTEST_MAIN(PreviewTest)
#include "preview_test.moc"

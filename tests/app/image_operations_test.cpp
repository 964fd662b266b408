// The project state operations of the main window, driven through its controls and the scripted
// modal seam: adding, replacing, removing, rotating, fit modes, sorting and caption switches.
// libvips first: GLib headers use names that Qt defines as macros.
#include <vips/vips8>

#include "app/image_table.h"
#include "app/main_window.h"
#include "app/ui_utils.h"
#include "support/scripted_modal_ui.h"
#include "support/test_env.h"
#include "support/window_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QtTest>


#include <filesystem>

using namespace tabulon;
using namespace tabulon::testing;

namespace {

using RowButton = MyImageTableWidget::RowButton;

void click(MainWindow& window, int row, RowButton button) { click_row_button(window.image_table, row, button); }

std::vector<std::string> table_names(MainWindow& window) { return testing::table_names(window.image_table); }

// new.jpg, old.jpg and mid.jpg, last written 10, 300 and 100 seconds ago.
QStringList write_aged_images(const QDir& dir) {
  const QStringList paths = write_images(dir, {"new.jpg", "old.jpg", "mid.jpg"});
  const auto now = std::filesystem::file_time_type::clock::now();
  const int ages[] = {10, 300, 100};
  for (int i = 0; i < 3; ++i)
    std::filesystem::last_write_time(paths[i].toStdString(), now - std::chrono::seconds(ages[i]));
  return paths;
}

// A phone-like JPEG: its orientation tag (0 for none) and capture time (empty for none) as a
// phone writes them.
QString write_phone_photo(const QDir& dir, const QString& name, int orientation, const char* taken) {
  vips::VImage image = vips::VImage::black(48, 32, vips::VImage::option()->set("bands", 3))
                           .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  if (orientation != 0) image.set("orientation", orientation);
  if (*taken) image.set("exif-ifd2-DateTimeOriginal", taken);
  const QString path = dir.filePath(name);
  image.write_to_file(path.toUtf8().constData());
  return path;
}

void select_sort(MainWindow& window, const QString& mode, const QString& order = QStringLiteral("Ascending")) {
  window.sort_order_combo->setCurrentIndex(window.sort_order_combo->findText(order));
  window.sort_combo->setCurrentIndex(window.sort_combo->findText(mode));
  // The re-sorted page renders in the background; what a test counts next starts after it.
  wait_for_background(window);
}

}  // namespace

class ImageOperationsTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QDir root() const { return QDir(dir_.path()); }

 private Q_SLOTS:
  void init() { prepare_test_environment(); }

  void adding_merges_and_orders_naturally_whatever_the_sort_controls_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("order");
    QTest::newRow("filename ascending") << "Filename"
                                        << "Ascending";
    QTest::newRow("filename descending") << "Filename"
                                         << "Descending";
    QTest::newRow("date") << "Date"
                          << "Ascending";
    QTest::newRow("manual") << "Manual"
                            << "Ascending";
  }

  void adding_merges_and_orders_naturally_whatever_the_sort_controls() {
    QFETCH(QString, mode);
    QFETCH(QString, order);
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QStringList paths = write_images(root(), {"b2.jpg", "b1.jpg", "b10.jpg"});
    select_sort(window, mode, order);
    choose_images(window, ui, {paths[0], paths[1]});

    // The list is complete before the page renders in the background: the status line already
    // shows the count while it does.
    QStringList status_during_render;
    connect(&window, &MainWindow::preview_page_rendered, this, [&] { status_during_render << window.label->text(); });
    choose_images(window, ui, {paths[2], paths[1]});
    const std::vector<std::string> natural = {"b1.jpg", "b2.jpg", "b10.jpg"};
    QCOMPARE(file_names(window.image_paths), natural);
    QCOMPARE(table_names(window), natural);
    QCOMPARE(status_during_render, QStringList{"3 images selected."});
    QCOMPARE(window.label->text(), QStringLiteral("3 images selected."));

    // Filename ascending compares code points, so b10 comes before b2.
    if (mode == "Manual") ui.message_box_answers.push_back(ScriptedModalUi::press(QMessageBox::Yes));
    select_sort(window, "Filename", "Ascending");
    if (mode == "Filename" && order == "Ascending") window.on_sort_option_changed();
    const std::vector<std::string> by_name = {"b1.jpg", "b10.jpg", "b2.jpg"};
    QCOMPARE(file_names(window.image_paths), by_name);
    QCOMPARE(table_names(window), by_name);
  }

  void added_photos_come_in_upright_and_a_loaded_project_keeps_its_rotations() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QString side = write_phone_photo(root(), "side.jpg", 6, "");
    const QString upside = write_phone_photo(root(), "upside.jpg", 3, "");
    const QString mirrored = write_phone_photo(root(), "mirrored.jpg", 5, "");
    const QString plain = write_phone_photo(root(), "plain.jpg", 0, "");
    choose_images(window, ui, {side, mirrored, plain});
    QCOMPARE(window.image_rotations.size(), std::size_t(1));
    QCOMPARE(*window.image_rotations.find(side.toStdString()), 90);

    // Turned back by hand, it stays as the user left it when more photos arrive.
    window.rotate_image_ccw(side.toStdString());
    choose_images(window, ui, {upside, side});
    QVERIFY(!window.image_rotations.find(side.toStdString()));
    QCOMPARE(*window.image_rotations.find(upside.toStdString()), 180);

    // A project's rotations are applied as saved, whatever the photos' tags say.
    ui.save_file_name_answers.push_back(root().filePath("album"));
    window.save_project();
    ScriptedModalUi other_ui;
    MainWindow other(&other_ui);
    other_ui.open_file_name_answers.push_back(root().filePath("album.tabulon"));
    other.load_project();
    QCOMPARE(other.image_paths.size(), std::size_t(4));
    QVERIFY(!other.image_rotations.find(side.toStdString()));
    QCOMPARE(other.image_rotations.size(), std::size_t(1));
  }

  void date_taken_sort_puts_photos_without_a_date_last() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QStringList paths = {write_phone_photo(root(), "a.jpg", 0, "2023:05:02 10:00:00"),
                               write_phone_photo(root(), "b.jpg", 0, ""),
                               write_phone_photo(root(), "c.jpg", 0, "2021:12:24 18:00:00"),
                               write_phone_photo(root(), "d.jpg", 0, "2023:05:01 09:00:00")};
    choose_images(window, ui, paths);
    select_sort(window, "Date Taken");
    QCOMPARE(file_names(window.image_paths), (std::vector<std::string>{"c.jpg", "d.jpg", "a.jpg", "b.jpg"}));
    QCOMPARE(table_names(window), (std::vector<std::string>{"c.jpg", "d.jpg", "a.jpg", "b.jpg"}));
    select_sort(window, "Date Taken", "Descending");
    QCOMPARE(file_names(window.image_paths), (std::vector<std::string>{"a.jpg", "d.jpg", "c.jpg", "b.jpg"}));
  }

  void cancelled_dialog_changes_nothing() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    RenderLog renders(window);
    choose_images(window, ui, {});
    QVERIFY(window.image_paths.empty());
    QCOMPARE(window.label->text(), QStringLiteral("No images selected."));
    QCOMPARE(renders.count(), 0);
    QCOMPARE(ui.file_dialogs.size(), std::size_t(1));
    QCOMPARE(ui.file_dialogs[0].title, QStringLiteral("Select Images"));
    QCOMPARE(ui.file_dialogs[0].filter, QStringLiteral("Images (*.png *.jpg *.jpeg *.heic *.heif *.webp)"));
    QVERIFY(ui.file_dialogs[0].dir.isEmpty());
  }

  void replacing_keeps_the_settings_of_rechosen_paths_only() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QStringList paths = write_images(root(), {"a.jpg", "b.jpg", "c.jpg"});
    choose_images(window, ui, {paths[0], paths[1]});
    window.rotate_image_cw(paths[0].toStdString());
    window.rotate_image_cw(paths[1].toStdString());
    window.toggle_image_fit_override(paths[0].toStdString());
    window.toggle_image_fit_override(paths[1].toStdString());

    choose_images(window, ui, {paths[2], paths[0]}, /*replace=*/true);
    QCOMPARE(file_names(window.image_paths), (std::vector<std::string>{"a.jpg", "c.jpg"}));
    QCOMPARE(window.image_rotations.size(), std::size_t(1));
    QCOMPARE(*window.image_rotations.find(paths[0].toStdString()), 90);
    QCOMPARE(window.image_fit_overrides.size(), std::size_t(1));
    QCOMPARE(*window.image_fit_overrides.find(paths[0].toStdString()), std::string(KEY_IMAGE_FIT_FILL_CENTER));
    QCOMPARE(window.label->text(), QStringLiteral("2 images selected."));
  }

  void rotation_buttons_step_quarter_turns_and_keep_the_thumbnails() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QString path = write_image(root(), "r.jpg");
    const std::string key = path.toStdString();
    choose_images(window, ui, {path});
    window.image_cache.put(key, CacheEntry{});
    RenderLog renders(window);
    QSignalSpy rebuilds(window.image_table->model(), &QAbstractItemModel::modelReset);

    for (int i = 0; i < 3; ++i) {
      click(window, 0, RowButton::rotate_cw);
      QVERIFY(wait_for_background(window));
    }
    QCOMPARE(*window.image_rotations.find(key), 270);
    click(window, 0, RowButton::rotate_cw);
    QVERIFY(wait_for_background(window));
    QVERIFY(!window.image_rotations.contains(key));
    click(window, 0, RowButton::rotate_ccw);
    QVERIFY(wait_for_background(window));
    QCOMPARE(*window.image_rotations.find(key), 270);

    QCOMPARE(renders.count(), 5);
    QVERIFY(window.image_cache.contains(key));
    QCOMPARE(rebuilds.count(), 0);

    window.rotate_image_cw("/not/in/project.jpg");
    QCOMPARE(window.image_rotations.size(), std::size_t(1));
    QCOMPARE(renders.count(), 5);
  }

  void fit_button_cycles_from_the_global_mode() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QString path = write_image(root(), "f.jpg");
    const std::string key = path.toStdString();
    choose_images(window, ui, {path});
    window.image_fit_combo->setCurrentIndex(1);  // no overrides yet: no question
    QCOMPARE(window.image_fit_mode, std::string(KEY_IMAGE_FIT_FILL_CENTER));
    QVERIFY(ui.boxes.empty());

    for (const char* expected : {KEY_IMAGE_FIT_FILL_START, KEY_IMAGE_FIT_FILL_END, KEY_IMAGE_FIT_FIT}) {
      click(window, 0, RowButton::fit_toggle);
      QVERIFY(window.image_fit_overrides.contains(key));
      QCOMPARE(*window.image_fit_overrides.find(key), std::string(expected));
    }
    click(window, 0, RowButton::fit_toggle);
    QVERIFY(window.image_fit_overrides.empty());
  }

  void fit_question_no_restores_everything_without_asking_again() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QString path = write_image(root(), "f.jpg");
    choose_images(window, ui, {path});
    window.toggle_image_fit_override(path.toStdString());
    const FitOverrideMap overrides = window.image_fit_overrides;
    RenderLog renders(window);

    ui.message_box_answers.push_back(ScriptedModalUi::press_default());  // default is No
    window.image_fit_combo->setCurrentIndex(2);
    QCOMPARE(ui.boxes.size(), std::size_t(1));
    QCOMPARE(ui.boxes[0].title, QStringLiteral("Change Image Fit"));
    QCOMPARE(ui.boxes[0].text,
             QStringLiteral("This will clear per-image image fit overrides. Do you wish to continue?"));
    QCOMPARE(ui.boxes[0].default_button_text, QStringLiteral("No"));
    QCOMPARE(window.image_fit_combo->currentIndex(), 0);
    QCOMPARE(window.image_fit_mode, std::string(KEY_IMAGE_FIT_FIT));
    QVERIFY(window.image_fit_overrides == overrides);
    QCOMPARE(renders.count(), 0);

    // Yes clears the overrides, rebuilds the list and applies the mode.
    QSignalSpy rebuilds(window.image_table->model(), &QAbstractItemModel::modelReset);
    ui.message_box_answers.push_back(ScriptedModalUi::press(QMessageBox::Yes));
    window.image_fit_combo->setCurrentIndex(3);
    QVERIFY(wait_for_background(window));
    QVERIFY(window.image_fit_overrides.empty());
    QCOMPARE(window.image_fit_mode, std::string(KEY_IMAGE_FIT_FILL_END));
    QCOMPARE(rebuilds.count(), 1);
    QCOMPARE(renders.count(), 1);

    // Without overrides nothing is asked and the list stays as it is.
    window.image_fit_combo->setCurrentIndex(0);
    QVERIFY(wait_for_background(window));
    QCOMPARE(ui.boxes.size(), std::size_t(2));
    QCOMPARE(rebuilds.count(), 1);
    QCOMPARE(renders.count(), 2);
  }

  void removing_updates_status_and_controls() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QStringList paths = write_images(root(), {"x.jpg", "y.jpg"});
    choose_images(window, ui, paths);
    const std::string first = paths[0].toStdString();
    window.rotate_image_cw(first);
    window.toggle_image_fit_override(first);
    window.image_cache.put(first, CacheEntry{});
    window.image_cache.put(paths[1].toStdString(), CacheEntry{});
    QVERIFY(window.export_button->isEnabled());
    QVERIFY(window.export_button->toolTip().isEmpty());

    click(window, 0, RowButton::remove);
    QCOMPARE(file_names(window.image_paths), std::vector<std::string>{"y.jpg"});
    QVERIFY(window.image_rotations.empty());
    QVERIFY(window.image_fit_overrides.empty());
    QVERIFY(!window.image_cache.contains(first));
    QVERIFY(window.image_cache.contains(paths[1].toStdString()));
    QCOMPARE(window.label->text(), QStringLiteral("2 images selected."));  // left as it was
    QCOMPARE(window.image_table->rowCount(), 1);

    window.remove_image_by_path("/not/in/project.jpg");
    QCOMPARE(window.image_paths.size(), std::size_t(1));

    click(window, 0, RowButton::remove);
    QVERIFY(window.image_paths.empty());
    QCOMPARE(window.image_table->rowCount(), 0);
    QCOMPARE(window.label->text(), QStringLiteral("No images selected."));
    for (QWidget* control :
         {static_cast<QWidget*>(window.replace_button), static_cast<QWidget*>(window.remove_all_button),
          static_cast<QWidget*>(window.export_type_combo)}) {
      QVERIFY(!control->isEnabled());
      QCOMPARE(control->toolTip(), QStringLiteral("Add images to enable."));
    }
    QVERIFY(!window.export_button->isEnabled());
    QCOMPARE(window.export_button->toolTip(), QStringLiteral("Add images to enable exporting."));
    QVERIFY(window.add_button->isEnabled());
  }

  void remove_all_asks_first_and_replaces_the_cache() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QStringList paths = write_images(root(), {"x.jpg", "y.jpg"});
    choose_images(window, ui, paths);
    window.image_cache.put(paths[0].toStdString(), CacheEntry{});

    ui.message_box_answers.push_back(ScriptedModalUi::press_escape());
    window.remove_all_button->click();
    QCOMPARE(ui.boxes.back().title, QStringLiteral("Remove All Images"));
    QCOMPARE(ui.boxes.back().text, QStringLiteral("Are you sure you want to remove all images?"));
    QCOMPARE(ui.boxes.back().default_button_text, QStringLiteral("No"));
    QCOMPARE(window.image_paths.size(), std::size_t(2));

    ui.message_box_answers.push_back(ScriptedModalUi::press(QMessageBox::Yes));
    window.remove_all_button->click();
    QVERIFY(window.image_paths.empty());
    QCOMPARE(window.image_cache.size(), std::size_t(0));
    QCOMPARE(window.image_table->rowCount(), 0);
    QCOMPARE(window.label->text(), QStringLiteral("No images selected."));
    QVERIFY(!window.remove_all_button->isEnabled());
  }

  void leaving_manual_asks_and_no_keeps_manual() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QStringList paths = write_images(root(), {"c.jpg", "a.jpg", "b.jpg"});
    choose_images(window, ui, paths);
    QCOMPARE(window.image_table->dragDropMode(), QAbstractItemView::NoDragDrop);
    QVERIFY(window.sort_order_combo->isEnabled());

    select_sort(window, "Manual");  // entering Manual asks nothing
    QVERIFY(ui.boxes.empty());
    QCOMPARE(window.image_table->dragDropMode(), QAbstractItemView::DragDrop);
    QVERIFY(!window.sort_order_combo->isEnabled());
    window.image_paths = {paths[0].toStdString(), paths[2].toStdString(), paths[1].toStdString()};
    window.populate_image_table();

    RenderLog renders(window);
    ui.message_box_answers.push_back(ScriptedModalUi::press(QMessageBox::No));
    window.sort_combo->setCurrentIndex(window.sort_combo->findText("Date"));
    QVERIFY(wait_for_background(window));
    QCOMPARE(ui.boxes.size(), std::size_t(1));
    QCOMPARE(ui.boxes[0].title, QStringLiteral("Change Sorting Mode"));
    QCOMPARE(ui.boxes[0].text, QStringLiteral("This will overwrite your manual order. Do you wish to continue?"));
    QCOMPARE(window.sort_combo->currentText(), QStringLiteral("Manual"));
    QCOMPARE(window._current_sort_mode, QStringLiteral("Manual"));
    QCOMPARE(window.image_table->dragDropMode(), QAbstractItemView::DragDrop);
    QVERIFY(!window.sort_order_combo->isEnabled());
    QCOMPARE(file_names(window.image_paths), (std::vector<std::string>{"c.jpg", "b.jpg", "a.jpg"}));
    QCOMPARE(renders.count(), 1);
  }

  void date_sort_follows_modification_times_and_is_abandoned_when_one_is_missing() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QStringList paths = write_aged_images(root());
    choose_images(window, ui, paths);

    select_sort(window, "Date", "Descending");
    QCOMPARE(file_names(window.image_paths), (std::vector<std::string>{"new.jpg", "mid.jpg", "old.jpg"}));
    QCOMPARE(window._current_sort_mode, QStringLiteral("Date"));

    select_sort(window, "Filename");
    QFile::remove(paths[1]);
    RenderLog renders(window);
    QSignalSpy rebuilds(window.image_table->model(), &QAbstractItemModel::modelReset);
    const PathList before = window.image_paths;
    window.sort_combo->setCurrentIndex(window.sort_combo->findText("Date"));
    QVERIFY(window.image_paths == before);
    QCOMPARE(rebuilds.count(), 0);
    QCOMPARE(renders.count(), 0);
    QCOMPARE(window._current_sort_mode, QStringLiteral("Filename"));
  }

  void long_date_sorts_read_times_beside_the_event_loop_and_apply_once() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    window.background_sort_threshold = 2;
    const QStringList paths = write_aged_images(root());
    choose_images(window, ui, paths);
    select_sort(window, "Filename", "Descending");
    const PathList by_name = window.image_paths;
    QSignalSpy rebuilds(window.image_table->model(), &QAbstractItemModel::modelReset);
    RenderLog renders(window);

    // The order arrives through the event loop, once: one rebuild, one render.
    window.sort_combo->setCurrentIndex(window.sort_combo->findText("Date"));
    QVERIFY(window.image_paths == by_name);
    QTRY_COMPARE(file_names(window.image_paths), (std::vector<std::string>{"new.jpg", "mid.jpg", "old.jpg"}));
    QTest::qWait(20);
    QCOMPARE(rebuilds.count(), 1);
    QTRY_COMPARE(renders.count(), 1);
    QCOMPARE(window._current_sort_mode, QStringLiteral("Date"));
    QCOMPARE(table_names(window), file_names(window.image_paths));

    // An image removed while the times are read wins: the late order is dropped.
    select_sort(window, "Filename");
    window.sort_combo->setCurrentIndex(window.sort_combo->findText("Date"));
    window.remove_image(2);
    const PathList after_removing = window.image_paths;
    QTest::qWait(100);
    QVERIFY(window.image_paths == after_removing);
    QCOMPARE(window._current_sort_mode, QStringLiteral("Filename"));

    // A time that cannot be read abandons the sort, as on the GUI thread.
    choose_images(window, ui, {paths[1]});
    select_sort(window, "Filename");
    QFile::remove(paths[1]);
    const PathList before = window.image_paths;
    rebuilds.clear();
    window.sort_combo->setCurrentIndex(window.sort_combo->findText("Date"));
    QTest::qWait(100);
    QVERIFY(window.image_paths == before);
    QCOMPARE(rebuilds.count(), 0);
    QCOMPARE(window._current_sort_mode, QStringLiteral("Filename"));
  }

  void filename_sort_keeps_equal_names_in_place_when_descending() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    QVERIFY(root().mkpath("one") && root().mkpath("two"));
    const QString first = write_image(QDir(root().filePath("one")), "same.jpg");
    const QString second = write_image(QDir(root().filePath("two")), "same.jpg");
    const QString other = write_image(root(), "a.jpg");
    choose_images(window, ui, {first, second, other});
    select_sort(window, "Manual");
    window.image_paths = {second.toStdString(), other.toStdString(), first.toStdString()};
    ui.message_box_answers.push_back(ScriptedModalUi::press(QMessageBox::Yes));
    select_sort(window, "Filename", "Descending");
    QCOMPARE(window.image_paths, (PathList{second.toStdString(), first.toStdString(), other.toStdString()}));
    QCOMPARE(table_names(window), (std::vector<std::string>{"same.jpg", "same.jpg", "a.jpg"}));
  }

  void caption_switches_keep_the_thumbnails() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QString path = write_image(root(), "m.jpg");
    choose_images(window, ui, {path});
    QVERIFY(wait_for_background(window));
    // An entry no render would make: it survives only if the cache is kept.
    window.image_cache.put("/elsewhere/stale.jpg", CacheEntry{});
    RenderLog renders(window);
    if (window.page_number_action) window.page_number_action->setChecked(false);
    window.on_metadata_changed();
    QVERIFY(wait_for_background(window));
    QVERIFY(window.image_cache.contains("/elsewhere/stale.jpg"));
    QVERIFY(window.image_cache.contains(path.toStdString()));
    QCOMPARE(renders.count(), 1);
    if (window.page_number_action) QVERIFY(!window.include_page_number);
  }
};

QTEST_MAIN(ImageOperationsTest)
#include "image_operations_test.moc"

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

// The row is a position at the time of the click. After a removal the photos below move up, so
// removing row 0 twice takes out two different photos.
void click(MainWindow& window, int row, RowButton button) { click_row_button(image_table(window), row, button); }

// Read from the table's rows and not from the project, so that tests can check both and catch a
// table that was not updated. The qualified call is needed: the bare name would find this function
// first, which takes a window and not a table.
std::vector<std::string> table_names(MainWindow& window) { return testing::table_names(image_table(window)); }

// new.jpg, old.jpg and mid.jpg, last written 10, 300 and 100 seconds ago.
QStringList write_aged_images(const QDir& dir) {
  const QStringList paths = write_images(dir, {"new.jpg", "old.jpg", "mid.jpg"});
  // One time for all three files keeps the gaps between them exact, however long the writing
  // takes.
  const auto now = std::filesystem::file_time_type::clock::now();
  // Ages go with paths by index. From newest to oldest that is new, mid, old, which is neither the
  // order of writing nor the file-name order mid, new, old, so a date sort cannot be confused with
  // either.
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
  // With 0 the tag is left out, which is a different case from the value 1 that marks an upright
  // photo.
  if (orientation != 0) image.set("orientation", orientation);
  // An empty string means no date. The pointer is read without a check, so it must not be null.
  if (*taken) image.set("exif-ifd2-DateTimeOriginal", taken);
  const QString path = dir.filePath(name);
  image.write_to_file(path.toUtf8().constData());
  return path;
}

// The order is set first, so that the change of mode, which comes last, already sorts in the
// wanted direction. A box set to the value it already shows sends no signal, so choosing the
// current mode and order sorts nothing. A text that is not in the box makes findText return -1,
// which leaves the box with no choice.
void select_sort(MainWindow& window, const QString& mode, const QString& order = QStringLiteral("Ascending")) {
  combo(window, "sort_order_combo")->setCurrentIndex(combo(window, "sort_order_combo")->findText(order));
  combo(window, "sort_combo")->setCurrentIndex(combo(window, "sort_combo")->findText(mode));
  // The re-sorted page renders in the background; what a test counts next starts after it.
  wait_for_background(window);
}

}  // namespace

class ImageOperationsTest : public QObject {
  Q_OBJECT

 private:
  // Qt Test runs all slots on one object, so this folder is shared and files stay from test to
  // test until the object goes. That does no harm as long as each test writes the files it uses
  // and chooses them by path.
  QTemporaryDir dir_;
  QDir root() const { return QDir(dir_.path()); }

 private Q_SLOTS:
  void init() { prepare_test_environment(); }

  void adding_merges_and_orders_naturally_whatever_the_sort_controls_data() {
    // Each row is a state of the sort controls set before any photo is added. The expected order
    // after adding is the same in all of them.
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
    // These names tell the two orders apart: natural order gives b1, b2, b10, and comparing
    // character by character gives b1, b10, b2.
    const QStringList paths = write_images(root(), {"b2.jpg", "b1.jpg", "b10.jpg"});
    select_sort(window, mode, order);
    choose_images(window, ui, {paths[0], paths[1]});

    // The list is complete before the page renders in the background: the status line already
    // shows the count while it does.
    QStringList status_during_render;
    connect(&window.preview(), &PreviewController::page_rendered, this, [&] { status_during_render << status_text(window); });
    // b1.jpg is in the project already, so merging has to give three photos and not four.
    choose_images(window, ui, {paths[2], paths[1]});
    const std::vector<std::string> natural = {"b1.jpg", "b2.jpg", "b10.jpg"};
    QCOMPARE(file_names(image_paths(window)), natural);
    QCOMPARE(table_names(window), natural);
    // The list has one entry, so adding the photos rendered the page once and the count was
    // already right by then.
    QCOMPARE(status_during_render, QStringList{"3 images in the project."});
    QCOMPARE(status_text(window), QStringLiteral("3 images in the project."));

    // Filename ascending compares code points, so b10 comes before b2.
    if (mode == "Manual") ui.message_box_answers.push_back(ScriptedModalUi::press(QMessageBox::Yes));
    select_sort(window, "Filename", "Ascending");
    // In this row the boxes already show Filename and Ascending, so select_sort changed nothing
    // and sent no signal. The sort has to be called directly to take the list out of natural
    // order.
    if (mode == "Filename" && order == "Ascending") window.sort_images();
    const std::vector<std::string> by_name = {"b1.jpg", "b10.jpg", "b2.jpg"};
    QCOMPARE(file_names(image_paths(window)), by_name);
    QCOMPARE(table_names(window), by_name);
  }

  // Photos join the list once their headers are read; a change made meanwhile is merged with,
  // not overwritten by a list made before it.
  void a_change_while_photos_are_read_is_kept() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QStringList paths = write_images(root(), {"m1.jpg", "m2.jpg", "m3.jpg"});
    choose_images(window, ui, {paths[0], paths[1]});
    // The dialog is opened directly here because the test needs the moment between choosing a
    // photo and its joining the list. open_file_dialog returns in that moment, and the removal
    // comes before the background work is waited for.
    ui.open_file_names_answers.push_back({paths[2]});
    window.open_file_dialog(false);
    window.remove_image_by_path(paths[0].toStdString());  // before the headers are read
    QVERIFY(wait_for_background(window));
    // A merge with the list as it was when the dialog closed would bring m1.jpg back.
    QCOMPARE(file_names(image_paths(window)), (std::vector<std::string>{"m2.jpg", "m3.jpg"}));
    QCOMPARE(status_text(window), QStringLiteral("2 images in the project."));
  }

  void added_photos_come_in_upright_and_a_loaded_project_keeps_its_rotations() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    // Tag 6 should come in as a turn of 90 degrees and tag 3 as 180. Tag 5 combines a turn with
    // mirroring, which a rotation alone cannot express, and 0 writes no tag; neither of these gets
    // a rotation.
    const QString side = write_phone_photo(root(), "side.jpg", 6, "");
    const QString upside = write_phone_photo(root(), "upside.jpg", 3, "");
    const QString mirrored = write_phone_photo(root(), "mirrored.jpg", 5, "");
    const QString plain = write_phone_photo(root(), "plain.jpg", 0, "");
    choose_images(window, ui, {side, mirrored, plain});
    // Three photos but one entry: a photo without a turn has no key in the map, not a key with the
    // value 0.
    QCOMPARE(project(window).image_rotations.size(), std::size_t(1));
    QCOMPARE(*project(window).image_rotations.find(side.toStdString()), 90);

    // Turned back by hand, it stays as the user left it when more photos arrive.
    window.rotate_image_ccw(side.toStdString());
    // side.jpg is chosen again together with the new photo. Turning it back took 90 to 0 and
    // removed its entry, but its file still has tag 6, so reading the tag again for a photo
    // already in the project would undo the user's change.
    choose_images(window, ui, {upside, side});
    QVERIFY(!project(window).image_rotations.find(side.toStdString()));
    QCOMPARE(*project(window).image_rotations.find(upside.toStdString()), 180);

    // A project's rotations are applied as saved, whatever the photos' tags say.
    ui.save_file_name_answers.push_back(root().filePath("album"));
    // The name was given as "album" and the other window opens "album.tabulon", so saving has to
    // add the suffix.
    window.save_project();
    ScriptedModalUi other_ui;
    MainWindow other(&other_ui);
    other_ui.open_file_name_answers.push_back(root().filePath("album.tabulon"));
    other.load_project();
    QCOMPARE(image_paths(other).size(), std::size_t(4));
    QVERIFY(!project(other).image_rotations.find(side.toStdString()));
    // The entry left is the 180 of upside.jpg. side.jpg has tag 6 and no saved rotation, so
    // applying tags on loading would make it two.
    QCOMPARE(project(other).image_rotations.size(), std::size_t(1));
  }

  void date_taken_sort_puts_photos_without_a_date_last() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    // The dates do not follow the names: c is the oldest, then d, then a one day later, and b has
    // none. A list left in file-name order would fail both checks.
    const QStringList paths = {write_phone_photo(root(), "a.jpg", 0, "2023:05:02 10:00:00"),
                               write_phone_photo(root(), "b.jpg", 0, ""),
                               write_phone_photo(root(), "c.jpg", 0, "2021:12:24 18:00:00"),
                               write_phone_photo(root(), "d.jpg", 0, "2023:05:01 09:00:00")};
    choose_images(window, ui, paths);
    select_sort(window, "Date Taken");
    QCOMPARE(file_names(image_paths(window)), (std::vector<std::string>{"c.jpg", "d.jpg", "a.jpg", "b.jpg"}));
    QCOMPARE(table_names(window), (std::vector<std::string>{"c.jpg", "d.jpg", "a.jpg", "b.jpg"}));
    // Only the dated photos change direction. Reversing the whole ascending list would put b.jpg
    // first, but it has to stay last.
    select_sort(window, "Date Taken", "Descending");
    QCOMPARE(file_names(image_paths(window)), (std::vector<std::string>{"a.jpg", "d.jpg", "c.jpg", "b.jpg"}));
  }

  void cancelled_dialog_changes_nothing() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    RenderLog renders(window);
    // A cancelled file dialog gives Qt's callers an empty list, so an empty answer plays that part
    // here.
    choose_images(window, ui, {});
    QVERIFY(image_paths(window).empty());
    QCOMPARE(status_text(window), QStringLiteral("No images selected."));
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

    // a.jpg is chosen again, b.jpg is dropped and c.jpg is new. Only a.jpg may keep its rotation
    // and fit override; the entries of b.jpg have to go with it, or each map would hold two. The
    // photos are given as c, a and still end up in natural order.
    choose_images(window, ui, {paths[2], paths[0]}, /*replace=*/true);
    QCOMPARE(file_names(image_paths(window)), (std::vector<std::string>{"a.jpg", "c.jpg"}));
    QCOMPARE(project(window).image_rotations.size(), std::size_t(1));
    QCOMPARE(*project(window).image_rotations.find(paths[0].toStdString()), 90);
    QCOMPARE(project(window).image_fit_overrides.size(), std::size_t(1));
    // One toggle from the global mode fit leads to fill_center.
    QCOMPARE(*project(window).image_fit_overrides.find(paths[0].toStdString()), FitMode::fill_center);
    QCOMPARE(status_text(window), QStringLiteral("2 images in the project."));
  }

  void rotation_buttons_step_quarter_turns_and_keep_the_thumbnails() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QString path = write_image(root(), "r.jpg");
    const std::string key = path.toStdString();
    choose_images(window, ui, {path});
    // An entry put in by hand under the photo's own path. Rotating must not throw it out, since
    // the turn is kept in the project and not in the cached photo.
    window.preview().thumbnails().put(key, CacheEntry{});
    RenderLog renders(window);
    // A model reset means that the table was built anew. Rotating should leave the rows in place,
    // so none may be counted.
    QSignalSpy rebuilds(image_table(window)->model(), &QAbstractItemModel::modelReset);

    // Three turns of 90 give 270. Waiting after each click lets its render finish before the next
    // one, which the total of five below relies on.
    for (int i = 0; i < 3; ++i) {
      click(window, 0, RowButton::rotate_cw);
      QVERIFY(wait_for_background(window));
    }
    QCOMPARE(*project(window).image_rotations.find(key), 270);
    // The fourth turn makes 360, which is upright again, so the entry is removed and not stored as
    // 0 or 360.
    click(window, 0, RowButton::rotate_cw);
    QVERIFY(wait_for_background(window));
    QVERIFY(!project(window).image_rotations.contains(key));
    // Turning left from no entry wraps round: 0 - 90 becomes 270, not -90.
    click(window, 0, RowButton::rotate_ccw);
    QVERIFY(wait_for_background(window));
    QCOMPARE(*project(window).image_rotations.find(key), 270);

    // Three turns, the one back to upright and the one to the left make five renders.
    QCOMPARE(renders.count(), 5);
    QVERIFY(window.preview().thumbnails().contains(key));
    QCOMPARE(rebuilds.count(), 0);

    // A path that is not in the project must leave no rotation behind, since no photo would ever
    // use it.
    window.rotate_image_cw("/not/in/project.jpg");
    QCOMPARE(project(window).image_rotations.size(), std::size_t(1));
    QCOMPARE(renders.count(), 5);
  }

  void fit_button_cycles_from_the_global_mode() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QString path = write_image(root(), "f.jpg");
    const std::string key = path.toStdString();
    choose_images(window, ui, {path});
    combo(window, "image_fit_combo")->setCurrentIndex(1);  // no overrides yet: no question
    QCOMPARE(project(window).image_fit_mode, FitMode::fill_center);
    QVERIFY(ui.boxes.empty());

    // The cycle is fit, fill_center, fill_start, fill_end and back to fit. A photo without an
    // override starts from the global mode, here fill_center, so the first click gives fill_start.
    for (const FitMode expected : {FitMode::fill_start, FitMode::fill_end, FitMode::fit}) {
      click(window, 0, RowButton::fit_toggle);
      QVERIFY(project(window).image_fit_overrides.contains(key));
      QCOMPARE(*project(window).image_fit_overrides.find(key), expected);
    }
    // The fourth click comes back to fill_center, the global mode. An override equal to the global
    // mode is removed, so the photo follows later global changes again.
    click(window, 0, RowButton::fit_toggle);
    QVERIFY(project(window).image_fit_overrides.empty());
  }

  void fit_question_no_restores_everything_without_asking_again() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QString path = write_image(root(), "f.jpg");
    choose_images(window, ui, {path});
    window.toggle_image_fit_override(path.toStdString());
    // This is a copy and not a reference, so it still holds the state from before the question
    // when it is compared afterwards.
    const FitOverrideMap overrides = project(window).image_fit_overrides;
    RenderLog renders(window);

    ui.message_box_answers.push_back(ScriptedModalUi::press_default());  // default is No
    combo(window, "image_fit_combo")->setCurrentIndex(2);
    // After No the box goes back to index 0, which is a change of the box like any other. A single
    // question in total shows that this step back is not taken for a new choice.
    QCOMPARE(ui.boxes.size(), std::size_t(1));
    QCOMPARE(ui.boxes[0].title, QStringLiteral("Change Image Fit"));
    QCOMPARE(ui.boxes[0].text,
             QStringLiteral("This will clear per-image image fit overrides. Do you wish to continue?"));
    QCOMPARE(ui.boxes[0].default_button_text, QStringLiteral("No"));
    // The box shows the new mode by the time the question comes up, so No has to put back the box
    // as well as leave the project alone.
    QCOMPARE(combo(window, "image_fit_combo")->currentIndex(), 0);
    QCOMPARE(project(window).image_fit_mode, FitMode::fit);
    QVERIFY(project(window).image_fit_overrides == overrides);
    QCOMPARE(renders.count(), 0);

    // Yes clears the overrides and applies the mode; the rows stay as they are (only repainted).
    QSignalSpy rebuilds(image_table(window)->model(), &QAbstractItemModel::modelReset);
    ui.message_box_answers.push_back(ScriptedModalUi::press(QMessageBox::Yes));
    combo(window, "image_fit_combo")->setCurrentIndex(3);
    QVERIFY(wait_for_background(window));
    QVERIFY(project(window).image_fit_overrides.empty());
    QCOMPARE(project(window).image_fit_mode, FitMode::fill_end);
    QCOMPARE(rebuilds.count(), 0);
    QCOMPARE(renders.count(), 1);

    // Without overrides nothing is asked and the list stays as it is.
    combo(window, "image_fit_combo")->setCurrentIndex(0);
    QVERIFY(wait_for_background(window));
    // Still two: one question answered No and one answered Yes. The Yes cleared the overrides, so
    // this change had nothing to ask about.
    QCOMPARE(ui.boxes.size(), std::size_t(2));
    QCOMPARE(rebuilds.count(), 0);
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
    // Both photos get a cache entry, so the checks can tell dropping the removed photo's entry
    // from emptying the whole cache.
    window.preview().thumbnails().put(first, CacheEntry{});
    window.preview().thumbnails().put(paths[1].toStdString(), CacheEntry{});
    QVERIFY(child<QPushButton>(window, "export_button")->isEnabled());
    QVERIFY(child<QPushButton>(window, "export_button")->toolTip().isEmpty());

    // Removing a photo has to clear everything kept under its path: the rotation, the fit override
    // and the cache entry. Otherwise they would come back if the same file were added later.
    click(window, 0, RowButton::remove);
    QCOMPARE(file_names(image_paths(window)), std::vector<std::string>{"y.jpg"});
    QVERIFY(project(window).image_rotations.empty());
    QVERIFY(project(window).image_fit_overrides.empty());
    QVERIFY(!window.preview().thumbnails().contains(first));
    QVERIFY(window.preview().thumbnails().contains(paths[1].toStdString()));
    QCOMPARE(status_text(window), QStringLiteral("1 image in the project."));  // the count follows
    QCOMPARE(image_table(window)->rowCount(), 1);

    // An unknown path is ignored, and the photo that is left stays.
    window.remove_image_by_path("/not/in/project.jpg");
    QCOMPARE(image_paths(window).size(), std::size_t(1));

    // Row 0 is now y.jpg, the last photo, so this click empties the project and the controls have
    // to follow.
    click(window, 0, RowButton::remove);
    QVERIFY(image_paths(window).empty());
    QCOMPARE(image_table(window)->rowCount(), 0);
    QCOMPARE(status_text(window), QStringLiteral("No images selected."));
    // The casts give the braced list a single element type; a mix of push button and combo box
    // pointers could not be deduced.
    for (QWidget* control :
         {static_cast<QWidget*>(child<QPushButton>(window, "replace_button")), static_cast<QWidget*>(child<QPushButton>(window, "remove_all_button")),
          static_cast<QWidget*>(combo(window, "export_type_combo"))}) {
      QVERIFY(!control->isEnabled());
      QCOMPARE(control->toolTip(), QStringLiteral("Add images to enable."));
    }
    QVERIFY(!child<QPushButton>(window, "export_button")->isEnabled());
    QCOMPARE(child<QPushButton>(window, "export_button")->toolTip(), QStringLiteral("Add images to enable exporting."));
    // Adding must stay possible in an empty project, or there would be no way to fill it again.
    QVERIFY(child<QPushButton>(window, "add_button")->isEnabled());
  }

  void remove_all_asks_first_and_replaces_the_cache() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QStringList paths = write_images(root(), {"x.jpg", "y.jpg"});
    choose_images(window, ui, paths);
    window.preview().thumbnails().put(paths[0].toStdString(), CacheEntry{});

    // Closing the question with Escape has to count as No.
    ui.message_box_answers.push_back(ScriptedModalUi::press_escape());
    child<QPushButton>(window, "remove_all_button")->click();
    QCOMPARE(ui.boxes.back().title, QStringLiteral("Remove All Images"));
    QCOMPARE(ui.boxes.back().text, QStringLiteral("Are you sure you want to remove all images?"));
    QCOMPARE(ui.boxes.back().default_button_text, QStringLiteral("No"));
    QCOMPARE(image_paths(window).size(), std::size_t(2));

    ui.message_box_answers.push_back(ScriptedModalUi::press(QMessageBox::Yes));
    child<QPushButton>(window, "remove_all_button")->click();
    QVERIFY(image_paths(window).empty());
    // Here the entire cache goes, not just the entries of listed photos.
    QCOMPARE(window.preview().thumbnails().size(), std::size_t(0));
    QCOMPARE(image_table(window)->rowCount(), 0);
    QCOMPARE(status_text(window), QStringLiteral("No images selected."));
    QVERIFY(!child<QPushButton>(window, "remove_all_button")->isEnabled());
  }

  void leaving_manual_asks_and_no_keeps_manual() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QStringList paths = write_images(root(), {"c.jpg", "a.jpg", "b.jpg"});
    choose_images(window, ui, paths);
    // Rows can be dragged only in Manual, since another sort mode would not keep an order made by
    // dragging.
    QCOMPARE(image_table(window)->dragDropMode(), QAbstractItemView::NoDragDrop);
    QVERIFY(combo(window, "sort_order_combo")->isEnabled());

    select_sort(window, "Manual");  // entering Manual asks nothing
    QVERIFY(ui.boxes.empty());
    QCOMPARE(image_table(window)->dragDropMode(), QAbstractItemView::DragDrop);
    // Ascending or descending means nothing for an order made by hand, so the control is off while
    // Manual is chosen.
    QVERIFY(!combo(window, "sort_order_combo")->isEnabled());
    // The indices follow the order of writing, c, a, b, so this sets c, b, a. It differs from the
    // a, b, c that adding the photos made, so there is now a hand-made order to lose.
    window.model().reorder({paths[0].toStdString(), paths[2].toStdString(), paths[1].toStdString()});

    RenderLog renders(window);
    ui.message_box_answers.push_back(ScriptedModalUi::press(QMessageBox::No));
    combo(window, "sort_combo")->setCurrentIndex(combo(window, "sort_combo")->findText("Date"));
    QVERIFY(wait_for_background(window));
    QCOMPARE(ui.boxes.size(), std::size_t(1));
    QCOMPARE(ui.boxes[0].title, QStringLiteral("Change Sorting Mode"));
    QCOMPARE(ui.boxes[0].text, QStringLiteral("This will overwrite your manual order. Do you wish to continue?"));
    // The box had already moved to Date when the question was asked. No therefore has to bring the
    // box, the mode, the dragging and the order control back in step, with the list untouched.
    QCOMPARE(combo(window, "sort_combo")->currentText(), QStringLiteral("Manual"));
    QCOMPARE(project(window).sort_mode, SortMode::manual);
    QCOMPARE(image_table(window)->dragDropMode(), QAbstractItemView::DragDrop);
    QVERIFY(!combo(window, "sort_order_combo")->isEnabled());
    QCOMPARE(file_names(image_paths(window)), (std::vector<std::string>{"c.jpg", "b.jpg", "a.jpg"}));
    QCOMPARE(renders.count(), 1);
  }

  // Leaving Manual asks only when there is a hand-made order to lose; a project opened in a
  // hand-made order says so in the sort box.
  void the_sort_box_tells_a_hand_made_order() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QStringList paths = write_images(root(), {"c.jpg", "a.jpg", "b.jpg"});
    choose_images(window, ui, paths);
    select_sort(window, "Manual");
    select_sort(window, "Filename");  // nothing was moved: no question
    QVERIFY(ui.boxes.empty());
    QCOMPARE(project(window).sort_mode, SortMode::filename);

    select_sort(window, "Manual");
    // The order c, b, a is not the result of the file-name sort, so it would be lost by leaving
    // Manual.
    window.model().reorder({paths[0].toStdString(), paths[2].toStdString(), paths[1].toStdString()});
    ui.save_file_name_answers.push_back(root().filePath("by_hand"));
    window.save_project_as();
    ScriptedModalUi other_ui;
    MainWindow other(&other_ui);
    // The photos were saved in the hand-made order, and a second window with its own scripted
    // answers loads them, so nothing can be carried over in memory.
    other_ui.open_file_name_answers.push_back(root().filePath("by_hand.tabulon"));
    other.load_project();
    QCOMPARE(combo(other, "sort_combo")->currentText(), QStringLiteral("Manual"));
    QCOMPARE(file_names(image_paths(other)), (std::vector<std::string>{"c.jpg", "b.jpg", "a.jpg"}));
    // Leaving it asks, since the order is someone's work.
    other_ui.message_box_answers.push_back(ScriptedModalUi::press(QMessageBox::No));
    // The loaded order was not made by dragging in this window, yet the question must come up just
    // the same.
    select_sort(other, "Filename");
    QCOMPARE(other_ui.boxes.size(), std::size_t(1));
    QCOMPARE(project(other).sort_mode, SortMode::manual);

    // A project in file-name order keeps the file-name sort.
    ui.message_box_answers.push_back(ScriptedModalUi::press(QMessageBox::Yes));
    select_sort(window, "Filename");
    // The project has had a file name since the first save, so no further answer is queued, and
    // by_hand.tabulon now holds the sorted list.
    window.save_project();
    ScriptedModalUi third_ui;
    MainWindow third(&third_ui);
    third_ui.open_file_name_answers.push_back(root().filePath("by_hand.tabulon"));
    third.load_project();
    QCOMPARE(combo(third, "sort_combo")->currentText(), QStringLiteral("Filename"));
  }

  void date_sort_follows_modification_times_and_is_abandoned_when_one_is_missing() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QStringList paths = write_aged_images(root());
    choose_images(window, ui, paths);

    // Descending puts the newest first: 10, 100 and 300 seconds old.
    select_sort(window, "Date", "Descending");
    QCOMPARE(file_names(image_paths(window)), (std::vector<std::string>{"new.jpg", "mid.jpg", "old.jpg"}));
    QCOMPARE(project(window).sort_mode, SortMode::date);

    select_sort(window, "Filename");
    // Only the file is deleted. old.jpg stays in the project, so the next date sort has a photo
    // whose time cannot be read.
    QFile::remove(paths[1]);
    RenderLog renders(window);
    QSignalSpy rebuilds(image_table(window)->model(), &QAbstractItemModel::modelReset);
    const PathList before = image_paths(window);
    combo(window, "sort_combo")->setCurrentIndex(combo(window, "sort_combo")->findText("Date"));
    // One missing time stops the sort as a whole. The list, the table and the mode all stay as
    // they were, with no partly sorted result.
    QVERIFY(image_paths(window) == before);
    QCOMPARE(rebuilds.count(), 0);
    QCOMPARE(renders.count(), 0);
    QCOMPARE(project(window).sort_mode, SortMode::filename);
  }

  void long_date_sorts_read_times_beside_the_event_loop_and_apply_once() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    // Lowered so that the three photos already count as a long list and the sort takes the
    // background path.
    window.set_background_sort_threshold(2);
    const QStringList paths = write_aged_images(root());
    choose_images(window, ui, paths);
    // Descending stays set for the Date sort below, which only moves the mode box. By name the
    // list is now old, new, mid, so the date order new, mid, old is a visible change.
    select_sort(window, "Filename", "Descending");
    const PathList by_name = image_paths(window);
    QSignalSpy rebuilds(image_table(window)->model(), &QAbstractItemModel::modelReset);
    RenderLog renders(window);

    // The order arrives through the event loop, once: one rebuild, one render.
    combo(window, "sort_combo")->setCurrentIndex(combo(window, "sort_combo")->findText("Date"));
    // The list must still be in its old order right after the choice, since the event loop has not
    // run yet.
    QVERIFY(image_paths(window) == by_name);
    QTRY_COMPARE(file_names(image_paths(window)), (std::vector<std::string>{"new.jpg", "mid.jpg", "old.jpg"}));
    // Gives a second, unwanted delivery of the order time to arrive before the rebuilds are
    // counted.
    QTest::qWait(20);
    QCOMPARE(rebuilds.count(), 1);
    QTRY_COMPARE(renders.count(), 1);
    QCOMPARE(project(window).sort_mode, SortMode::date);
    QCOMPARE(table_names(window), file_names(image_paths(window)));

    // An image removed while the times are read wins: the late order is dropped.
    select_sort(window, "Filename");
    combo(window, "sort_combo")->setCurrentIndex(combo(window, "sort_combo")->findText("Date"));
    // By name ascending the list is mid, new, old, so index 2 is old.jpg. The order being worked
    // out still includes it, and applying that would bring the photo back.
    window.remove_image_by_path(image_paths(window)[2]);
    const PathList after_removing = image_paths(window);
    // The late order needs time to arrive, or the check would pass before there was anything to
    // drop.
    QTest::qWait(100);
    QVERIFY(image_paths(window) == after_removing);
    QCOMPARE(project(window).sort_mode, SortMode::filename);

    // A time that cannot be read abandons the sort, as on the GUI thread.
    choose_images(window, ui, {paths[1]});
    select_sort(window, "Filename");
    // old.jpg was removed above and has just been added again, so the deleted file belongs to a
    // photo in the project.
    QFile::remove(paths[1]);
    const PathList before = image_paths(window);
    // Adding and sorting above may have rebuilt the table, so counting starts again from zero.
    rebuilds.clear();
    combo(window, "sort_combo")->setCurrentIndex(combo(window, "sort_combo")->findText("Date"));
    QTest::qWait(100);
    QVERIFY(image_paths(window) == before);
    QCOMPARE(rebuilds.count(), 0);
    QCOMPARE(project(window).sort_mode, SortMode::filename);
  }

  void filename_sort_keeps_equal_names_in_place_when_descending() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    // Two folders are needed to have two files with the same name.
    QVERIFY(root().mkpath("one") && root().mkpath("two"));
    const QString first = write_image(QDir(root().filePath("one")), "same.jpg");
    const QString second = write_image(QDir(root().filePath("two")), "same.jpg");
    const QString other = write_image(root(), "a.jpg");
    choose_images(window, ui, {first, second, other});
    select_sort(window, "Manual");
    // second comes before first here, the reverse of the order they were chosen in, so the result
    // shows which order the sort keeps for equal names.
    window.model().reorder({second.toStdString(), other.toStdString(), first.toStdString()});
    ui.message_box_answers.push_back(ScriptedModalUi::press(QMessageBox::Yes));
    select_sort(window, "Filename", "Descending");
    // Equal names keep their place in the list, so second stays ahead of first. Sorting upwards
    // and then reversing would give a, second, first and then first, second, a. Full paths are
    // compared because the two names look alike.
    QCOMPARE(image_paths(window), (PathList{second.toStdString(), first.toStdString(), other.toStdString()}));
    QCOMPARE(table_names(window), (std::vector<std::string>{"same.jpg", "same.jpg", "a.jpg"}));
  }

  void caption_switches_keep_the_thumbnails() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QString path = write_image(root(), "m.jpg");
    choose_images(window, ui, {path});
    // The page with the new photo has to be finished before the log starts, or its render would be
    // counted with the one for the caption switch.
    QVERIFY(wait_for_background(window));
    // An entry no render would make: it survives only if the cache is kept.
    window.preview().thumbnails().put("/elsewhere/stale.jpg", CacheEntry{});
    RenderLog renders(window);
    // Page numbers are on in a new project, so one trigger turns them off. That changes only the
    // text drawn on the page, so one new render is due and the decoded photos can be used again.
    child<QAction>(window, "page_number_action")->trigger();
    QVERIFY(wait_for_background(window));
    QVERIFY(window.preview().thumbnails().contains("/elsewhere/stale.jpg"));
    QVERIFY(window.preview().thumbnails().contains(path.toStdString()));
    QCOMPARE(renders.count(), 1);
    QVERIFY(!project(window).include_page_number);
  }
};

QTEST_MAIN(ImageOperationsTest)
#include "image_operations_test.moc"

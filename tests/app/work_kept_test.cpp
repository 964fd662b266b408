// What the window keeps for the user and what it must not do behind their back: opening a project
// asks before it replaces unsaved work, the wheel scrolls the options without changing them,
// removed photos take their own settings along (and undo brings them back), Delete keeps the list's
// place, exports start in a folder of their own and name the project, dark pages get readable
// captions, and the window fits a 1280 × 720 screen.
#include "app/image_table.h"
#include "app/main_window.h"
#include "app/ui_utils.h"
#include "core/project/project_file.h"
#include "support/scripted_modal_ui.h"
#include "support/test_env.h"
#include "support/window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

#include <functional>

using namespace tabulon;
using namespace tabulon::testing;

namespace {

using RowButton = MyImageTableWidget::RowButton;

// Gives a photo every setting a photo can have of its own.
void dress(MainWindow& window, const std::string& path) {
  // The two window calls come first because they edit the project in place. The copy taken after
  // them already holds the rotation and the fit override, so handing it back whole to the model
  // adds the crop without losing either.
  window.rotate_image_cw(path);
  window.toggle_image_fit_override(path);
  Project next = project(window);
  next.page.crops.set(path, CropPoint{0.1, 0.9});
  window.model().change(std::move(next), QStringLiteral("Move Crop"));
}

// One surviving entry in any of the three maps is enough for true, so a false result proves that
// the photo has left no trace in them.
bool has_own_settings(const Project& p, const std::string& path) {
  return p.image_rotations.contains(path) || p.image_fit_overrides.contains(path) || p.page.crops.contains(path);
}

// A wheel notch over `control` as the mouse sends it; true when the control took it.
bool wheel_over(QWidget* control, int delta = -120) {
  const QPointF at = QPointF(control->rect().center());
  // Qt counts a wheel turn in eighths of a degree, so 120 is the usual 15-degree notch and the
  // negative sign turns it towards the user. The pixel delta stays empty, as with a plain mouse
  // wheel.
  QWheelEvent wheel(at, control->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  // sendEvent delivers at once and does not take ownership, so the event can live on the stack and
  // its accepted flag can be read straight afterwards.
  QApplication::sendEvent(control, &wheel);
  return wheel.isAccepted();
}

void select_rows(MyImageTableWidget* table, std::initializer_list<int> rows) {
  table->clearSelection();
  // Select adds to what is selected, which is why the old selection is cleared first. The Rows
  // flag widens the single index in column 0 to its whole row.
  for (int row : rows)
    table->selectionModel()->select(table->list_model()->index(row, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // The first listed row becomes the current one, so `rows` must not be empty. NoUpdate moves the
  // current index without disturbing the selection just built.
  table->selectionModel()->setCurrentIndex(table->list_model()->index(*rows.begin(), 0), QItemSelectionModel::NoUpdate);
}

std::vector<int> selected_rows(MyImageTableWidget* table) {
  std::vector<int> rows;
  for (const QModelIndex& index : table->selectionModel()->selectedRows()) rows.push_back(index.row());
  // The selection model promises no order for its rows, so they are sorted to let a test compare
  // them with a plain list.
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Blocks until the program ends, for at most 60 seconds, and returns its standard output alone. A
// program that cannot start gives an empty string, so a check that some text is present then
// fails.
QString run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(60000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

class WorkKeptTest : public QObject {
  Q_OBJECT

 private:
  // Qt Test runs the slots on one object, so this folder and the files in it last from one test to
  // the next and go when the object is destroyed.
  QTemporaryDir dir_;
  QDir root() const { return QDir(dir_.path()); }

  // A window shown at the size of a small laptop screen, with the page setup open (its tallest).
  static void show_small(MainWindow& window) {
    // Has to return void, because QVERIFY leaves the function with a plain return when it fails.
    // The tests about scrolling, focus and fit start here.
    window.resize(1280, 720);
    window.show();
    // A widget reports focus only while its window is the active one, so the tests that wait for
    // hasFocus() depend on this activation.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    child<QToolButton>(window, "page_setup_toggle")->click();
    // Lets the layout changes caused by opening the page setup run before a caller reads sizes or
    // scroll ranges.
    QCoreApplication::processEvents();
  }

 private Q_SLOTS:
  void init() {
    prepare_test_environment();
    // Removed before a test as well as after it, since a run that was cut short never reaches
    // cleanup().
    QFile::remove(TEMP_PROJECT_PATH);
  }
  void cleanup() { QFile::remove(TEMP_PROJECT_PATH); }

  void loading_a_project_asks_before_it_replaces_unsaved_work() {
    // Declared before the window, here and in the other tests, because the window keeps a pointer
    // to it and locals are destroyed in reverse order.
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QStringList photos = write_images(root(), numbered_names(3));
    choose_images(window, ui, photos);
    // Gives the project a setting besides its photo list, which the saved file is later checked
    // for.
    window.rotate_image_cw(photos[0].toStdString());
    const Project work = project(window);
    const QString other = root().filePath("other.tabulon");
    // The other project has no images, so an empty photo list later shows that it really was
    // opened.
    write_project_file(other, SettingsRecord{{"image_paths", SettingsRecord::array()}});

    // Cancel keeps the work as it is, unsaved.
    ui.open_file_name_answers.push_back(other);
    // Answers are queued before the call that needs them, because load_project() runs its dialogs
    // before it returns. Escape stands for Cancel here.
    ui.message_box_answers.push_back(ScriptedModalUi::press_escape());
    window.load_project();
    QCOMPARE(ui.boxes.size(), std::size_t{1});
    QCOMPARE(ui.boxes.back().title, QStringLiteral("Unsaved Changes"));
    QVERIFY(project(window) == work);
    QVERIFY(window.model().modified());
    QVERIFY(!window.model().file());

    // Save As keeps it on disk first, then the project opens.
    const QString kept = root().filePath("kept.tabulon");
    ui.open_file_name_answers.push_back(other);
    ui.message_box_answers.push_back(ScriptedModalUi::press_text("Save As"));
    ui.save_file_name_answers.push_back(kept);
    window.load_project();
    QVERIFY(wait_for_background(window));
    QVERIFY(image_paths(window).empty());
    // Saving to the kept file on the way must not leave the window attached to it: the current
    // file is the one just opened.
    QCOMPARE(*window.model().file(), other);
    SettingsRecord saved = read_project_file(kept);
    QCOMPARE(saved["image_paths"].size(), std::size_t{3});
    QCOMPARE(saved["image_rotations"].size(), std::size_t{1});

    // Unchanged work is replaced without a question.
    ui.open_file_name_answers.push_back(kept);
    window.load_project();
    // The two boxes are those of the loads before, so this third load added none.
    QCOMPARE(ui.boxes.size(), std::size_t{2});
    QCOMPARE(image_paths(window).size(), std::size_t{3});
  }

  // Sends one notch to each combo box and spin box of the panel without focus, then one to the
  // sort list with focus.
  void the_wheel_changes_only_a_control_that_has_the_focus() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    show_small(window);
    auto* panel = child<QWidget>(window, "control_panel");
    QList<QWidget*> controls;
    for (QComboBox* box : panel->findChildren<QComboBox*>()) controls << box;
    for (QAbstractSpinBox* spin : panel->findChildren<QAbstractSpinBox*>()) controls << spin;
    // Guards the loop below: if the search found no controls, its checks would pass without
    // testing anything.
    QVERIFY(controls.size() > 10);
    for (QWidget* control : controls) {
      // The wheel never hands a control the focus, and passes it by while it has none.
      QVERIFY2(control->focusPolicy() != Qt::WheelFocus, qPrintable(control->objectName()));
      QVERIFY2(!wheel_over(control), qPrintable(control->objectName()));
    }
    QCOMPARE(project(window).sort_mode, SortMode::filename);
    QCOMPARE(project(window).paper, Paper::a4);
    // An empty undo history catches a change to any option that records a step, beyond the two
    // values compared above.
    QVERIFY(!window.model().undo_stack().canUndo());

    // Clicked into, a control takes the wheel as ever.
    QComboBox* sort = combo(window, "sort_combo");
    sort->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return sort->hasFocus(); }));
    QVERIFY(wheel_over(sort));
    // One notch towards the user moves the list one entry on, from filename to date.
    QCOMPARE(project(window).sort_mode, SortMode::date);
  }

  void removed_photos_take_their_own_settings_along_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("one, by its button") << "button";
    QTest::newRow("several, by Delete") << "delete";
    QTest::newRow("all") << "all";
    QTest::newRow("replaced") << "replace";
  }

  // Runs once for each row of the data function, with `how` choosing the way the photos are
  // removed. The checks after that branch are shared.
  void removed_photos_take_their_own_settings_along() {
    QFETCH(QString, how);
    ScriptedModalUi ui;
    MainWindow window(&ui);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QStringList photos = write_images(root(), numbered_names(4));
    choose_images(window, ui, photos);
    const std::string first = photos[0].toStdString();
    const std::string second = photos[1].toStdString();
    dress(window, first);
    dress(window, second);
    // A copy taken after both photos were dressed, so comparing with it after the undo covers the
    // settings as well as the list of photos.
    const Project before = project(window);

    MyImageTableWidget* table = image_table(window);
    if (how == "button") {
      click_row_button(table, 0, RowButton::remove);
    } else if (how == "delete") {
      select_rows(table, {0, 1});
      table->setFocus();
      QTest::keyClick(table, Qt::Key_Delete);
    } else if (how == "all") {
      // Removing everything asks first, so the Yes has to be waiting before the click.
      ui.message_box_answers.push_back(ScriptedModalUi::press(QMessageBox::Yes));
      child<QPushButton>(window, "remove_all_button")->click();
    } else {
      // The new choice leaves out both dressed photos, so their settings should go with them.
      choose_images(window, ui, {photos[2], photos[3]}, true);
    }
    QVERIFY(wait_for_background(window));
    const Project& after = project(window);
    QVERIFY(!has_own_settings(after, first));
    if (how != "button") QVERIFY(!has_own_settings(after, second));
    // Two dressed photos hold three settings each, six in all. The button removes the first photo
    // and leaves the second one's three; the other ways remove both and leave 0.
    QVERIFY(after.image_rotations.size() + after.image_fit_overrides.size() + after.page.crops.size() ==
            (how == "button" ? 3u : 0u));

    // Undo brings the photos back with every setting; redo takes them out again.
    child<QAction>(window, "undo_action")->trigger();
    // A single undo has to restore everything, so the removal and the loss of the settings must be
    // one step in the history.
    QVERIFY(project(window) == before);
    child<QAction>(window, "redo_action")->trigger();
    QVERIFY(!has_own_settings(project(window), first));

    // Added again later, a photo starts afresh.
    choose_images(window, ui, {photos[0]});
    // The redo took the photo out again, so this adds it anew. Settings left behind under its path
    // would show up here.
    QVERIFY(!has_own_settings(project(window), first));
  }

  void delete_keeps_the_lists_place_and_the_options_where_they_were() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    show_small(window);
    choose_images(window, ui, write_images(root(), numbered_names(6)));
    QScrollBar* options = child<QScrollArea>(window, "options_scroll")->verticalScrollBar();
    // Without room to scroll, the position check further down could not fail. Halfway is used so
    // that a jump to either end would be noticed.
    QVERIFY(options->maximum() > 0);
    options->setValue(options->maximum() / 2);
    const int scrolled = options->value();

    MyImageTableWidget* table = image_table(window);
    select_rows(table, {2, 3});
    table->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return table->hasFocus(); }));
    QTest::keyClick(table, Qt::Key_Delete);
    QVERIFY(wait_for_background(window));
    QCoreApplication::processEvents();
    QCOMPARE(image_paths(window).size(), std::size_t{4});
    // The photo that moved up into the gap is selected, so Delete can go on.
    QCOMPARE(selected_rows(table), std::vector<int>{2});
    QCOMPARE(table->currentIndex().row(), 2);
    QVERIFY(table->hasFocus());
    QCOMPARE(options->value(), scrolled);
    // The count is the project's, not a selection's.
    QCOMPARE(status_text(window), QStringLiteral("4 images in the project."));

    // Deleting the last rows selects the new last one.
    select_rows(table, {3});
    QTest::keyClick(table, Qt::Key_Delete);
    // Of the four rows left, row 3 was the last. Nothing moves up into its place, so the selection
    // falls back to row 2.
    QCOMPARE(selected_rows(table), std::vector<int>{2});
    select_rows(table, {0, 1});
    QTest::keyClick(table, Qt::Key_Delete);
    // Three rows less two leaves one, which also checks the singular wording.
    QCOMPARE(status_text(window), QStringLiteral("1 image in the project."));
  }

  void exports_start_in_their_own_folder() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    // The photos get a folder of their own, apart from the one exported to, so the start folders
    // checked below can be told apart.
    QDir photos_dir(root().filePath("photos"));
    QVERIFY(photos_dir.mkpath("."));
    choose_images(window, ui, write_images(photos_dir, {"a.jpg"}));

    // Never among the photos: Pictures when there is one, else home.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString first_choice = QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
    QDir exports(root().filePath("exports"));
    QVERIFY(exports.mkpath("."));
    ui.save_file_name_answers.push_back(exports.filePath("sheet.jpg"));
    window.export_files();
    QVERIFY(wait_for_background(window));
    QCOMPARE(ui.file_dialogs.back().kind, QStringLiteral("save"));
    // The first export has no earlier one to follow, so its dialog must open in the fallback
    // folder even though photos have just been added from elsewhere.
    QCOMPARE(ui.file_dialogs.back().dir, first_choice);
    QVERIFY(QFileInfo::exists(exports.filePath("sheet.jpg")));

    // The next export starts where the last one went; adding photos still starts among photos.
    ui.open_file_names_answers.push_back({write_image(photos_dir, "b.jpg")});
    window.open_file_dialog(false);
    QVERIFY(wait_for_background(window));
    // Adding photos after an export must not pick up the export folder, and the check at the end
    // shows the reverse: the two places are remembered separately.
    QCOMPARE(ui.file_dialogs.back().dir, photos_dir.absolutePath());
    // An empty name cancels the dialog. Only the folder it opened in matters here.
    ui.save_file_name_answers.push_back(QString());
    window.export_files();
    QCOMPARE(ui.file_dialogs.back().dir, exports.absolutePath());
  }

  void a_pdf_export_can_carry_searchable_text_and_is_titled_after_the_project() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    window.show();
    // The file names double as the words searched for in the PDFs, since they are what the text
    // export is expected to carry.
    choose_images(window, ui, write_images(root(), {"harbour.jpg", "tram.jpg"}));
    QCheckBox* text = child<QCheckBox>(window, "pdf_text_check");
    // isHidden() reports the check box's own state, whereas isVisible() would also depend on its
    // parents being shown.
    QVERIFY(text->isHidden());  // only a PDF has text
    QComboBox* formats = combo(window, "export_type_combo");
    formats->setCurrentIndex(formats->findText("PDF"));
    QVERIFY(!text->isHidden());
    QVERIFY(!text->isChecked());
    ui.save_file_name_answers.push_back(root().filePath("Summer trip.tabulon"));
    // Saved before exporting because the title comes from the project's file name, without its
    // suffix.
    window.save_project_as();

    // The picture-only PDF, as ever, now with a title.
    ui.save_file_name_answers.push_back(root().filePath("pictures.pdf"));
    window.export_files();
    QVERIFY(wait_for_background(window));
    // The dash makes pdftotext write to standard output, which is what run() returns.
    QVERIFY(!run("pdftotext", {root().filePath("pictures.pdf"), "-"}).contains("harbour"));
    // The newline in the pattern pins the end of the title, so "Summer trip.tabulon" would not
    // match.
    QVERIFY(run("pdfinfo", {root().filePath("pictures.pdf")}).contains(QRegularExpression("Title: +Summer trip\n")));

    text->click();
    ui.save_file_name_answers.push_back(root().filePath("text.pdf"));
    window.export_files();
    QVERIFY(wait_for_background(window));
    const QString words = run("pdftotext", {root().filePath("text.pdf"), "-"});
    QVERIFY2(words.contains("harbour.jpg") && words.contains("tram.jpg"), qPrintable(words));
    QVERIFY(run("pdfinfo", {root().filePath("text.pdf")}).contains(QRegularExpression("Title: +Summer trip\n")));
    // A choice of the user's, not the project's: the next window offers it again.
    QVERIFY(!window.model().modified());
    ScriptedModalUi other_ui;
    MainWindow other(&other_ui);
    // The first window is still open here, so the choice must already be stored when it is made
    // and not when the window closes.
    QVERIFY(child<QCheckBox>(other, "pdf_text_check")->isChecked());
  }

  void the_title_names_the_project_and_marks_unsaved_work() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    // Qt keeps the [*] placeholder in windowTitle() and shows an asterisk there while the window
    // is modified. The text therefore stays the same either way, and the mark is checked through
    // isWindowModified().
    QCOMPARE(window.windowTitle(), QString::fromUtf8("Untitled[*] \u2014 Tabulon"));
    QVERIFY(!window.isWindowModified());
    choose_images(window, ui, write_images(root(), {"a.jpg"}));
    QVERIFY(window.isWindowModified());
    ui.save_file_name_answers.push_back(root().filePath("holiday.tabulon"));
    window.save_project_as();
    QCOMPARE(window.windowTitle(), QString::fromUtf8("holiday[*] \u2014 Tabulon"));
    QVERIFY(!window.isWindowModified());
    window.rotate_image_cw(image_paths(window).front());
    QVERIFY(window.isWindowModified());
    // The mark follows the content and not the number of edits: two steps after saving, the
    // project equals the saved one again.
    window.rotate_image_ccw(image_paths(window).front());  // back as saved
    QVERIFY(!window.isWindowModified());
  }

  void captions_can_be_white_or_any_colour() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    QComboBox* colours = combo(window, "caption_colour_combo");
    colours->setCurrentIndex(colours->findText("White"));
    // The extra parentheses keep the commas of the array type and its values from being read as
    // separate macro arguments.
    QCOMPARE(project(window).caption.colour, (std::array<std::uint8_t, 3>{0xff, 0xff, 0xff}));

    // The last entry asks for any colour; cancelled, the list shows the colour in use again.
    ui.dialog_answers.push_back([](QDialog&) { return int(QDialog::Rejected); });
    colours->setCurrentIndex(colours->count() - 1);
    QCOMPARE(ui.dialog_titles.back(), QStringLiteral("Caption Colour"));
    // Going back to White matters for the next pick too: setting a combo box to the index it
    // already has emits no change, so the dialog would not open again.
    QCOMPARE(colours->currentText(), QStringLiteral("White"));
    ui.dialog_answers.push_back([](QDialog& dialog) {
      // The cast relies on the dialog being Qt's own colour dialog. The colour is set before
      // accept(), as a user would pick it before pressing OK.
      static_cast<QColorDialog&>(dialog).setCurrentColor(QColor(0x12, 0x34, 0x56));
      dialog.accept();
      return int(QDialog::Accepted);
    });
    colours->setCurrentIndex(colours->count() - 1);
    QCOMPARE(project(window).caption.colour, (std::array<std::uint8_t, 3>{0x12, 0x34, 0x56}));
    QCOMPARE(colours->currentText(), QStringLiteral("#123456"));
    // The picked colour shows under its hex name, yet the entry that asks for a colour must remain
    // the last one, since it is found by position.
    QCOMPARE(colours->itemText(colours->count() - 1), QStringLiteral("Custom..."));
  }

  // The same dark colour appears with both answers, so the caption colour can differ only through
  // the button pressed. The light row expects no question.
  void a_dark_page_offers_white_captions_in_the_same_step_data() {
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QString>("answer");  // empty: no question
    QTest::addColumn<bool>("white");
    QTest::newRow("dark, made white") << QColor(20, 30, 40) << "Make White" << true;
    QTest::newRow("dark, kept") << QColor(20, 30, 40) << "Keep Colour" << false;
    QTest::newRow("light") << QColor(250, 240, 200) << "" << false;
  }

  void a_dark_page_offers_white_captions_in_the_same_step() {
    QFETCH(QColor, background);
    QFETCH(QString, answer);
    QFETCH(bool, white);
    ScriptedModalUi ui;
    MainWindow window(&ui);
    ui.dialog_answers.push_back([background](QDialog& dialog) {
      static_cast<QColorDialog&>(dialog).setCurrentColor(background);
      dialog.accept();
      return int(QDialog::Accepted);
    });
    // An answer is queued only where a question is expected; the count of boxes below then
    // confirms whether one was asked.
    if (!answer.isEmpty()) ui.message_box_answers.push_back(ScriptedModalUi::press_text(answer));
    child<QPushButton>(window, "background_button")->click();
    QCOMPARE(ui.boxes.size(), std::size_t(answer.isEmpty() ? 0 : 1));
    // QColor returns int components, and braces do not allow narrowing, hence the casts.
    const Colour chosen{static_cast<std::uint8_t>(background.red()), static_cast<std::uint8_t>(background.green()),
                        static_cast<std::uint8_t>(background.blue())};
    QVERIFY(project(window).page.background == chosen);
    QCOMPARE(project(window).caption.colour == (std::array<std::uint8_t, 3>{0xff, 0xff, 0xff}), white);
    QCOMPARE(combo(window, "caption_colour_combo")->currentText(), white ? QStringLiteral("White") : QStringLiteral("Black"));
    // One step: undo takes the page and its captions back together.
    child<QAction>(window, "undo_action")->trigger();
    QVERIFY(project(window).page.background == kWhite);
    // In the "Make White" row this shows that one undo reverts both changes. In the other rows the
    // captions were black all along and must stay so.
    QCOMPARE(project(window).caption.colour, (std::array<std::uint8_t, 3>{0, 0, 0}));
  }

  void the_window_fits_a_1280_by_720_screen_with_export_and_eight_rows_in_view() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    show_small(window);
    choose_images(window, ui, write_images(root(), numbered_names(20)));
    QCoreApplication::processEvents();
    // A top-level window grows past the requested 720 when its layout needs more, so the height
    // after layout shows whether the content fits.
    QVERIFY2(window.height() <= 720, qPrintable(QString::number(window.height())));
    QVERIFY(window.minimumSizeHint().height() <= 720);
    // Export in full view, whatever the options' scroll position.
    QPushButton* export_button = child<QPushButton>(window, "export_button");
    // The visible region leaves out whatever is clipped or covered from outside, so it matches the
    // full rectangle only when no edge of the button is cut off.
    QCOMPARE(export_button->visibleRegion().boundingRect(), export_button->rect());
    child<QScrollArea>(window, "options_scroll")->verticalScrollBar()->setValue(0);
    QCOMPARE(export_button->visibleRegion().boundingRect(), export_button->rect());
    MyImageTableWidget* table = image_table(window);
    // The viewport excludes the header, so this is the space for rows alone: rows 30 pixels high
    // would need at least 240. The twenty photos make sure that row 0 exists to be measured.
    QVERIFY2(table->viewport()->height() >= 8 * table->rowHeight(0),
             qPrintable(QStringLiteral("%1 < 8 × %2").arg(table->viewport()->height()).arg(table->rowHeight(0))));
  }
};

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(WorkKeptTest)
#include "work_kept_test.moc"

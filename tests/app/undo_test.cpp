// Undo and Redo: every kind of change to the project is one step, taken back and brought again
// whole, with the page it shows.
#include "app/main_window.h"
#include "support/scripted_modal_ui.h"
#include "support/test_env.h"
#include "support/window_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace tabulon;
using namespace tabulon::testing;

namespace {

// The page on show, as pixels; null while none is.
QImage shown_page(MainWindow& window) {
  // A page with no entry in the rendered map comes back as a default value, which turns into a
  // null image. Two null images compare equal, so callers wait for the background renders before
  // they compare pages.
  return window.preview().rendered_pages().value(window.preview().page()).toImage();
}

// Finds the entry by its stored id, not its position. The id must differ from the current one:
// setting the index already shown emits no change signal, so no step would be recorded.
void select_data(QComboBox* box, int id) { box->setCurrentIndex(box->findData(id)); }

}  // namespace

class UndoTest : public QObject {
  Q_OBJECT

 private:
  // One folder serves every test in the class, so each test gives its files their own names.
  QTemporaryDir dir_;
  QDir root() const { return QDir(dir_.path()); }

 private Q_SLOTS:
  // QtTest runs this before each test function, not before each entry of the table below, so the
  // entries share one settings store.
  void init() { prepare_test_environment(); }

  // Runs each change in a new window and compares project and page pixels at three points: before
  // the change, after undo and after redo.
  void every_change_is_one_step_undone_and_redone_whole() {
    struct Change {
      // Must match the action text exactly: "Sort" is expected as "Undo Sort" and later "Redo
      // Sort".
      const char* step;  // as the Edit menu names it
      std::function<void(MainWindow&, ScriptedModalUi&, const QStringList&)> apply;
    };
    const std::vector<Change> changes = {
        {"Add Images",
         [this](MainWindow& w, ScriptedModalUi& ui, const QStringList&) {
           choose_images(w, ui, {write_image(root(), "added.jpg", Qt::darkRed)});
         }},
        {"Replace Images",
         [](MainWindow& w, ScriptedModalUi& ui, const QStringList& paths) { choose_images(w, ui, {paths[2]}, true); }},
        {"Remove Image",
         [](MainWindow& w, ScriptedModalUi&, const QStringList& paths) { w.remove_image_by_path(paths[0].toStdString()); }},
        {"Remove All Images",
         [](MainWindow& w, ScriptedModalUi& ui, const QStringList&) {
           // Queued before the call, because a message box that finds no answer waiting throws.
           ui.message_box_answers.push_back(ScriptedModalUi::press(QMessageBox::Yes));
           w.confirm_remove_all_images();
         }},
        {"Reorder Images",
         [](MainWindow& w, ScriptedModalUi&, const QStringList& paths) {
           // Turns a, b, c into c, a, b, an order that neither sort direction gives.
           w.model().reorder({paths[2].toStdString(), paths[0].toStdString(), paths[1].toStdString()});
         }},
        {"Sort",
         [](MainWindow& w, ScriptedModalUi&, const QStringList&) {
           combo(w, "sort_order_combo")->setCurrentIndex(1);  // file names descending
         }},
        {"Rotate", [](MainWindow& w, ScriptedModalUi&, const QStringList& paths) { w.rotate_image_cw(paths[1].toStdString()); }},
        {"Change Image Fit",
         [](MainWindow& w, ScriptedModalUi&, const QStringList& paths) {
           // Sets the fit of this one photo; the "Image Fit" entry below changes the mode of the
           // whole project.
           w.toggle_image_fit_override(paths[0].toStdString());
         }},
        {"Image Fit",
         [](MainWindow& w, ScriptedModalUi&, const QStringList&) {
           select_data(combo(w, "image_fit_combo"), static_cast<int>(FitMode::fill_end));
         }},
        {"Paper Size",
         [](MainWindow& w, ScriptedModalUi&, const QStringList&) {
           select_data(combo(w, "paper_size_combo"), static_cast<int>(Paper::letter_landscape));
         }},
        {"Image Layout",
         [](MainWindow& w, ScriptedModalUi&, const QStringList&) {
           select_data(combo(w, "image_layout_combo"), static_cast<int>(Layout::r2c2));
         }},
        {"Captions", [](MainWindow& w, ScriptedModalUi&, const QStringList&) { child<QAction>(w, "filename_action")->trigger(); }},
        {"Font",
         [](MainWindow& w, ScriptedModalUi&, const QStringList&) {
           w.model().set_font(*w.font_map().find("MPLUSRounded1c-Medium"), 40);
         }},
        {"Export Format",
         [](MainWindow& w, ScriptedModalUi&, const QStringList&) {
           select_data(combo(w, "export_type_combo"), static_cast<int>(ExportFormat::Tiff));
         }},
    };

    const QStringList paths = write_images(root(), {"a.jpg", "b.png", "c.jpg"});
    for (const Change& change : changes) {
      const QString name = QString::fromLatin1(change.step);
      // Declared before the window, which keeps a pointer to it, so it is destroyed after the
      // window.
      ScriptedModalUi ui;
      MainWindow window(&ui);
      choose_images(window, ui, paths);
      // Puts an earlier step on the stack. An undo that went back too far would lose this rotation
      // and no longer match `before`.
      window.rotate_image_ccw(paths[2].toStdString());
      QVERIFY(wait_for_background(window));
      QAction* undo = child<QAction>(window, "undo_action");
      QAction* redo = child<QAction>(window, "redo_action");
      // A copy, since project() returns a reference to the live state, which would always equal
      // itself.
      const Project before = project(window);
      const QImage page_before = shown_page(window);

      change.apply(window, ui, paths);
      QVERIFY(wait_for_background(window));
      const Project after = project(window);
      const QImage page_after = shown_page(window);
      // Without a real difference here, the comparison after undo would pass even if undo did
      // nothing.
      QVERIFY2(!(after == before), qPrintable(name));
      QCOMPARE(undo->text(), "Undo " + name);
      QVERIFY(undo->isEnabled());

      undo->trigger();
      QVERIFY(wait_for_background(window));
      QVERIFY2(project(window) == before, qPrintable(name));
      QVERIFY2(shown_page(window) == page_before, qPrintable(name));
      QCOMPARE(redo->text(), "Redo " + name);
      // The controls show the project again, whatever they showed.
      QCOMPARE(combo(window, "paper_size_combo")->currentData().toInt(), static_cast<int>(before.paper));
      QCOMPARE(combo(window, "image_layout_combo")->currentData().toInt(), static_cast<int>(before.layout));
      QCOMPARE(child<QAction>(window, "filename_action")->isChecked(), before.include_filename);
      // Three rows in every case: "Add Images" had made it four, "Remove All Images" none.
      QCOMPARE(image_table(window)->rowCount(), static_cast<int>(before.image_paths.size()));

      redo->trigger();
      QVERIFY(wait_for_background(window));
      QVERIFY2(project(window) == after, qPrintable(name));
      QVERIFY2(shown_page(window) == page_after, qPrintable(name));
      QCOMPARE(undo->text(), "Undo " + name);
    }
  }

  // The modified state follows the position in the history: two steps away from the save and two
  // undos back is unmodified, and one redo is modified again.
  void undoing_back_to_the_saved_state_is_no_unsaved_change() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    choose_images(window, ui, write_images(root(), {"s1.jpg", "s2.jpg"}));
    ui.save_file_name_answers.push_back(root().filePath("saved"));
    window.save_project_as();
    QVERIFY(!window.model().modified());

    window.rotate_image_cw(image_paths(window).front());
    child<QAction>(window, "page_number_action")->trigger();
    QVERIFY(window.model().modified());
    child<QAction>(window, "undo_action")->trigger();
    child<QAction>(window, "undo_action")->trigger();
    QVERIFY(!window.model().modified());
    // No answer is queued, so a question would throw here; true means the caller may go on.
    QVERIFY(window._maybe_save_project());  // nothing to ask
    QVERIFY(ui.boxes.empty());
    child<QAction>(window, "redo_action")->trigger();
    QVERIFY(window.model().modified());
  }

  void opening_or_closing_a_project_starts_a_fresh_history() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    choose_images(window, ui, write_images(root(), {"h1.jpg"}));
    ui.save_file_name_answers.push_back(root().filePath("history"));
    window.save_project_as();
    window.rotate_image_cw(image_paths(window).front());
    // Shows that there is a history to clear before the project is opened again.
    QVERIFY(child<QAction>(window, "undo_action")->isEnabled());

    // The name was given as "history" when saving; the file on disk carries the suffix.
    ui.open_file_name_answers.push_back(root().filePath("history.tabulon"));
    // The rotation is unsaved, so loading asks first. File dialogs and message boxes take answers
    // from separate queues, so the order of these two lines does not matter.
    ui.message_box_answers.push_back(ScriptedModalUi::press_text("Don't Save"));
    window.load_project();
    QVERIFY(!child<QAction>(window, "undo_action")->isEnabled());
    // With nothing to undo, the action drops the step name as well.
    QCOMPARE(child<QAction>(window, "undo_action")->text(), QStringLiteral("Undo"));

    // Makes a new step and a new unsaved change, so closing has both a history to clear and a
    // question to ask.
    window.rotate_image_cw(image_paths(window).front());
    ui.message_box_answers.push_back(ScriptedModalUi::press_text(QStringLiteral("Don't Save")));
    window.close_project();
    QVERIFY(!child<QAction>(window, "undo_action")->isEnabled());
    QVERIFY(!child<QAction>(window, "redo_action")->isEnabled());
  }
};

QTEST_MAIN(UndoTest)
#include "undo_test.moc"

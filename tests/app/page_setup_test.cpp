// The page setup section: every control is one named undo step, presets are kept in the user's
// settings for one-click use, and a drag on a filled photo in the preview moves its crop.
#include "app/crop_drag_filter.h"
#include "app/main_window.h"
#include "core/project/page_setup.h"
#include "core/render/geometry.h"
#include "core/render/grid_generator.h"
#include "support/scripted_modal_ui.h"
#include "support/test_env.h"
#include "support/window_access.h"
#include "support/window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <functional>

using namespace tabulon;
using namespace tabulon::testing;

// These tests drive a real MainWindow through its page setup widgets and check the project that
// results, not the pixels drawn. Each test builds its own window over a ScriptedModalUi, and an
// answer for a modal dialog is queued before the click that opens the dialog. State passes between
// windows only through the user's settings, which is how a saved preset reaches a second window.
// Where photos are loaded, wait_for_background has to finish before the preview is inspected.
class PageSetupTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QDir root() const { return QDir(dir_.path()); }

 private Q_SLOTS:
  // Qt Test calls this before every test function. The preset tests compare the whole list of
  // names, so they hold only when no preset is left from elsewhere.
  void init() { prepare_test_environment(); }

  // Every row gets a fresh window, so the undo action can only name the step that row made, and
  // one undo must lead back to the project as it was.
  void every_control_is_one_step_undone_whole() {
    struct Change {
      // The undo action must read "Undo " followed by this text; it also labels a failing row.
      const char* step;
      std::function<void(MainWindow&, ScriptedModalUi&)> apply;
      // Judges the page setup after the change and before the undo.
      std::function<bool(const PageSetup&)> took;
    };
    // Each row must move its control off the starting value. The grid row sets only the columns,
    // to 7; the 6 rows come from the initial 6 × 4 layout, hence {6, 7}.
    const std::vector<Change> changes = {
        {"Grid", [](MainWindow& w, ScriptedModalUi&) { child<QSpinBox>(w, "grid_columns_spin")->setValue(7); },
         [](const PageSetup& p) { return p.grid == GridLayout{6, 7}; }},
        {"Cell Shape",
         [](MainWindow& w, ScriptedModalUi&) {
           auto* box = combo(w, "cell_shape_combo");
           box->setCurrentIndex(box->findData(static_cast<int>(CellShape::area)));
         },
         [](const PageSetup& p) { return p.cell_shape == CellShape::area; }},
        {"Margins", [](MainWindow& w, ScriptedModalUi&) { child<QDoubleSpinBox>(w, "margins_spin")->setValue(5); },
         [](const PageSetup& p) { return p.margins == MarginsMm{5, 5, 5, 5}; }},
        {"Gutter", [](MainWindow& w, ScriptedModalUi&) { child<QDoubleSpinBox>(w, "gutter_spin")->setValue(3); },
         [](const PageSetup& p) { return p.gutter_mm == 3.0; }},
        {"Header",
         [](MainWindow& w, ScriptedModalUi&) {
           // setText does not emit editingFinished, which Qt sends on Enter or loss of focus, so
           // the signal is sent by hand.
           auto* edit = child<QLineEdit>(w, "header_edit");
           edit->setText(QStringLiteral("{project} {date}"));
           Q_EMIT edit->editingFinished();
         },
         [](const PageSetup& p) { return p.header == "{project} {date}"; }},
        {"Footer",
         [](MainWindow& w, ScriptedModalUi&) {
           auto* edit = child<QLineEdit>(w, "footer_edit");
           edit->setText(QStringLiteral("{page}/{pages}"));
           Q_EMIT edit->editingFinished();
         },
         [](const PageSetup& p) { return p.footer == "{page}/{pages}"; }},
        {"Frame", [](MainWindow& w, ScriptedModalUi&) { child<QDoubleSpinBox>(w, "frame_spin")->setValue(0.5); },
         [](const PageSetup& p) { return p.frame_mm == 0.5; }},
        {"Background",
         [](MainWindow& w, ScriptedModalUi& ui) {
           ui.dialog_answers.push_back([](QDialog& dialog) {
             static_cast<QColorDialog&>(dialog).setCurrentColor(QColor(240, 230, 200));
             // QColorDialog settles its selectedColor only on acceptance, so returning the
             // Accepted code without this call would leave that colour invalid.
             dialog.accept();
             return int(QDialog::Accepted);
           });
           child<QPushButton>(w, "background_button")->click();
         },
         [](const PageSetup& p) { return p.background == Colour{240, 230, 200}; }},
        {"Custom Paper Size", [](MainWindow& w, ScriptedModalUi&) { child<QCheckBox>(w, "custom_size_check")->click(); },
         [](const PageSetup& p) { return p.custom_paper == PaperSizeMm{210, 297}; }},
    };
    const QStringList paths = write_images(root(), {"a.jpg", "b.png"});
    for (const Change& change : changes) {
      const QString name = QString::fromLatin1(change.step);
      ScriptedModalUi ui;
      MainWindow window(&ui);
      choose_images(window, ui, paths);
      child<QToolButton>(window, "page_setup_toggle")->click();
      // Taken after the photos are chosen, so the comparison below covers the control's change
      // alone.
      const Project before = project(window);
      change.apply(window, ui);
      QVERIFY(wait_for_background(window));
      QVERIFY2(change.took(project(window).page), qPrintable(name));
      QCOMPARE(child<QAction>(window, "undo_action")->text(), "Undo " + name);
      // Triggered once only: a control that recorded two steps would still differ from the earlier
      // project here.
      child<QAction>(window, "undo_action")->trigger();
      QVERIFY(wait_for_background(window));
      QVERIFY2(project(window) == before, qPrintable(name));
      // The controls show the project again.
      QCOMPARE(child<QSpinBox>(window, "grid_columns_spin")->value(), 4);
      QCOMPARE(child<QLineEdit>(window, "header_edit")->text(), QString());
    }
  }

  // A grid is stored in the page setup only while it matches no preset: 5 × 7 is stored and gives
  // 35 images a page, while 2 × 2 and 6 × 4 end up as a layout with no grid.
  void a_grid_that_is_a_preset_selects_it_and_the_preset_list_clears_a_grid() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    child<QSpinBox>(window, "grid_rows_spin")->setValue(5);
    child<QSpinBox>(window, "grid_columns_spin")->setValue(7);
    QCOMPARE(project(window).page.grid, (GridLayout{5, 7}));
    QCOMPARE(images_per_page(project(window)), 35);
    QComboBox* layouts = combo(window, "image_layout_combo");
    layouts->setCurrentIndex(layouts->findData(static_cast<int>(Layout::r2c2)));
    QVERIFY(!project(window).page.grid);
    QCOMPARE(child<QSpinBox>(window, "grid_rows_spin")->value(), 2);
    // Back to 6 × 4 through the spin boxes: the preset again, no grid stored.
    child<QSpinBox>(window, "grid_rows_spin")->setValue(6);
    // The grid passes through 6 × 2 on the way from 2 × 2, so the checks wait until both spin
    // boxes are set.
    child<QSpinBox>(window, "grid_columns_spin")->setValue(4);
    QVERIFY(!project(window).page.grid);
    QCOMPARE(project(window).layout, Layout::r6c4);
  }

  void a_saved_preset_is_offered_and_applied_in_one_step() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    child<QSpinBox>(window, "grid_columns_spin")->setValue(7);
    child<QDoubleSpinBox>(window, "gutter_spin")->setValue(3);
    ui.dialog_answers.push_back([](QDialog& dialog) {
      static_cast<QInputDialog&>(dialog).setTextValue(QStringLiteral("Contact sheet"));
      return int(QDialog::Accepted);
    });
    child<QPushButton>(window, "save_preset_button")->click();
    QCOMPARE(page_preset_names(), std::vector<std::string>{"Contact sheet"});

    ScriptedModalUi other_ui;
    MainWindow other(&other_ui);
    QComboBox* presets = combo(other, "preset_combo");
    // One entry that is not a preset, at index 0, plus the saved one.
    QCOMPARE(presets->count(), 2);
    QCOMPARE(presets->itemText(1), QStringLiteral("Contact sheet"));
    presets->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user.
    Q_EMIT presets->activated(1);
    QCOMPARE(project(other).page.grid, (GridLayout{6, 7}));
    QCOMPARE(project(other).page.gutter_mm, 3.0);
    QCOMPARE(child<QAction>(other, "undo_action")->text(), QStringLiteral("Undo Page Setup Preset"));
    // The list falls back to its first entry once the preset is applied, though the grid and
    // gutter stay.
    QCOMPARE(presets->currentIndex(), 0);
  }

  // A store of presets nested a hundred thousand deep once crashed every start: the window starts
  // with no presets, and saving one mends the store.
  void a_window_starts_over_a_damaged_preset_store() {
    {
      // The inner block destroys this object, and so writes out its pending value, before the
      // window is built.
      QSettings settings(QStringLiteral("Tabulon"), QStringLiteral("Tabulon"));
      // The brackets balance, so only the depth of the nesting is out of the ordinary, not the
      // syntax.
      settings.setValue(QStringLiteral("page_presets"),
                        QString::fromStdString("{\"deep\": " + std::string(100000, '[') + std::string(100000, ']') + "}"));
    }
    ScriptedModalUi ui;
    MainWindow window(&ui);
    QComboBox* presets = combo(window, "preset_combo");
    QCOMPARE(presets->count(), 1);
    QVERIFY(!presets->isEnabled());
    ui.dialog_answers.push_back([](QDialog& dialog) {
      static_cast<QInputDialog&>(dialog).setTextValue(QStringLiteral("Fresh"));
      return int(QDialog::Accepted);
    });
    child<QPushButton>(window, "save_preset_button")->click();
    // The same window's list must take up the new preset without a restart.
    QCOMPARE(presets->count(), 2);
    QCOMPARE(page_preset_names(), std::vector<std::string>{"Fresh"});
  }

  void a_drag_on_a_filled_photo_moves_its_crop_and_a_click_does_not() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    // The first view fits the page to the panel, so the window's size decides how far across the
    // photo a drag of 30 pixels reaches.
    window.resize(1280, 720);
    // A wide photo filled into a square cell: it can move across, not down.
    const QString wide = write_image(root(), "wide.png", Qt::darkGreen, 300, 100);
    choose_images(window, ui, {wide});
    combo(window, "image_fit_combo")->setCurrentIndex(combo(window, "image_fit_combo")->findData(int(FitMode::fill_center)));
    QVERIFY(wait_for_background(window));
    QLabel* label = preview_label(window);
    QVERIFY(!label->pixmap().isNull());
    auto* filter = label->findChild<CropDragFilter*>();
    QVERIFY(filter != nullptr);
    // The first cell's middle, from the page geometry of the label's pixmap.
    const PageGeometry g = grid_page_geometry(project(window).image_paths, render_options(project(window)));
    // Label pixels per page pixel: a page 2480 wide shown 620 wide gives 0.25, so page x 400 lies
    // at 100 in the pixmap.
    const double per_page = static_cast<double>(label->pixmap().width()) / g.page_width;
    // The pixmap is centred in the label, so half the spare room lies before it: a label 800 wide
    // around a pixmap of 620 gives 90.
    const QPoint offset((label->width() - label->pixmap().width()) / 2, (label->height() - label->pixmap().height()) / 2);
    const QPoint middle = offset + QPoint(int((g.cell_x(0) + g.img_cell_width / 2) * per_page),
                                          int((g.cell_y(0) + g.img_cell_height / 2) * per_page));
    // Asked before any mouse event, so a badly computed point fails here and not later as a drag
    // without effect.
    const auto target = filter->target_at(middle);
    QVERIFY(target.has_value());
    // Filled to the cell's height, the 300 × 100 photo is three cells wide: two cell widths are
    // hidden across, nothing down.
    QVERIFY(target->free_x > 0);
    QCOMPARE(target->free_y, 0.0);

    QTest::mouseClick(label, Qt::LeftButton, {}, middle);
    QVERIFY(project(window).page.crops.empty());

    QTest::mousePress(label, Qt::LeftButton, {}, middle);
    // Both moves are measured from the press point, so the drag covers 30 pixels in all, not 35.
    QTest::mouseMove(label, middle + QPoint(5, 0));
    QTest::mouseMove(label, middle + QPoint(30, 0));
    QTest::mouseRelease(label, Qt::LeftButton, {}, middle + QPoint(30, 0));
    const CropPoint* point = project(window).page.crops.find(wide.toStdString());
    QVERIFY(point != nullptr);
    QVERIFY(point->x < 0.5);  // dragged right: more of the left side shows
    // 0.5 is the centre, which the crop keeps in the direction with no room to move.
    QCOMPARE(point->y, 0.5);
    QCOMPARE(child<QAction>(window, "undo_action")->text(), QStringLiteral("Undo Move Crop"));

    // Alt + Left moves it further towards the start; the fill mode's own choice clears it.
    const double dragged = point->x;
    QTest::keyClick(label, Qt::Key_Left, Qt::AltModifier);
    // The crop is looked up afresh, since the key press changed the project that the earlier
    // pointer came from.
    QVERIFY(project(window).page.crops.find(wide.toStdString())->x < dragged);
    window.toggle_image_fit_override(wide.toStdString());
    QVERIFY(project(window).page.crops.empty());
  }
};

// Supplies main with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(PageSetupTest)
#include "page_setup_test.moc"

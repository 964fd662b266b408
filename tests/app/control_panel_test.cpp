// The control panel: its combos and their keys, the page page_layout, the layout list switching with
// the paper's orientation (with its nested renders), and the eliding status line.
#include "app/main_window.h"
#include "app/ui_utils.h"
#include "core/app_paths.h"
#include "support/scripted_modal_ui.h"
#include "support/test_env.h"
#include "support/window_fixture.h"

#include <QComboBox>
#include <QPushButton>
#include <QSplitter>
#include <QTranslator>
#include <QtTest>

using namespace tabulon;
using namespace tabulon::testing;

namespace {

// Works the control panel's combos, buttons and splitter in a real window and checks the lists on
// show, the project's paper and layout, and the number of pages rendered. Papers are chosen by the
// id stored with each item and layouts by their visible text. Combos and project change at once,
// so they can be compared straight away, whereas render counts need wait_for_background first. A
// RenderLog counts from its creation or its last clear, so it is set up after earlier renders have
// settled.
QStringList items(const QComboBox* combo) {
  QStringList texts;
  for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
  return texts;
}

// Chooses the paper as the user does: the item whose id is that paper.
void select_paper(MainWindow& window, const char* key) {
  // Goes from the stored key to the paper's id and then to the item holding that id, so it works
  // in whatever language the list is shown. A failed QVERIFY leaves this helper but not the
  // calling test, which runs on with the old paper.
  const std::optional<Paper> paper = paper_from_stored(key);
  QVERIFY(paper.has_value());
  const int index = combo(window, "paper_size_combo")->findData(static_cast<int>(*paper));
  QVERIFY(index >= 0);
  combo(window, "paper_size_combo")->setCurrentIndex(index);
}

// Matches the whole visible text, so the key must belong to the list of the current orientation:
// "4×6" is not found while a portrait paper is chosen.
void select_layout(MainWindow& window, const char* key) {
  const int index = combo(window, "image_layout_combo")->findText(QString::fromUtf8(key));
  QVERIFY(index >= 0);
  combo(window, "image_layout_combo")->setCurrentIndex(index);
}

}  // namespace

class ControlPanelTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

 private Q_SLOTS:
  void init() { prepare_test_environment(); }

  // Pins the order of the lists as well as their content, since the first entry is what a new
  // project starts with: A4 and 6×4.
  void starts_with_the_first_entries_and_controls_waiting_for_images() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    // Today's eight papers first, in their order; the larger choice follows them.
    QCOMPARE(items(combo(window, "paper_size_combo")).size(), 20);
    QCOMPARE(items(combo(window, "paper_size_combo")).mid(0, 8),
             QStringList({"A4 (210×297 mm)", "Letter (216×279 mm)", "A4 Landscape (297×210 mm)",
                          "Letter Landscape (279×216 mm)", "4R (4×6 in)", "5R (5×7 in)", "4R Landscape (6×4 in)",
                          "5R Landscape (7×5 in)"}));
    QCOMPARE(items(combo(window, "image_layout_combo")), QStringList({"6×4", "4×3", "2×2", "3×3"}));
    QCOMPARE(items(combo(window, "image_fit_combo")),
             QStringList({"Fit", "Fill (center)", "Fill (left/top)", "Fill (right/bottom)"}));
    QCOMPARE(items(combo(window, "export_type_combo")), QStringList({"JPG", "PNG", "PDF", "TIFF"}));
    QCOMPARE(items(combo(window, "sort_combo")), QStringList({"Filename", "Date", "Date Taken", "Manual"}));
    QCOMPARE(items(combo(window, "sort_order_combo")), QStringList({"Ascending", "Descending"}));
    QCOMPARE(project(window).sort_mode, SortMode::filename);
    QVERIFY(!term(project(window).paper).landscape);
    // Width and height in millimetres, then rows and columns: "6×4" means 6 rows of 4.
    QVERIFY(page_spec(project(window)) == (PageSpec{210, 297, 6, 4, 300}));
    QCOMPARE(status_text(window), QStringLiteral("No images selected."));
    QVERIFY(!combo(window, "export_type_combo")->isEnabled());
    QCOMPARE(combo(window, "export_type_combo")->toolTip(), QStringLiteral("Add images to enable."));
    QCOMPARE(child<QPushButton>(window, "export_button")->toolTip(), QStringLiteral("Add images to enable exporting."));
    QVERIFY(child<QPushButton>(window, "add_button")->isEnabled());
    QVERIFY(child<QPushButton>(window, "add_button")->toolTip().isEmpty());

    // The first image enables the four controls and empties their tooltips.
    ui.open_file_names_answers.push_back({write_image(QDir(dir_.path()), "one.jpg")});
    // The file dialog takes the answer queued above. Adding ends in the background, so the
    // controls are checked after the wait.
    child<QPushButton>(window, "add_button")->click();
    QVERIFY(wait_for_background(window));
    // The casts give the list a single element type; without them the loop could not deduce one
    // from both QPushButton and QComboBox pointers.
    for (QWidget* control :
         {static_cast<QWidget*>(child<QPushButton>(window, "export_button")), static_cast<QWidget*>(combo(window, "export_type_combo")),
          static_cast<QWidget*>(child<QPushButton>(window, "replace_button")), static_cast<QWidget*>(child<QPushButton>(window, "remove_all_button"))}) {
      QVERIFY(control->isEnabled());
      QVERIFY(control->toolTip().isEmpty());
    }
  }

  // Rows and columns trade places on a flip, so 6×4 becomes 4×6, while the square layouts stay as
  // they are.
  void orientation_flip_switches_the_layout_list_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("landscape_layout");
    QTest::addColumn<int>("renders");
    // The nested updates of a switch each supersede the one before: one page reaches the screen.
    QTest::newRow("6×4") << "6×4"
                         << "4×6" << 1;
    QTest::newRow("4×3") << "4×3"
                         << "3×4" << 1;
    QTest::newRow("3×3") << "3×3"
                         << "3×3" << 1;
    QTest::newRow("2×2") << "2×2"
                         << "2×2" << 1;
  }

  // Flips the paper to landscape and back, with the layout chosen beforehand; the return trip must
  // give the very layout it started from.
  void orientation_flip_switches_the_layout_list() {
    QFETCH(QString, layout);
    QFETCH(QString, landscape_layout);
    QFETCH(int, renders);
    ScriptedModalUi ui;
    MainWindow window(&ui);
    choose_images(window, ui, {write_image(QDir(dir_.path()), "one.jpg")});
    // The temporary byte array lives until the call returns, which is as long as the helper needs
    // the pointer.
    select_layout(window, layout.toUtf8().constData());
    QVERIFY(wait_for_background(window));
    // An empty marker entry: if the flip cleared the thumbnail cache, this key would be gone
    // afterwards.
    window.preview().thumbnails().put("kept?", CacheEntry{});

    // Created after the layout's own render has ended, so it counts what the paper change causes
    // and nothing earlier.
    RenderLog log(window);
    select_paper(window, KEY_SIZE_A4_LANDSCAPE);
    QVERIFY(wait_for_background(window));
    // Each layout keeps its place in the list: 6×4 and 4×6 are both first, 4×3 and 3×4 both
    // second.
    QCOMPARE(items(combo(window, "image_layout_combo")), QStringList({"4×6", "3×4", "2×2", "3×3"}));
    QCOMPARE(combo(window, "image_layout_combo")->currentText(), landscape_layout);
    QCOMPARE(std::string(term(project(window).layout).stored), landscape_layout.toStdString());
    QVERIFY(term(project(window).paper).landscape);
    QCOMPARE(log.count(), renders);
    // The decoded photos stay: the new cells are resampled from them.
    QVERIFY(window.preview().thumbnails().contains("kept?"));
    // The page handed to rendering must agree with the combo: for the first row that is 297 by 210
    // mm with 4 rows and 6 columns.
    const PageSpec page_layout = page_spec(project(window));
    QCOMPARE(page_layout.page_width_mm, 297.0);
    QCOMPARE(page_layout.page_height_mm, 210.0);
    QCOMPARE(QStringLiteral("%1×%2").arg(page_layout.rows).arg(page_layout.columns), landscape_layout);

    select_paper(window, KEY_SIZE_A4);
    QCOMPARE(items(combo(window, "image_layout_combo")), QStringList({"6×4", "4×3", "2×2", "3×3"}));
    QCOMPARE(combo(window, "image_layout_combo")->currentText(), layout);
    QVERIFY(!term(project(window).paper).landscape);
  }

  void same_orientation_keeps_the_layout_list_and_renders_once() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    choose_images(window, ui, {write_image(QDir(dir_.path()), "one.jpg")});
    select_layout(window, KEY_LAYOUT_4x3);
    QVERIFY(wait_for_background(window));
    RenderLog log(window);
    select_paper(window, KEY_SIZE_LETTER);
    QVERIFY(wait_for_background(window));
    QCOMPARE(log.count(), 1);
    QCOMPARE(combo(window, "image_layout_combo")->currentText(), QStringLiteral("4×3"));

    select_paper(window, KEY_SIZE_A4_LANDSCAPE);
    // Cleared without waiting for the A4 landscape page. The next paper follows at once and
    // supersedes that render, so a single page is counted for the two changes.
    log.clear();
    select_paper(window, KEY_SIZE_4R_LANDSCAPE);
    QVERIFY(wait_for_background(window));
    QCOMPARE(log.count(), 1);
    QCOMPARE(combo(window, "image_layout_combo")->currentText(), QStringLiteral("3×4"));
    // 6×4 inches is 6 × 25.4 = 152.4 mm by 4 × 25.4 = 101.6 mm. The 4×3 chosen in portrait has
    // become 3 rows of 4.
    QVERIFY(page_spec(project(window)) == (PageSpec{152.4, 101.6, 3, 4, 300}));
  }

  // The paper and the layout list change in one step of the project: no half-way layout ever
  // reaches the preview, so the page on show stays.
  void an_orientation_flip_keeps_the_page_on_show() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    // 27 photos at 9 a page make 3 pages, and the test stands on the last. Passing through a
    // 24-cell layout such as 4×6 would leave 2 pages, and page 3 would be lost.
    choose_images(window, ui, write_images(QDir(dir_.path()), numbered_names(27)));
    select_layout(window, KEY_LAYOUT_3x3);
    window.change_page(+1);
    window.change_page(+1);
    QCOMPARE(window.preview().page(), 3);
    select_paper(window, KEY_SIZE_LETTER_LANDSCAPE);
    QCOMPARE(combo(window, "image_layout_combo")->currentText(), QStringLiteral("3×3"));
    QCOMPARE(child<QLabel>(window, "page_display")->text(), QStringLiteral("3/3"));
  }

  void japanese_combo_texts_still_give_english_keys() {
    // Installed before the window is built, so the combos are filled with translated texts. The
    // inner block destroys the window before the translator is removed.
    QTranslator translator;
    QVERIFY(translator.load(QString::fromStdString(translation_path("japanese.qm"))));
    QCoreApplication::installTranslator(&translator);
    {
      ScriptedModalUi ui;
      MainWindow window(&ui);
      QCOMPARE(combo(window, "paper_size_combo")->itemText(2), _constants_tr(std::string(KEY_SIZE_A4_LANDSCAPE)));
      // Shows that a translation was really found; the line above would hold even if the lookup
      // returned the English key.
      QVERIFY(combo(window, "paper_size_combo")->itemText(2) != QString::fromUtf8(KEY_SIZE_A4_LANDSCAPE));
      select_paper(window, KEY_SIZE_A4_LANDSCAPE);
      QCOMPARE(std::string(term(project(window).paper).stored), std::string(KEY_SIZE_A4_LANDSCAPE));
      QVERIFY(page_spec(project(window)) == (PageSpec{297, 210, 4, 6, 300}));
    }
    QCoreApplication::removeTranslator(&translator);
  }

  void long_status_is_elided_but_kept_whole() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    window.resize(1800, 1000);
    window.show();
    // The label has its real width only once the window is shown and laid out, and the eliding is
    // measured against that width.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* splitter = window.findChild<QSplitter*>(QStringLiteral("main_splitter"));
    splitter->setSizes({300, 1500});
    // Lets the pending layout run, so the label has its narrow width before the text is set.
    QCoreApplication::processEvents();

    const QString long_text = QStringLiteral("Exported 12 pages to ") + QString(200, QLatin1Char('x')) + ".pdf";
    auto* status = child<ElidedLabel>(window, "status_label");
    status->setText(long_text);
    QCOMPARE(status_text(window), long_text);
    // The qualified call reads what the base label displays, which is the shortened text; the
    // status as a whole is read through status_text.
    const QString shown_narrow = status->QLabel::text();
    QVERIFY(shown_narrow.endsWith(QChar(0x2026)));
    QVERIFY(shown_narrow.length() < long_text.length());
    QVERIFY(status->fontMetrics().horizontalAdvance(shown_narrow) <= status->contentsRect().width());

    // The text is not set again: widening the label must by itself bring back more of it.
    splitter->setSizes({900, 900});
    QCoreApplication::processEvents();
    const QString shown_wide = status->QLabel::text();
    QVERIFY(shown_wide.length() > shown_narrow.length());
    QCOMPARE(status_text(window), long_text);
  }
};

QTEST_MAIN(ControlPanelTest)
#include "control_panel_test.moc"

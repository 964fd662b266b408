// Project files and project commands on the real window: the record, saving and loading, the
// temporary project of a language switch, and the unsaved-changes guard with all its answers.
#include "app/image_table.h"
#include "app/main_window.h"
#include "app/ui_utils.h"
#include "core/app_paths.h"
#include "core/batch/render_job.h"
#include "core/project/project_file.h"
#include "core/render/grid_generator.h"
#include "support/scripted_modal_ui.h"
#include "support/test_env.h"
#include "support/window_fixture.h"
#include "../support/hostile_files.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

using namespace tabulon;
using namespace tabulon::testing;

namespace {

using json = SettingsRecord;

// Chooses the item that carries the id of this stored text, as a click on it would.
void select_paper(MainWindow& window, const std::string& key) {
  // Found by id rather than by the shown text, so the lookup does not depend on how the item is
  // worded. An id that is not in the list gives index -1, which clears the selection.
  combo(window, "paper_size_combo")->setCurrentIndex(
      combo(window, "paper_size_combo")->findData(static_cast<int>(paper_from_stored(key).value())));
}

void select_layout(MainWindow& window, const std::string& key) {
  // The layouts on offer depend on the paper, so a test that wants a landscape layout has to
  // choose landscape paper first, as populate() does.
  combo(window, "image_layout_combo")->setCurrentIndex(
      combo(window, "image_layout_combo")->findData(static_cast<int>(layout_from_stored(key).value())));
}

// The model takes path and size together, so each of these two helpers passes on the current value
// of the other one.
void set_font_size(MainWindow& window, int size) { window.model().set_font(project(window).font_path, size); }
void set_font_path(MainWindow& window, const std::string& path) {
  window.model().set_font(path, project(window).font_size);
}

// A file that cannot be opened reads as empty, so two missing files would compare equal. Check
// that the file exists where that matters.
QByteArray file_bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held; a failed open goes unreported.
void write_bytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

PathList string_list_of(const json& array) {
  PathList list;
  for (const json& element : array) list.push_back(element.get<std::string>());
  return list;
}

// The model compares with the last saved state, so this turns false again when a change is undone
// by hand.
bool work_changed(MainWindow& window) { return window.model().modified(); }

}  // namespace

// Every test builds its own window on a ScriptedModalUi and queues the answers before the command
// that opens the dialog, since the command returns only once the dialog is answered. The boxes and
// file dialogs recorded by the ui are then checked. Qt Test runs all slots on one object, so they
// share dir_ and the files that earlier tests left in it.
class ProjectTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QDir root() const { return QDir(dir_.path()); }
  QString project_path(const QString& name) const { return root().filePath(name); }

  // Loads `path` through the Load Project command, letting go of unsaved work. The question about
  // it has tests of its own; what the tests here count are the boxes the loading itself shows.
  static void load(MainWindow& window, ScriptedModalUi& ui, const QString& path) {
    ui.open_file_name_answers.push_back(path);
    // Read before the load, which changes the modified state.
    const bool asks = window.model().modified();
    // Goes to the front because the caller may already have queued an answer for a later box, such
    // as the one about missing images.
    if (asks) ui.message_box_answers.push_front(ScriptedModalUi::press_text("Don't Save"));  // asked first
    const std::size_t shown = ui.boxes.size();
    window.load_project();
    // Only the first box added by this load is taken out, and only if it is the question about
    // unsaved work. With "Unsaved Changes" and then "Missing Images" shown, the caller finds just
    // "Missing Images".
    if (asks && ui.boxes.size() > shown && ui.boxes[shown].title == QLatin1String("Unsaved Changes"))
      ui.boxes.erase(ui.boxes.begin() + static_cast<std::ptrdiff_t>(shown));
  }

  // A window with three images, one rotated, one with its own fit mode, and some page options.
  QStringList populate(MainWindow& window, ScriptedModalUi& ui) {
    // The tests that compare records rely on these exact values: b.jpg turned by 90, c.png set to
    // "Fill (center)" while the project stays on "Fit", and font size 30. Nothing is saved here,
    // so the window is left with unsaved work.
    const QStringList paths = write_images(root(), {"a.jpg", "b.jpg", "c.png"});
    choose_images(window, ui, paths);
    window.rotate_image_cw(paths[1].toStdString());
    window.toggle_image_fit_override(paths[2].toStdString());
    // The paper comes before the layout because 3x4 is chosen from the layouts that go with
    // landscape paper.
    select_paper(window, KEY_SIZE_A4_LANDSCAPE);
    select_layout(window, KEY_LAYOUT_3x4);
    combo(window, "export_type_combo")->setCurrentIndex(combo(window, "export_type_combo")->findText("PDF"));
    child<QAction>(window, "filename_action")->trigger();  // unticks "Filename"
    set_font_size(window, 30);
    return paths;
  }

 private Q_SLOTS:
  // A new MainWindow picks up whatever project lies at TEMP_PROJECT_PATH, so one left by an
  // earlier run or test would show up in the next window. It is removed before and after each
  // test.
  void init() {
    prepare_test_environment();
    QFile::remove(TEMP_PROJECT_PATH);
  }
  void cleanup() { QFile::remove(TEMP_PROJECT_PATH); }

  // ---- The record and the file -------------------------------------------------------------------

  void record_holds_the_state_in_file_order() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QStringList paths = populate(window, ui);
    const std::string b = paths[1].toStdString();
    const std::string c = paths[2].toStdString();
    // The keys stand in the order of the file. The comparison below is made on the JSON text, so a
    // key in the wrong place fails just as a wrong value does.
    const json expected = {{"image_paths", to_paths(paths)},
                           {"include_filename", false},
                           {"include_datetime", true},
                           {"include_page_number", true},
                           {"font_path", "Poppins-Regular.ttf"},
                           {"font_size", 30},
                           {"image_rotations", {{b, 90}}},
                           {"paper_size", KEY_SIZE_A4_LANDSCAPE},
                           {"image_layout", KEY_LAYOUT_3x4},
                           {"export_type", "PDF"},
                           {"image_fit_mode", "Fit"},
                           {"image_fit_overrides", {{c, "Fill (center)"}}}};
    QCOMPARE(QString::fromStdString(settings_to_json_text(window.model().record())),
             QString::fromStdString(settings_to_json_text(expected)));

    // A fresh window writes no rotations and no overrides.
    MainWindow empty(&ui);
    const json fresh = empty.model().record();
    QVERIFY(!fresh.contains("image_rotations") && !fresh.contains("image_fit_overrides"));
    // The twelve keys listed above without the two that are left out when empty.
    QCOMPARE(fresh.size(), std::size_t{10});
  }

  void save_and_load_round_trip() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    populate(window, ui);
    // A font other than the default, so that the loading window has to find it again from what the
    // file says.
    set_font_path(window, *window.font_map().find("MPLUSRounded1c-Medium"));
    // The name is given without an extension; the save adds it, so "album" becomes album.tabulon.
    ui.save_file_name_answers.push_back(project_path("album"));
    window.save_project();  // no file yet: Save As
    QCOMPARE(ui.file_dialogs.back().kind, QStringLiteral("save"));
    QCOMPARE(ui.file_dialogs.back().title, QStringLiteral("Save Project As"));
    QCOMPARE(ui.file_dialogs.back().filter, QStringLiteral("Tabulon Files (*.tabulon)"));
    const QString saved = project_path("album.tabulon");
    QCOMPARE(window.model().file(), std::optional<QString>(saved));
    QCOMPARE(status_text(window), "Project saved to " + saved + ".");
    QVERIFY(!work_changed(window));
    const QByteArray first_bytes = file_bytes(saved);

    // With a project file, Save writes at once, the same bytes for the same state.
    const std::size_t dialogs = ui.file_dialogs.size();
    window.save_project();
    QCOMPARE(ui.file_dialogs.size(), dialogs);
    QCOMPARE(file_bytes(saved), first_bytes);

    // The second window gets its own ui, so its boxes and answers do not mix with those of the
    // window that saved.
    ScriptedModalUi other_ui;
    MainWindow other(&other_ui);
    // Attached before the load, so that the renders the load starts are counted.
    RenderLog renders(other);
    load(other, other_ui, saved);
    QVERIFY(other_ui.boxes.empty());
    QCOMPARE(status_text(other), "Project loaded from " + saved + ".");
    QCOMPARE(other.model().file(), std::optional<QString>(saved));
    QVERIFY(records_equal(other.model().record(), window.model().record()));
    QCOMPARE(project(other).font_path, project(window).font_path);
    // The menu tick is checked as well as the record: a load has to bring the controls in line
    // with the project, not just the model.
    QVERIFY(!child<QAction>(other, "filename_action")->isChecked());
    QCOMPARE(page_spec(project(other)), page_spec(project(window)));
    QVERIFY(!work_changed(other));
    // Rendering goes on in the background, so the count is only read once that work is done.
    QVERIFY(wait_for_background(other));
    QVERIFY(renders.count() >= 1);
  }

  void paper_is_applied_before_the_layout_data() {
    QTest::addColumn<QString>("paper");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("expected_layout");
    // The window starts on upright A4, where 4x6 is not available. It can only be applied if the
    // landscape paper from the file goes in first.
    QTest::newRow("landscape paper with a landscape layout")
        << QString(KEY_SIZE_A4_LANDSCAPE) << QString(KEY_LAYOUT_4x6) << QString(KEY_LAYOUT_4x6);
    // 4x6 does not belong to upright paper, so it is ignored and the 4x3 chosen before the load
    // stays.
    QTest::newRow("upright paper ignores a landscape layout")
        << QString(KEY_SIZE_A4) << QString(KEY_LAYOUT_4x6) << QString(KEY_LAYOUT_4x3);
    // An unknown paper is skipped without failing the load: A4 stays, and the 2x2 from the same
    // file is still applied.
    QTest::newRow("unknown paper keeps the paper")
        << "A0 (841×1189 mm)" << QString(KEY_LAYOUT_2x2) << QString(KEY_LAYOUT_2x2);
  }

  void paper_is_applied_before_the_layout() {
    QFETCH(QString, paper);
    QFETCH(QString, layout);
    QFETCH(QString, expected_layout);
    ScriptedModalUi ui;
    MainWindow window(&ui);
    // Set before the load, so a layout that was refused can be told from one that was applied.
    select_layout(window, KEY_LAYOUT_4x3);
    const QString path = project_path("paper.tabulon");
    // Only three keys are written; the load accepts a record in which the others are missing.
    write_project_file(path, json{{"image_paths", json::array()},
                                  {"paper_size", paper.toStdString()},
                                  {"image_layout", layout.toStdString()}});
    load(window, ui, path);
    // The A0 row expects the paper of a new window, which is A4.
    const std::string expected_paper = paper.startsWith("A0") ? KEY_SIZE_A4 : paper.toStdString();
    QCOMPARE(std::string(term(project(window).paper).stored), expected_paper);
    QCOMPARE(QString::fromStdString(std::string(term(project(window).layout).stored)), expected_layout);
  }

  void loaded_values_are_cleaned_and_applied() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QStringList paths = write_images(root(), {"p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg"});
    const PathList p = to_paths(paths);
    // The window holds overrides: a fit control handler that ran would ask before clearing them.
    choose_images(window, ui, {paths[0]});
    window.toggle_image_fit_override(p[0]);

    const QString path = project_path("values.tabulon");
    // The images are listed in reverse, so sorting them by name would be noticed. The rotations,
    // overrides, font path and export type mix usable values with ones the load has to normalise
    // or drop.
    write_project_file(path, json{{"image_paths", {p[3], p[2], p[1], p[0]}},
                                  {"font_path", "/somewhere/else/MPLUSRounded1c-Medium.ttf"},
                                  {"image_rotations", {{p[0], 450}, {p[1], -90}, {p[2], 360}, {p[3], "90"}}},
                                  {"image_fit_mode", "Fill (center)"},
                                  {"image_fit_overrides", {{p[0], "Fill (center)"}, {p[1], "Fit"}, {p[2], "Zoom"}}},
                                  {"export_type", "GIF"}});
    load(window, ui, path);
    QVERIFY(ui.boxes.empty());
    QCOMPARE(image_paths(window), (PathList{p[3], p[2], p[1], p[0]}));  // stored order, no sorting
    // Of the four rotations two remain: 450 is brought down to 90 and -90 up to 270. 360 is no
    // turn at all, and "90" is text rather than a number, so both are dropped.
    QCOMPARE(project(window).image_rotations.size(), std::size_t{2});
    QCOMPARE(*project(window).image_rotations.find(p[0]), 90);
    QCOMPARE(*project(window).image_rotations.find(p[1]), 270);
    QCOMPARE(project(window).image_fit_mode, FitMode::fill_center);
    QCOMPARE(combo(window, "image_fit_combo")->currentIndex(), 1);
    // Only the second image keeps an override. The first one's equals the project's own mode, so
    // it overrides nothing, and "Zoom" is not a known mode.
    QCOMPARE(project(window).image_fit_overrides.size(), std::size_t{1});
    QCOMPARE(*project(window).image_fit_overrides.find(p[1]), FitMode::fit);
    // The stored folder does not exist here, so the font is matched by its file name to the one
    // this installation has.
    QCOMPARE(project(window).font_path, *window.font_map().find("MPLUSRounded1c-Medium"));
    // GIF is not an export type the window knows, so the choice stays at JPG.
    QCOMPARE(combo(window, "export_type_combo")->currentText(), QStringLiteral("JPG"));
    QCOMPARE(image_table(window)->rowCount(), 4);
    QVERIFY(child<QPushButton>(window, "export_button")->isEnabled());
  }

  void missing_images_warn_once_before_anything_is_applied() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QStringList kept = write_images(root(), {"kept.jpg"});
    const std::string gone_a = project_path("gone-a.jpg").toStdString();
    const std::string gone_b = project_path("gone-b.jpg").toStdString();
    const QString path = project_path("missing.tabulon");
    write_project_file(path, json{{"image_paths", {gone_a, kept[0].toStdString(), gone_b}},
                                  {"image_rotations", {{gone_a, 90}}},
                                  {"paper_size", KEY_SIZE_LETTER}});
    // Starts with a made-up entry because an empty list is the expected result: without it, an
    // answer that never ran would look the same as one that saw an empty project.
    PathList paths_at_warning{"untouched"};
    std::string paper_at_warning;
    // Runs while the box is open and takes a snapshot of the window at that moment. The captures
    // are references, which is fine because load() shows the box and returns within this function.
    ui.message_box_answers.push_back([&](QMessageBox& box) {
      paths_at_warning = image_paths(window);
      paper_at_warning = std::string(term(project(window).paper).stored);
      return box.button(QMessageBox::Ok);
    });
    load(window, ui, path);
    // Two files are missing but there is one box for both. The window was unmodified, so no
    // question about unsaved work came before it.
    QCOMPARE(ui.boxes.size(), std::size_t{1});
    QCOMPARE(ui.boxes[0].title, QStringLiteral("Missing Images"));
    QCOMPARE(ui.boxes[0].text, QStringLiteral("Some images were not found."));
    QCOMPARE(ui.boxes[0].icon, QMessageBox::Warning);
    QVERIFY(paths_at_warning.empty());
    // The file asks for Letter, yet the paper is still A4 while the box is open; Letter arrives
    // only after it is closed.
    QCOMPARE(paper_at_warning, std::string(KEY_SIZE_A4));
    QCOMPARE(image_paths(window), to_paths(kept));
    // The rotation belonged to gone-a.jpg and goes with it, so no entry is left for an image that
    // is not in the project.
    QVERIFY(project(window).image_rotations.empty());
    QCOMPARE(std::string(term(project(window).paper).stored), std::string(KEY_SIZE_LETTER));
  }

  void failed_loads_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("remembers_file");
    // A good project with its own font size, used whole or cut short by the rows below.
    const std::string good = encode_project_file(json{{"image_paths", json::array()}, {"font_size", 50}});
    // The right JSON, but not compressed.
    QTest::newRow("not a zlib stream") << QByteArray("{\"font_size\": 50}") << false;
    // A zlib stream ends in a four-byte checksum, so leaving off three bytes cuts it inside that
    // checksum, after all the data.
    QTest::newRow("cut inside the stream") << QByteArray(good.data(), int(good.size()) - 3) << false;
    // The byte E9 opens a three-byte sequence in UTF-8, but a quote follows it. It unpacks without
    // trouble and fails only when the text is read.
    QTest::newRow("not valid UTF-8") << QByteArray::fromStdString(zlib_compress("{\"font_path\": \"\xE9\"}")) << false;
    // Unpacks and parses, but the top level is an array where a record is needed.
    QTest::newRow("no object") << QByteArray::fromStdString(zlib_compress("[1, 2]")) << true;
  }

  void failed_loads() {
    QFETCH(QByteArray, content);
    QFETCH(bool, remembers_file);
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QStringList paths = populate(window, ui);
    // Both are taken before the load. populate() leaves unsaved work, so the load first asks and
    // is told "Don't Save"; even then a load that fails must keep the old project and its modified
    // state.
    const json before = window.model().record();
    const bool was_changed = work_changed(window);
    const QString path = project_path("broken.tabulon");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    load(window, ui, path);
    // The failure says why, and the window is not tied to the file it could not open: Save must
    // not overwrite it with the project still on show.
    QVERIFY(status_text(window).startsWith(QStringLiteral("Failed to load project due to an error: ")));
    // Longer than the fixed words, so a reason really follows them.
    QVERIFY(status_text(window).size() > QStringLiteral("Failed to load project due to an error: ").size());
    QVERIFY(ui.boxes.empty());
    QVERIFY(records_equal(window.model().record(), before));
    QCOMPARE(work_changed(window), was_changed);
    QVERIFY(!window.model().file().has_value());
    Q_UNUSED(remembers_file);
  }

  void trailing_bytes_after_the_stream_are_ignored() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QString path = project_path("trailing.tabulon");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(encode_project_file(json{{"image_paths", json::array()}, {"font_size", 50}})));
    // A zlib stream marks its own end, so the reader can stop there and leave these bytes unread.
    file.write("appended by some other tool");
    file.close();
    load(window, ui, path);
    QCOMPARE(project(window).font_size, 50);
  }

  // tabulon-render builds its options from the saved project through the same rule as the
  // window: the same page options, font, rotations and overrides, and so the same pages.
  void a_saved_project_renders_as_the_window_renders_it() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    populate(window, ui);
    set_font_path(window, *window.font_map().find("MPLUSRounded1c-Medium"));
    // The date is on in a new window, so this turns it off. Together with the file name that
    // populate() turned off, the page differs from the defaults in more than one option.
    child<QAction>(window, "datetime_action")->trigger();
    ui.save_file_name_answers.push_back(project_path("album"));
    window.save_project();

    RenderJob job;
    // Parsing the arguments and building the job can both throw. Caught here, the error becomes a
    // test failure with its message instead of ending the whole test program.
    try {
      job = build_render_job(parse_render_arguments({"-q", project_path("album.tabulon").toStdString(), "-o",
                                                     project_path("out.pdf").toStdString()}),
                             window.font_map());
    } catch (const std::exception& error) {
      QFAIL(error.what());
    }
    // Comparing the options field by field first shows which one differs; the pixel comparison at
    // the end could only say that something does.
    const GridOptions ours = render_options(project(window));
    const GridOptions theirs = job.grid_options();
    QVERIFY(theirs.page == ours.page);
    QCOMPARE(theirs.include_filename, ours.include_filename);
    QCOMPARE(theirs.include_datetime, ours.include_datetime);
    QCOMPARE(theirs.include_page_number, ours.include_page_number);
    QCOMPARE(theirs.font_path, ours.font_path);
    QCOMPARE(theirs.font_size, ours.font_size);
    QCOMPARE(theirs.image_fit_mode, ours.image_fit_mode);
    QVERIFY(theirs.image_rotations == ours.image_rotations);
    QVERIFY(theirs.image_fit_overrides == ours.image_fit_overrides);
    QCOMPARE(job.project.image_paths, image_paths(window));

    // Each side gets its own cache, so the second render cannot reuse images prepared by the
    // first.
    LRUCache window_cache, job_cache;
    const auto window_pages = generate_grid_image(image_paths(window), window_cache, ours);
    const auto job_pages = generate_grid_image(job.project.image_paths, job_cache, theirs);
    // Has to come before the loop, which indexes both lists by the length of one. A failed
    // QCOMPARE returns from the test.
    QCOMPARE(job_pages.size(), window_pages.size());
    for (std::size_t i = 0; i < job_pages.size(); ++i) QVERIFY(job_pages[i].pixels == window_pages[i].pixels);
  }

  // ---- Temporary project ------------------------------------------------------------------------

  void temporary_project_is_applied_deleted_and_counts_as_saved() {
    const QStringList paths = write_images(root(), {"t1.jpg", "t2.jpg"});
    // Written before the window is made, because the constructor is what looks for the temporary
    // project, applies it and deletes it.
    write_project_file(
        TEMP_PROJECT_PATH,
        json{{"image_paths", to_paths(paths)}, {"include_datetime", false}, {"paper_size", KEY_SIZE_5R_LANDSCAPE}});
    ScriptedModalUi ui;
    MainWindow window(&ui);
    QCOMPARE(image_paths(window), to_paths(paths));
    QVERIFY(!project(window).include_datetime && !child<QAction>(window, "datetime_action")->isChecked());
    QCOMPARE(std::string(term(project(window).paper).stored), std::string(KEY_SIZE_5R_LANDSCAPE));
    QCOMPARE(status_text(window), QStringLiteral("Restored your last session."));
    QVERIFY(!QFile::exists(TEMP_PROJECT_PATH));
    QVERIFY(!window.model().file());
    // The restored state counts as saved even though no project file goes with it, so leaving
    // straight away raises no question.
    QVERIFY(window._maybe_save_project());  // asks nothing
    QVERIFY(ui.boxes.empty());

    // After the switch, Save Project has no file to go to.
    ui.save_file_name_answers.push_back(QString());
    window.save_project();
    QCOMPARE(ui.file_dialogs.back().kind, QStringLiteral("save"));
  }

  void unreadable_temporary_project_is_kept_and_ignored() {
    QFile file(TEMP_PROJECT_PATH);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("garbage");
    file.close();
    ScriptedModalUi ui;
    MainWindow window(&ui);
    // An ordinary file that does not decode stays where it is, unlike the FIFO in the next test,
    // which is removed.
    QVERIFY(QFile::exists(TEMP_PROJECT_PATH));
    QCOMPARE(status_text(window), QStringLiteral("No images selected."));
    QVERIFY(ui.boxes.empty());
  }

  // The temporary project's folder is shared with every user: what stands at its path is neither
  // waited on nor followed, and the language switch replaces it rather than writing through it.
  void hostile_temporary_project_is_not_read_through_and_is_replaced_on_write() {
    const std::string temp = TEMP_PROJECT_PATH.toStdString();
    // isSymLink() looks at the link itself, while exists() follows it and is false for a link that
    // leads nowhere. Checking that the path is free therefore takes both.
    const auto is_link = [&] { return QFileInfo(TEMP_PROJECT_PATH).isSymLink(); };
    {
      // Opening a FIFO for reading normally blocks until someone opens it for writing, so a
      // careless read at start-up would hang the window. The guard reports whether a reader got
      // stuck that way.
      FifoGuard fifo(temp);
      QVERIFY(fifo.made());
      ScriptedModalUi ui;
      MainWindow window(&ui);
      QVERIFY(!fifo.reader_blocked());
      QCOMPARE(status_text(window), QStringLiteral("No images selected."));
      QVERIFY(!QFileInfo::exists(TEMP_PROJECT_PATH));  // ours, and no project: removed
    }

    // A link to a good project is not followed at start-up.
    const QString linked = project_path("linked.tabulon");
    write_project_file(linked, json{{"image_paths", to_paths(write_images(root(), {"l.jpg"}))}});
    // QFile::link() fails if something is already at the path, so this step also depends on the
    // FIFO having been removed.
    QVERIFY(QFile::link(linked, TEMP_PROJECT_PATH));
    {
      ScriptedModalUi ui;
      MainWindow window(&ui);
      QVERIFY(image_paths(window).empty());
      // The link itself is gone, not just its use; the check after the block shows that the
      // project it pointed to is still there.
      QVERIFY(!is_link() && !QFileInfo::exists(TEMP_PROJECT_PATH));
    }
    QVERIFY(QFileInfo(linked).isFile());

    // The switch's write replaces a planted link and leaves the file it points to alone.
    const QString victim = project_path("victim.txt");
    write_bytes(victim, "precious");
    ScriptedModalUi ui;
    // Made before the link is planted, since a window that started afterwards would remove it and
    // leave nothing for the write to replace.
    MainWindow window(&ui);
    QVERIFY(QFile::link(victim, TEMP_PROJECT_PATH));
    const QStringList paths = write_images(root(), {"w.jpg"});
    choose_images(window, ui, paths);
    // Calls the write directly with the window's record, without going through a language switch.
    write_temporary_project_file(TEMP_PROJECT_PATH, window.model().record());
    QCOMPARE(file_bytes(victim), QByteArray("precious"));
    QVERIFY(!is_link());
    // Read and write for the owner and nothing for group or others. Qt reports the owner's bits a
    // second time as those of the current user, hence four flags.
    QCOMPARE(QFileInfo(TEMP_PROJECT_PATH).permissions(),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    QCOMPARE(string_list_of(read_project_file(TEMP_PROJECT_PATH)["image_paths"]), to_paths(paths));
    // The final dot makes the filter match only names that go on after the project's own, such as
    // a working file left beside it. The flags bring in hidden and special entries too.
    QCOMPARE(QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System).filter(
                 QStringLiteral("tabulon_temp.tabulon.")),
             QStringList());
  }

  void someone_elses_temporary_project_is_left_alone() {
    if (::geteuid() != 0) QSKIP("giving a file to another user needs root");
    write_project_file(TEMP_PROJECT_PATH,
                       json{{"image_paths", to_paths(write_images(root(), {"o.jpg"}))}, {"font_size", 50}});
    // From here on the file belongs to another user id. The test runs as root and could still read
    // it, so it is the owner, not a failed read, that makes the window ignore it.
    QCOMPARE(::chown(TEMP_PROJECT_PATH.toLocal8Bit().constData(), 65534, 65534), 0);
    ScriptedModalUi ui;
    MainWindow window(&ui);
    QVERIFY(image_paths(window).empty());
    // The file holds 50, so any other size shows that no part of it was applied.
    QVERIFY(project(window).font_size != 50);
    QVERIFY(QFileInfo(TEMP_PROJECT_PATH).isFile());  // not ours to remove
  }

  // A project file that is a FIFO is refused at once, and a project naming folders, devices and
  // FIFOs, or one path many times, loads its real photos once each.
  void non_regular_projects_and_paths_are_refused_or_missing() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    {
      // The guard lives only in this block, because the rest of the test needs the window but not
      // this FIFO.
      FifoGuard fifo(project_path("fifo.tabulon").toStdString());
      load(window, ui, project_path("fifo.tabulon"));
      QVERIFY(!fifo.reader_blocked());
      QCOMPARE(status_text(window),
               QStringLiteral("Failed to load project due to an error: cannot read the project file: not a regular file"));
    }
    const QStringList photos = write_images(root(), {"p1.jpg", "p2.jpg"});
    FifoGuard fifo_photo(project_path("fifo.jpg").toStdString());
    // Added as a photo, the FIFO is refused by the preview like any unreadable file.
    choose_images(window, ui, {QString::fromStdString(fifo_photo.path()), photos[0]});
    QVERIFY(!fifo_photo.reader_blocked());
    // Choosing files takes the FIFO into the project and counts it; only the preview refuses to
    // read it. A load is stricter and treats it as missing.
    QCOMPARE(status_text(window), QStringLiteral("2 images in the project."));
    json listed = json::array();
    // One folder named 20000 times, so the list is long while almost nothing in it can be a photo.
    for (int i = 0; i < 20000; ++i) listed.push_back("/");
    // photos[1] is listed both before and after photos[0], to show which of two equal entries is
    // kept.
    for (const std::string& path : {photos[1].toStdString(), fifo_photo.path(), std::string("/dev/zero"),
                                    root().path().toStdString(), photos[0].toStdString(), photos[1].toStdString()})
      listed.push_back(path);
    const QString path = project_path("many.tabulon");
    write_project_file(path, json{{"image_paths", listed}});
    // One answer is enough, because all the refused paths share a single box. Choosing images left
    // unsaved work, so load() puts its own answer in front of this one.
    ui.message_box_answers.push_back(ScriptedModalUi::press(QMessageBox::Ok));
    load(window, ui, path);
    QVERIFY(!fifo_photo.reader_blocked());
    QCOMPARE(ui.boxes.back().title, QStringLiteral("Missing Images"));
    // Of all the entries only the two photos remain, once each and in the order of their first
    // mention, so p2.jpg comes before p1.jpg.
    QCOMPARE(image_paths(window), (PathList{photos[1].toStdString(), photos[0].toStdString()}));
    QCOMPARE(image_table(window)->rowCount(), 2);
  }

  // ---- What counts as changed ---------------------------------------------------------------------

  void what_counts_as_a_change() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const QStringList paths = write_images(root(), {"w1.jpg", "w2.jpg"});
    choose_images(window, ui, paths);
    const std::string first = paths[0].toStdString();
    const std::string second = paths[1].toStdString();
    window.rotate_image_cw(first);
    window.rotate_image_cw(first);
    window.rotate_image_cw(second);
    // The saved state to compare with: the first image at 180 degrees, the second at 90, with the
    // first one's entry in front.
    window.model().mark_saved();

    window.rotate_image_cw(second);
    window.rotate_image_ccw(second);
    QVERIFY(!work_changed(window));

    // Turning one image a whole way round puts its entry behind the other's: still unchanged.
    window.rotate_image_cw(first);
    window.rotate_image_cw(first);
    QVERIFY(work_changed(window));
    window.rotate_image_ccw(first);
    window.rotate_image_ccw(first);
    // Two turns on took the first image from 180 through 270 to 0, which removed its entry; two
    // turns back added it again at the end. The angles are as saved but the order is not, so the
    // comparison must not depend on order.
    QCOMPARE(project(window).image_rotations.begin()->first, second);
    QVERIFY(!work_changed(window));

    // Zoom and current page belong to the view and are not part of the project, so they leave
    // nothing to save.
    window.zoom_in();
    window.on_next_page();
    QVERIFY(!work_changed(window));

    combo(window, "export_type_combo")->setCurrentIndex(combo(window, "export_type_combo")->findText("TIFF"));
    QVERIFY(work_changed(window));
    // Going back to the saved value makes the project unchanged again, which a flag set at the
    // first change could not do.
    combo(window, "export_type_combo")->setCurrentIndex(combo(window, "export_type_combo")->findText("JPG"));
    QVERIFY(!work_changed(window));
  }

  // ---- The guard -----------------------------------------------------------------------------------

  void guard_with_a_project_file() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    populate(window, ui);
    const QString path = project_path("guarded.tabulon");
    ui.save_file_name_answers.push_back(path);
    window.save_project_as();
    // Changed after the save: the file holds 30 and the window 44, so the guard has something to
    // ask about.
    set_font_size(window, 44);

    // Cancel and Escape refuse.
    ui.message_box_answers.push_back(ScriptedModalUi::press_text("Cancel"));
    QVERIFY(!window._maybe_save_project());
    // A reference into the list of boxes, so everything is read from it before the next question
    // adds an entry.
    const ShownBox& box = ui.boxes.back();
    QCOMPARE(box.title, QStringLiteral("Unsaved Changes"));
    QCOMPARE(box.text, QStringLiteral("Save changes to existing project before exiting?"));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.default_button_text, QStringLiteral("Save"));
    QCOMPARE(box.escape_button_text, QStringLiteral("Cancel"));
    QVERIFY(box.button_texts.contains("Save") && box.button_texts.contains("Don't Save"));
    // Returning no button stands for a box that was dismissed without a click.
    ui.message_box_answers.push_back([](QMessageBox&) { return nullptr; });
    QVERIFY(!window._maybe_save_project());

    // Don't Save allows and writes nothing.
    const QByteArray on_disk = file_bytes(path);
    ui.message_box_answers.push_back(ScriptedModalUi::press_text("Don't Save"));
    QVERIFY(window._maybe_save_project());
    QCOMPARE(file_bytes(path), on_disk);

    // Save writes, then allows.
    ui.message_box_answers.push_back(ScriptedModalUi::press_default());
    QVERIFY(window._maybe_save_project());
    QVERIFY(read_project_file(path)["font_size"] == 44);
    QVERIFY(!work_changed(window));
  }

  void guard_refuses_when_its_save_fails() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    populate(window, ui);
    // A project file whose folder has gone away cannot be written.
    window.model().set_file(project_path("vanished/folder/work.tabulon"));
    ui.message_box_answers.push_back(ScriptedModalUi::press_text("Save"));
    // Closing goes through the guard. The failed save counts as a refusal, so the close stops
    // before anything is cleared.
    window.close_project();
    QVERIFY(status_text(window).startsWith(QStringLiteral("Failed to save project due to an error: ")));
    QCOMPARE(image_paths(window).size(), std::size_t{3});  // the project stays open, the work is kept
    QVERIFY(window.model().file().has_value());
    QVERIFY(work_changed(window));
  }

  void guard_without_a_project_file_data() {
    QTest::addColumn<QString>("answer");       // button pressed in the question
    QTest::addColumn<QString>("chosen_file");  // the Save As dialog's answer, when it is asked
    QTest::addColumn<bool>("allows");
    // A plain name, which is saved with the extension added, as chosen.tabulon.
    QTest::newRow("save as, written") << "Save As"
                                      << "chosen" << true;
    // The question was answered but the file dialog was not, so nothing was saved and the guard
    // must refuse.
    QTest::newRow("save as, dialog cancelled") << "Save As" << QString() << false;
    // The folders do not exist, so the write fails after a name was chosen. The work would be lost
    // if the guard still allowed the exit.
    QTest::newRow("save as, write fails") << "Save As"
                                          << "no/such/folder/chosen" << false;
    QTest::newRow("don't save") << "Don't Save" << QString() << true;
    QTest::newRow("cancel") << "Cancel" << QString() << false;
  }

  void guard_without_a_project_file() {
    QFETCH(QString, answer);
    QFETCH(QString, chosen_file);
    QFETCH(bool, allows);
    ScriptedModalUi ui;
    MainWindow window(&ui);
    populate(window, ui);
    ui.message_box_answers.push_back(ScriptedModalUi::press_text(answer));
    // Queued only for the answer that opens the file dialog, so no row leaves an unused answer
    // behind.
    if (answer == "Save As")
      ui.save_file_name_answers.push_back(chosen_file.isEmpty() ? QString() : project_path(chosen_file));

    QCOMPARE(window._maybe_save_project(), allows);
    const ShownBox& box = ui.boxes.back();
    QCOMPARE(box.text, QStringLiteral("Save project before exiting?"));
    QCOMPARE(box.default_button_text, QStringLiteral("Save As"));
    QCOMPARE(box.escape_button_text, QStringLiteral("Cancel"));
    if (answer == "Save As" && allows) QVERIFY(QFile::exists(project_path("chosen.tabulon")));
    // The prefix picks out the row whose write fails; there the reason must be on the status line.
    if (chosen_file.startsWith("no/"))
      QVERIFY(status_text(window).startsWith(QStringLiteral("Failed to save project due to an error: ")));
  }

  void nothing_changed_asks_nothing() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    window.show();
    QVERIFY(window._maybe_save_project());
    // close() passes through the same guard, which lets an untouched window go without a box.
    window.close();
    QVERIFY(!window.isVisible());
    QVERIFY(ui.boxes.empty());
  }

  void loading_asks_about_unsaved_work_first() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    populate(window, ui);
    // A copy, since the project in the window is what the load would change.
    const Project work = project(window);
    const QString path = project_path("other.tabulon");
    write_project_file(path, json{{"image_paths", json::array()}});
    ui.open_file_name_answers.push_back(path);
    // Escape at the question keeps the current project, and the load goes no further.
    ui.message_box_answers.push_back(ScriptedModalUi::press_escape());
    window.load_project();
    QCOMPARE(ui.boxes.size(), std::size_t{1});
    QVERIFY(project(window) == work);
    // Queued again in case the first attempt used up its answer. Both name the same file, so it
    // makes no difference which of them is taken.
    ui.open_file_name_answers.push_back(path);
    ui.message_box_answers.push_back(ScriptedModalUi::press_text("Don't Save"));
    window.load_project();
    QCOMPARE(ui.boxes.size(), std::size_t{2});
    // The loaded project lists no images, so the three from populate() are gone.
    QVERIFY(image_paths(window).empty());
  }

  void closing_the_window_follows_the_guard() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    populate(window, ui);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ui.message_box_answers.push_back(ScriptedModalUi::press_escape());
    // close() returns false when the window ignores the close event, which is how the refusal
    // shows here.
    QVERIFY(!window.close());
    QVERIFY(window.isVisible());
    ui.message_box_answers.push_back(ScriptedModalUi::press_text("Don't Save"));
    QVERIFY(window.close());
    QVERIFY(!window.isVisible());
    // One question for each attempt to close.
    QCOMPARE(ui.boxes.size(), std::size_t{2});
  }

  void close_project_keeps_the_options_and_counts_as_saved() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    populate(window, ui);
    const QString path = project_path("closing.tabulon");
    ui.save_file_name_answers.push_back(path);
    window.save_project_as();
    // Made after the save, so that closing has unsaved work to ask about. The font must also
    // survive the close, although the file never saw it.
    set_font_path(window, *window.font_map().find("MPLUSRounded1c-Medium"));
    // Planted so that the thumbnail cache is certain to hold something; otherwise finding it empty
    // later would prove nothing.
    window.preview().thumbnails().put("/x.jpg", CacheEntry{});

    ui.message_box_answers.push_back(ScriptedModalUi::press_text("Don't Save"));
    window.close_project();
    QCOMPARE(ui.boxes.size(), std::size_t{1});
    QVERIFY(!window.model().file());
    // What belongs to the images goes with them: the list, the rotations and the overrides. Paper,
    // layout, font and the caption choices are checked below and stay.
    QVERIFY(image_paths(window).empty() && project(window).image_rotations.empty() && project(window).image_fit_overrides.empty());
    QCOMPARE(window.preview().thumbnails().size(), std::size_t{0});
    QCOMPARE(image_table(window)->rowCount(), 0);
    QCOMPARE(status_text(window), QStringLiteral("No images selected."));
    QVERIFY(!child<QPushButton>(window, "export_button")->isEnabled());
    QCOMPARE(std::string(term(project(window).paper).stored), std::string(KEY_SIZE_A4_LANDSCAPE));
    QCOMPARE(std::string(term(project(window).layout).stored), std::string(KEY_LAYOUT_3x4));
    QVERIFY(!project(window).include_filename);
    QCOMPARE(project(window).font_path, *window.font_map().find("MPLUSRounded1c-Medium"));
    QCOMPARE(project(window).font_size, 30);
    // The kept options differ from those of a new window, but the closed state was marked as
    // saved, so the count of boxes stays at one.
    QVERIFY(window._maybe_save_project());  // quitting now asks nothing
    QCOMPARE(ui.boxes.size(), std::size_t{1});
  }

  // Runs the event loop, so it comes last.
  void quit_asks_once_and_ends_the_loop() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    populate(window, ui);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ui.message_box_answers.push_back(ScriptedModalUi::press_escape());
    window.quit_application();  // refused: nothing else happens
    QVERIFY(window.isVisible());

    ui.message_box_answers.push_back(ScriptedModalUi::press_text("Don't Save"));
    // Posted rather than called, because the quit has to end a loop that is already running; the
    // timer fires once exec() below has started.
    QTimer::singleShot(0, &window, &MainWindow::quit_application);
    QTimer give_up;
    give_up.setSingleShot(true);
    // If the quit never ends the loop, this does so after ten seconds with 99, and the comparison
    // with 0 fails instead of the test hanging.
    connect(&give_up, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    give_up.start(10000);
    QCOMPARE(QCoreApplication::exec(), 0);
    give_up.stop();
    window.close();  // the close that belongs to the quit asks nothing more
    // One box for the refused quit and one for the accepted quit; the close that followed added
    // none.
    QCOMPARE(ui.boxes.size(), std::size_t{2});
  }
};

QTEST_MAIN(ProjectTest)
#include "project_test.moc"

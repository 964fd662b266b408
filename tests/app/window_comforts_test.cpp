// The window at work: a laptop-sized screen in both languages, the list by keyboard, files dropped
// from a file manager, what carries over between starts and the command line, and the preview
// fitting the page until the user zooms.
#include "app/main_window.h"
#include "app/image_table.h"
#include "app/preview_cells.h"
#include "app/startup.h"
#include "app/ui_utils.h"
#include "core/app_paths.h"
#include "core/project/project_file.h"
#include "support/scripted_modal_ui.h"
#include "support/test_env.h"
#include "support/window_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

#include <sstream>

using namespace tabulon;
using namespace tabulon::testing;
using json = SettingsRecord;

namespace {

// Drops `paths` on the window as a file manager does: enter, then drop, over its middle.
bool drop_files(MainWindow& window, const QStringList& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  data.setUrls(urls);
  const QPointF at(window.width() / 2, window.height() / 2);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
  return drop.isAccepted();
}

QStringList names_of(const PathList& paths) {
  QStringList names;
  for (const std::string& path : paths) names << QString::fromStdString(file_name_of(path));
  return names;
}

QStringList to_qstrings(const PathList& paths) {
  QStringList list;
  for (const std::string& path : paths) list << QString::fromStdString(path);
  return list;
}

QSlider* zoom_slider(MainWindow& window) { return child<QSlider>(window, "zoom_slider"); }

void show_at(MainWindow& window, int width, int height) {
  window.resize(width, height);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
}

}  // namespace

class WindowComfortsTest : public QObject {
  Q_OBJECT

 private:
  QTranslator translator_;

 private Q_SLOTS:
  void init() {
    prepare_test_environment();
    QFile::remove(TEMP_PROJECT_PATH);
  }
  void cleanup() {
    QCoreApplication::removeTranslator(&translator_);
    QFile::remove(TEMP_PROJECT_PATH);
  }

  // ---- A laptop screen ------------------------------------------------------------------------

  void fits_a_laptop_screen_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("en");
    QTest::newRow("Japanese") << QStringLiteral("ja");
  }

  void fits_a_laptop_screen() {
    QFETCH(QString, language);
    std::ostringstream out;
    if (language == QLatin1String("ja")) {
      QSettings(QStringLiteral("Tabulon"), QStringLiteral("Tabulon")).setValue("language", "ja");
      QVERIFY(install_translation(translator_, language, out));
    }
    // The program's own font, as a start sets it.
    const QFont before = QApplication::font();
    if (const auto font = choose_application_font(out)) QApplication::setFont(*font);
    ScriptedModalUi ui;
    MainWindow window(&ui);
    QVERIFY(window.minimumSizeHint().width() <= 1200);
    show_at(window, 1280, 720);
    QCOMPARE(window.width(), 1280);
    // The longest status and scale texts.
    zoom_slider(window)->setValue(300);

    // Sections that fold away are checked open, where they need the most room.
    for (auto* section : window.findChildren<QToolButton*>(QStringLiteral("page_setup_toggle"))) section->setChecked(true);
    QCoreApplication::processEvents();

    auto* options = child<QWidget>(window, "options_scroll");
    QStringList cut;
    for (QWidget* control : window.findChildren<QWidget*>()) {
      const bool is_control = qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control) ||
                              qobject_cast<QSlider*>(control) ||
                              (qobject_cast<QLabel*>(control) && !qobject_cast<ElidedLabel*>(control) &&
                               control->objectName() != QLatin1String("preview_label"));
      // Qt's own parts (the table's corner, the menu bar's overflow) and what is hidden on purpose
      // until it has something to offer are left out.
      if (!is_control || control->window() != &window || control->isHidden() ||
          control->objectName().startsWith(QLatin1String("qt_")) || control->inherits("QTableCornerButton"))
        continue;
      const QString name = control->objectName().isEmpty() ? control->metaObject()->className() : control->objectName();
      if (!control->isVisible()) {
        cut << name + QStringLiteral(" hidden");
        continue;
      }
      // Controls in the options column may scroll into view; none is cut at the side.
      if (options->isAncestorOf(control)) static_cast<QScrollArea*>(options)->ensureWidgetVisible(control, 0, 0);
      QCoreApplication::processEvents();
      const QRect shown = control->visibleRegion().boundingRect();
      if (shown.size() != control->size()) cut << name + QStringLiteral(" partly hidden");
      const int needed = qobject_cast<QLabel*>(control) ? control->sizeHint().width() : control->minimumSizeHint().width();
      const bool fixed_width = control->minimumWidth() == control->maximumWidth();
      if (!fixed_width && control->width() < needed) cut << name + QStringLiteral(" narrower than its contents");
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
    QVERIFY(child<QWidget>(window, "image_table")->height() >= 150);
    QApplication::setFont(before);
  }

  // ---- Keyboard and the list's menu -------------------------------------------------------------

  void list_is_one_tab_stop_and_acts_on_every_selected_row() {
    QTemporaryDir dir;
    const QStringList photos = write_images(QDir(dir.path()), numbered_names(4));
    ScriptedModalUi ui;
    MainWindow window(&ui);
    show_at(window, 1280, 720);
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    choose_images(window, ui, photos);
    MyImageTableWidget* table = image_table(window);

    // Tab enters the list from the control before it and the next Tab leaves it.
    combo(window, "sort_order_combo")->setEnabled(true);
    combo(window, "sort_order_combo")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), table);
    QTest::keyClick(table, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != table);
    QVERIFY(!table->isAncestorOf(QApplication::focusWidget()));

    // Arrows with Shift select rows 1 and 2; Control+R turns both, Delete removes both.
    table->setFocus();
    table->selectRow(1);
    QTest::keyClick(table, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(names_of(table->selected_paths()), (QStringList{"img02.jpg", "img03.jpg"}));
    QTest::keyClick(table, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(project(window).image_rotations.size(), size_t(2));
    QCOMPARE(*project(window).image_rotations.find(photos[1].toStdString()), 90);
    QTest::keyClick(table, Qt::Key_Delete);
    QCOMPARE(names_of(image_paths(window)), (QStringList{"img01.jpg", "img04.jpg"}));
    QCOMPARE(window.model().undo_stack().undoText(), QStringLiteral("Remove Images"));

    // The menu key opens the list's menu at the current row; its fit entry sets every selected row.
    table->selectAll();
    QTest::keyClick(table, Qt::Key_Menu);
    QMenu* menu = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (menu = window.findChild<QMenu*>("image_list_menu")) && menu->isVisible(); }));
    QStringList entries;
    for (QAction* action : menu->actions())
      if (!action->isSeparator()) entries << action->text();
    QCOMPARE(entries, (QStringList{"Rotate Counterclockwise", "Rotate Clockwise", "Image Fit", "Remove from List",
                                   "Show in Folder"}));
    QMenu* fit_menu = menu->findChild<QMenu*>("image_list_fit_menu");
    QCOMPARE(fit_menu->actions().size(), 4);
    fit_menu->actions()[1]->trigger();  // Fill (center)
    menu->close();
    QCOMPARE(project(window).image_fit_overrides.size(), size_t(2));
    child<QAction>(*table, "show_in_folder_action")->trigger();
    QCOMPARE(ui.opened_urls.back(), QUrl::fromLocalFile(dir.path()));
    // Rows show a small picture of their photo once its decode, off the GUI thread, has come back.
    QVERIFY(QTest::qWaitFor([&] {
      return !table->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull() &&
             !table->model()->index(1, 0).data(Qt::DecorationRole).value<QIcon>().isNull();
    }));
    const QImage picture = table->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
    QVERIFY(!table->accessibleName().isEmpty());
    QCOMPARE(table->model()->index(0, 0).data(Qt::ToolTipRole).toString(), QDir::toNativeSeparators(photos[0]));
    // A photo moved away on disk is marked, with the reason in its tooltip.
    QVERIFY(QFile::remove(photos[0]));
    const QIcon mark = table->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>();
    QVERIFY(!mark.isNull() && mark.pixmap(16).toImage() != picture);
    QCOMPARE(table->model()->index(0, 0).data(Qt::ToolTipRole).toString(),
             "Missing or unreadable: " + QDir::toNativeSeparators(photos[0]));
  }

  void menus_show_shortcuts_and_mnemonics() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    QStringList titles;
    for (QAction* action : window.menuBar()->actions()) titles << action->text();
    QCOMPARE(titles, (QStringList{"&File", "&Edit", "&View", "&Settings", "&Help"}));
    const QList<std::pair<const char*, QKeySequence>> shortcuts = {
        {"load_project_action", QKeySequence::Open},
        {"save_project_action", QKeySequence::Save},
        {"save_project_as_action", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {"quit_action", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"print_action", QKeySequence::Print},
        {"export_action", QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"zoom_in_action", QKeySequence::ZoomIn},
        {"zoom_out_action", QKeySequence::ZoomOut},
        {"fit_page_action", QKeySequence(Qt::CTRL | Qt::Key_9)},
        {"actual_size_action", QKeySequence(Qt::CTRL | Qt::Key_0)},
        {"next_page_action", QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
        {"previous_page_action", QKeySequence(Qt::CTRL | Qt::Key_PageUp)}};
    QList<QKeySequence> seen;
    for (const auto& [name, keys] : shortcuts) {
      QAction* action = child<QAction>(window, name);
      QCOMPARE(action->shortcut(), keys);
      QVERIFY2(action->text().contains(QLatin1Char('&')), name);
      QVERIFY2(!seen.contains(keys), name);
      seen << keys;
    }
    // Each mnemonic letter is used once per menu.
    for (QMenu* menu : window.menuBar()->findChildren<QMenu*>()) {
      QStringList letters;
      for (QAction* action : menu->actions()) {
        const qsizetype at = action->text().indexOf(QLatin1Char('&'));
        if (at < 0 || at + 1 >= action->text().size()) continue;
        const QString letter = action->text().mid(at + 1, 1).toLower();
        QVERIFY2(!letters.contains(letter), qPrintable(menu->objectName() + ": " + action->text()));
        letters << letter;
      }
    }
  }

  // ---- Drop and folders -----------------------------------------------------------------------

  void dropped_photos_and_folders_are_added_and_a_project_opens_through_the_guard() {
    QTemporaryDir dir;
    QDir root(dir.path());
    QVERIFY(root.mkpath("trip/day2"));
    const QStringList loose = write_images(root, {"b.jpg", "a.png"});
    write_images(QDir(root.filePath("trip")), {"x2.jpg", "x10.jpg"});
    write_images(QDir(root.filePath("trip/day2")), {"y.webp.jpg"});
    QFile note(root.filePath("trip/notes.txt"));
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.close();

    ScriptedModalUi ui;
    MainWindow window(&ui);
    QVERIFY(drop_files(window, {loose[0], loose[1], root.filePath("trip"), root.filePath("trip/notes.txt")}));
    QVERIFY(QTest::qWaitFor([&] { return image_paths(window).size() == 5; }));
    QVERIFY(wait_for_background(window));
    // The folder's photos as tabulon-render finds them; the text file is left out.
    QCOMPARE(names_of(image_paths(window)), (QStringList{"a.png", "b.jpg", "y.webp.jpg", "x2.jpg", "x10.jpg"}));

    // "Add Folder..." adds the same way and remembers the folder for the next dialog.
    ui.directory_answers.push_back(root.filePath("trip/day2"));
    child<QPushButton>(window, "add_folder_button")->click();
    QVERIFY(wait_for_background(window));
    QCOMPARE(image_paths(window).size(), size_t(5));  // already listed
    ui.open_file_names_answers.push_back({});
    window.open_file_dialog(false);
    QCOMPARE(ui.file_dialogs.back().dir, root.filePath("trip/day2"));

    // A dropped project asks about the unsaved photos first: Cancel keeps them.
    const QString saved = root.filePath("other.tabulon");
    write_project_file(saved, json{{"image_paths", {loose[0].toStdString()}}});
    ui.message_box_answers.push_back(ScriptedModalUi::press_text("Cancel"));
    QVERIFY(drop_files(window, {saved}));
    QVERIFY(QTest::qWaitFor([&] { return ui.boxes.size() == 1; }));
    QCOMPARE(ui.boxes.back().title, QStringLiteral("Unsaved Changes"));
    QCOMPARE(image_paths(window).size(), size_t(5));
    ui.message_box_answers.push_back(ScriptedModalUi::press_text("Don't Save"));
    QVERIFY(drop_files(window, {saved}));
    QVERIFY(QTest::qWaitFor([&] { return image_paths(window).size() == 1; }));
    QCOMPARE(window.model().file(), std::optional<QString>(saved));

    // Nothing but text files: nothing to take.
    QVERIFY(!drop_files(window, {}));
  }

  // ---- Continuity -------------------------------------------------------------------------------

  void recent_projects_and_the_command_line() {
    QTemporaryDir dir;
    QDir root(dir.path());
    const QStringList photos = write_images(root, {"p1.jpg", "p2.jpg", "p3.jpg"});
    QStringList projects;
    for (int i = 1; i <= 12; ++i) {
      projects << root.filePath(QStringLiteral("project%1.tabulon").arg(i));
      write_project_file(projects.back(), json{{"image_paths", {photos[i % 3].toStdString()}}});
    }
    {
      ScriptedModalUi ui;
      MainWindow window(&ui);
      for (const QString& path : projects) QVERIFY(window.open_project_file(path));
      // A saved project joins the list too, at its top.
      ui.save_file_name_answers.push_back(root.filePath("saved"));
      window.save_project_as();
    }
    QVERIFY(QFile::remove(projects[11]));

    ScriptedModalUi ui;
    MainWindow window(&ui);
    QMenu* recent = window.findChild<QMenu*>("recent_menu");
    QStringList shown;
    QList<bool> enabled;
    for (QAction* action : recent->actions())
      if (action->objectName() == QLatin1String("recent_project_action")) {
        shown << QFileInfo(action->data().toString()).fileName();
        enabled << action->isEnabled();
      }
    QCOMPARE(shown, (QStringList{"saved.tabulon", "project12.tabulon", "project11.tabulon", "project10.tabulon",
                                 "project9.tabulon", "project8.tabulon", "project7.tabulon", "project6.tabulon",
                                 "project5.tabulon", "project4.tabulon"}));
    QCOMPARE(enabled, (QList<bool>{true, false, true, true, true, true, true, true, true, true}));
    recent->actions()[2]->trigger();
    QCOMPARE(window.model().file(), std::optional<QString>(projects[10]));
    // The load dialog starts where the last project was.
    ui.open_file_name_answers.push_back({});
    window.load_project();
    QCOMPARE(ui.file_dialogs.back().dir, root.path());

    // The command line: a project opens; photos and folders are added.
    ScriptedModalUi second_ui;
    MainWindow second(&second_ui);
    second.open_command_line({projects[0]});
    QCOMPARE(second.model().file(), std::optional<QString>(projects[0]));
    ScriptedModalUi third_ui;
    MainWindow third(&third_ui);
    third.open_command_line({QStringLiteral("--ignored-option"), photos[0], root.path()});
    QVERIFY(QTest::qWaitFor([&] { return third.model().project().image_paths.size() == 3; }));
    QVERIFY(wait_for_background(third));
  }

  void window_zoom_and_sort_carry_over_to_the_next_start() {
    QTemporaryDir dir;
    const QStringList photos = write_images(QDir(dir.path()), numbered_names(3));
    QList<int> splitter_sizes;
    {
      ScriptedModalUi ui;
      MainWindow window(&ui);
      show_at(window, 1100, 700);
      child<QSplitter>(window, "main_splitter")->setSizes({500, 600});
      QCoreApplication::processEvents();
      splitter_sizes = child<QSplitter>(window, "main_splitter")->sizes();
      combo(window, "sort_order_combo")->setCurrentIndex(1);
      choose_images(window, ui, photos);
      zoom_slider(window)->setValue(150);
      ui.message_box_answers.push_back(ScriptedModalUi::press_text("Don't Save"));
      window.close();
    }
    ScriptedModalUi ui;
    MainWindow window(&ui);
    window.restore_view();
    show_at(window, window.width(), window.height());
    QCOMPARE(window.size(), QSize(1100, 700));
    QCOMPARE(child<QSplitter>(window, "main_splitter")->sizes(), splitter_sizes);
    QCOMPARE(zoom_slider(window)->value(), 150);
    QVERIFY(!window.preview().fitting());
    QVERIFY(project(window).sort_descending);
  }

  // ---- Fitting the page -----------------------------------------------------------------------

  void preview_fits_the_page_until_the_user_zooms() {
    QTemporaryDir dir;
    const QStringList photos = write_images(QDir(dir.path()), numbered_names(30));
    ScriptedModalUi ui;
    MainWindow window(&ui);
    show_at(window, 1280, 720);
    QCOMPARE(zoom_slider(window)->value(), 100);  // no photos: nothing to fit yet
    choose_images(window, ui, photos);
    QVERIFY(window.preview().fitting());
    const int fitted = zoom_slider(window)->value();
    QVERIFY(fitted < 30);
    const QSize page = preview_label(window)->pixmap().size();
    const QSize room = child<QWidget>(window, "preview_scroll")->size();
    QVERIFY(page.width() <= room.width() && page.height() <= room.height());

    // A taller window and a landscape paper refit.
    window.resize(1280, 1000);
    QVERIFY(QTest::qWaitFor([&] { return zoom_slider(window)->value() > fitted; }));
    combo(window, "paper_size_combo")->setCurrentIndex(2);
    QVERIFY(wait_for_background(window));
    QVERIFY(window.preview().fitting());

    // The user's zoom stays through paging and resizing.
    window.zoom_in();
    const int chosen = zoom_slider(window)->value();
    QVERIFY(!window.preview().fitting());
    window.on_next_page();
    QVERIFY(wait_for_background(window));
    window.resize(1280, 720);
    QCoreApplication::processEvents();
    QCOMPARE(zoom_slider(window)->value(), chosen);

    // Removing every photo and adding new ones starts fitting again.
    window.remove_all_images();
    choose_images(window, ui, photos.mid(0, 2));
    QVERIFY(window.preview().fitting());
  }

  void fit_button_shows_the_rows_mode() {
    QTemporaryDir dir;
    const QStringList photos = write_images(QDir(dir.path()), numbered_names(2));
    ScriptedModalUi ui;
    MainWindow window(&ui);
    choose_images(window, ui, photos);
    MyImageTableWidget* table = image_table(window);
    const auto fit_button = MyImageTableWidget::RowButton::fit_toggle;

    // Each mode has its own picture and its own name on the action cell.
    QSet<QByteArray> pictures;
    QSet<QString> names;
    for (const FitTerm& fit : fit_terms()) {
      window.model().set_fit_overrides({photos[0].toStdString()}, fit.id);
      const QImage picture = table->button_icon(0, fit_button).pixmap(32).toImage();
      pictures.insert(QByteArray(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes()));
      const QString name = table->model()->index(0, 1).data(Qt::AccessibleTextRole).toString();
      QVERIFY2(name.startsWith(MyImageTableWidget::fit_button_name(fit.id)), qPrintable(name));
      names.insert(name);
    }
    QCOMPARE(pictures.size(), 4);
    QCOMPARE(names.size(), 4);
    // A row without its own mode follows the page's; the other buttons keep their pictures.
    const qint64 before = table->button_icon(1, fit_button).cacheKey();
    window.model().set_fit_mode(FitMode::fill_center);
    QVERIFY(table->button_icon(1, fit_button).cacheKey() != before);
    QCOMPARE(table->button_icon(1, fit_button).cacheKey(),
             table->button_icon(0, fit_button).cacheKey());  // the page's change cleared row 0's own
    QCOMPARE(table->model()->index(1, 1).data(Qt::AccessibleTextRole).toString().section(", ", 0, 0),
             MyImageTableWidget::fit_button_name(project(window).image_fit_mode));
    QCOMPARE(table->button_icon(0, MyImageTableWidget::RowButton::remove).cacheKey(),
             table->button_icon(MyImageTableWidget::RowButton::remove).cacheKey());
  }

  void locate_finds_a_moved_photo_and_offers_its_neighbours() {
    QTemporaryDir dir;
    QDir old_folder(dir.path());
    const QStringList photos = write_images(old_folder, {"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    ScriptedModalUi ui;
    MainWindow window(&ui);
    choose_images(window, ui, photos);
    window.model().rotate_images({photos[1].toStdString()}, 90);
    // a, b and d move to another folder; c stays; d is also still missing there.
    QVERIFY(old_folder.mkdir("moved"));
    const QDir moved(old_folder.filePath("moved"));
    for (const char* name : {"a.jpg", "b.jpg"}) QVERIFY(QFile::rename(old_folder.filePath(name), moved.filePath(name)));
    QVERIFY(QFile::remove(photos[3]));
    MyImageTableWidget* table = image_table(window);
    QAction* locate = child<QAction>(*table, "locate_action");

    // The menu offers Locate… only on a missing row.
    table->selectRow(2);
    QMenu* menu = window._show_list_menu(QPoint(-1, -1));
    QVERIFY(!menu->actions().contains(locate));
    menu->close();
    table->selectRow(0);
    menu = window._show_list_menu(QPoint(-1, -1));
    QVERIFY(menu->actions().contains(locate));
    menu->close();

    // Cancelling the file dialog changes nothing; declining the offer takes only the chosen file.
    const int steps = window.model().undo_stack().count();
    ui.open_file_name_answers = {QString()};
    locate->trigger();
    QCOMPARE(window.model().undo_stack().count(), steps);
    ui.open_file_name_answers = {moved.filePath("a.jpg")};
    ui.message_box_answers = {ScriptedModalUi::press(QMessageBox::No)};
    locate->trigger();
    QCOMPARE(to_qstrings(image_paths(window)),
             (QStringList{moved.filePath("a.jpg"), photos[1], photos[2], photos[3]}));
    window.model().undo_stack().undo();
    table->selectRow(0);

    // Accepting takes b from there too, in its place and with its rotation, as one step; d, found
    // nowhere, stays missing.
    ui.open_file_name_answers = {moved.filePath("a.jpg")};
    ui.message_box_answers = {ScriptedModalUi::press(QMessageBox::Yes)};
    locate->trigger();
    QVERIFY(ui.boxes.back().text.contains("1 more missing"));
    QCOMPARE(to_qstrings(image_paths(window)),
             (QStringList{moved.filePath("a.jpg"), moved.filePath("b.jpg"), photos[2], photos[3]}));
    QCOMPARE(*project(window).image_rotations.find(moved.filePath("b.jpg").toStdString()), 90);
    QVERIFY(!project(window).image_rotations.contains(photos[1].toStdString()));
    QCOMPARE(window.model().undo_stack().undoText(), QStringLiteral("Locate Photos"));
    QCOMPARE(window.model().undo_stack().count(), steps + 1);

    // A file already in the list is not taken a second time.
    table->selectRow(3);
    ui.open_file_name_answers = {photos[2]};
    locate->trigger();
    QCOMPARE(image_paths(window)[3], photos[3].toStdString());
    QCOMPARE(window.model().undo_stack().count(), steps + 1);
    QVERIFY(ui.open_file_name_answers.empty() && ui.message_box_answers.empty());
  }

  void selected_rows_are_outlined_and_a_click_on_a_cell_selects_its_row() {
    QTemporaryDir dir;
    const QStringList photos = write_images(QDir(dir.path()), numbered_names(30));
    ScriptedModalUi ui;
    MainWindow window(&ui);
    show_at(window, 1280, 720);
    choose_images(window, ui, photos);
    QVERIFY(wait_for_background(window));
    QLabel* label = preview_label(window);
    auto* cells = label->findChild<PreviewCells*>();
    QVERIFY(cells);
    MyImageTableWidget* table = image_table(window);
    const int per_page = images_per_page(project(window));

    // The outline is drawn over the label; the page's pixels stay as they were.
    const QImage before = label->pixmap().toImage();
    table->selectRow(5);
    QVERIFY(wait_for_background(window));
    QCOMPARE(cells->outlines(), (std::vector<QRect>{*cells->cell_rect(5)}));
    QCOMPARE(label->pixmap().toImage(), before);
    const QRect cell = *cells->cell_rect(5);
    QVERIFY(QRect(QPoint(0, 0), label->size()).contains(cell));
    QVERIFY(cell.width() > 4 && cell.height() > 4);
    QVERIFY(!cells->cell_rect(per_page));  // on the next page
    QCOMPARE(cells->index_at(cell.center()), std::optional<int>(5));

    // A click selects the cell's row; a press that became a drag does not.
    const auto send = [label](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
      QMouseEvent event(type, at, label->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
      QApplication::sendEvent(label, &event);
    };
    const QPoint seventh = cells->cell_rect(7)->center();
    send(QEvent::MouseButtonPress, seventh, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, seventh, Qt::NoButton);
    QCOMPARE(table->selected_paths(), (PathList{photos[7].toStdString()}));
    const QPoint third = cells->cell_rect(3)->center();
    send(QEvent::MouseButtonPress, third, Qt::LeftButton);
    send(QEvent::MouseMove, third + QPoint(QApplication::startDragDistance() + 2, 0), Qt::LeftButton);
    send(QEvent::MouseMove, third, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, third, Qt::NoButton);
    QCOMPARE(table->selected_paths(), (PathList{photos[7].toStdString()}));

    // A row on another page turns the preview there and is outlined on it.
    table->selectRow(per_page + 1);
    QVERIFY(wait_for_background(window));
    QCOMPARE(window.preview().page(), 2);
    QCOMPARE(cells->outlines(), (std::vector<QRect>{*cells->cell_rect(per_page + 1)}));
  }
};

QTEST_MAIN(WindowComfortsTest)
#include "window_comforts_test.moc"

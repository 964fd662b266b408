// The menu bar, the feedback form with its fallback dialog, the About box, the web page and the
// language switch.
#include "app/main_window.h"
#include "app/ui_utils.h"
#include "core/project/project_file.h"
#include "core/web/feedback_url.h"
#include "support/scripted_modal_ui.h"
#include "support/window_fixture.h"
#include "support/test_env.h"
#include "tabulon/build_config.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

using namespace tabulon;
using namespace tabulon::testing;
using tabulon::testing::ScriptedModalUi;

namespace {

// One expected row of a menu, compared field by field in menu_bar_lists_every_entry_in_order. The
// defaults describe a plain, enabled entry with no icon, check mark or shortcut, so a row lists
// its values in order and stops after the last one that differs. To say that Undo starts disabled,
// its row must also spell out the icon, check and shortcut values before that flag.
struct MenuEntry {
  QString text;
  QString object_name;  // of the action, or of the submenu
  bool has_icon = false;
  bool checkable = false;
  QKeySequence shortcut = {};
  bool enabled = true;  // Undo and Redo wait for a step
};

// Runs the application's event loop until something quits it; gives up after 10 s with 99.
int run_event_loop_until_quit() {
  // The timer lives on the stack, so returning from here cancels it and a later loop cannot be
  // ended by it. Callers compare the result with 0: a loop that nobody quits therefore fails the
  // test with 99 instead of hanging it.
  QTimer give_up;
  give_up.setSingleShot(true);
  QObject::connect(&give_up, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  give_up.start(10000);
  return QCoreApplication::exec();
}

// QSettings objects with the same organisation and application names share their values within a
// process, so a fresh object sees what a window has just stored.
QSettings stored_settings() { return QSettings(QStringLiteral("Tabulon"), QStringLiteral("Tabulon")); }

// The packaged program asks before it closes; a development run restarts itself.
void set_packaged(bool packaged) { set_application_location({TABULON_TEST_APP_DIR, packaged}); }

// Any code other than "ja" gives the English action. The lookup goes by object name, so it works
// whatever language the menu texts are in.
QAction* language_action(MainWindow& window, const char* code) {
  return window.findChild<QAction*>(QString::fromLatin1(code) == "ja" ? "japanese_action" : "english_action");
}

// The expected address comes from build_feedback_url itself, with its default fields. The form
// test therefore also checks a literal ending, which does not depend on that function.
QString feedback_url_for(const char* base) {
  return QString::fromStdString(build_feedback_url(base, default_feedback_fields()));
}

}  // namespace

// Qt Test runs each private slot as a test of its own, except init and cleanup, which surround the
// others, and the slots ending in _data, which supply rows to their namesake. What can leak
// between tests lies outside the windows: the stored settings, the temporary project file and the
// application location. A ScriptedModalUi is declared before the window that uses it, so that it
// outlives the window, and its answers are queued before the action that asks.
class MenusTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs before every test and every data row. A temporary project left behind would be taken up
  // by the next window built, which would then start with another test's work.
  void init() {
    testing::prepare_test_environment();
    QFile::remove(TEMP_PROJECT_PATH);
  }

  // Qt Test calls this after a failed test too, so a check that returns early still leaves no
  // temporary project behind.
  void cleanup() { QFile::remove(TEMP_PROJECT_PATH); }

  void menu_bar_lists_every_entry_in_order() {
    ScriptedModalUi ui;
    MainWindow window(&ui);

    // The titles are compared as one list, so a wrong order or an extra menu fails as well as a
    // wrong text. The ampersands belong to the text: they mark the access keys.
    QStringList titles;
    for (QAction* action : window.menuBar()->actions()) titles << action->text();
    QCOMPARE(titles, (QStringList{"&File", "&Edit", "&View", "&Settings", "&Help"}));

    // The order of rows within a menu is the order expected on screen, without separators. A
    // submenu appears twice: as a row of its parent, under the submenu's object name, and again as
    // a menu with its own rows, as metadata_menu does.
    const QList<std::pair<QString, QList<MenuEntry>>> menus = {
        {"file_menu",
         {{"Add &Images...", "add_images_action", true, false, QKeySequence(Qt::CTRL | Qt::Key_I)},
          {"Add &Folder...", "add_folder_action", false, false, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)},
          {"&Load Project", "load_project_action", true, false, QKeySequence::Open},
          {"Open &Recent", "recent_menu"},
          {"&Save Project", "save_project_action", true, false, QKeySequence::Save},
          {"Save Project &As", "save_project_as_action", true, false, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
          {"&Export...", "export_action", true, false, QKeySequence(Qt::CTRL | Qt::Key_E), false},
          {"&Print...", "print_action", true, false, QKeySequence::Print, false},
          {"&Close Project", "close_project_action", false, false, QKeySequence(Qt::CTRL | Qt::Key_W)},
          {"&Quit", "quit_action", false, false, QKeySequence(Qt::CTRL | Qt::Key_Q)}}},
        {"edit_menu",
         {{"Undo", "undo_action", false, false, QKeySequence::Undo, false},
          {"Redo", "redo_action", false, false, QKeySequence::Redo, false}}},
        {"view_menu",
         {{"Zoom &In", "zoom_in_action", false, false, QKeySequence::ZoomIn},
          {"Zoom &Out", "zoom_out_action", false, false, QKeySequence::ZoomOut},
          {"&Fit Page", "fit_page_action", false, false, QKeySequence(Qt::CTRL | Qt::Key_9)},
          {"&Actual Size (100%)", "actual_size_action", false, false, QKeySequence(Qt::CTRL | Qt::Key_0)},
          {"&Next Page", "next_page_action", false, false, QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
          {"&Previous Page", "previous_page_action", false, false, QKeySequence(Qt::CTRL | Qt::Key_PageUp)}}},
        {"settings_menu",
         {{"&Metadata Fields", "metadata_menu"}, {"&Languages", "languages_menu", true}, {"&Font...", "font_action"}}},
        {"metadata_menu",
         {{"Filename", "filename_action", false, true},
          {"Timestamp", "datetime_action", false, true},
          {"Page Numbers", "page_number_action", false, true}}},
        {"languages_menu", {{"English", "english_action", false, true}, {"Japanese", "japanese_action", false, true}}},
        {"help_menu",
         {{"Send &Feedback", "send_feedback_action", true},
          {"&About", "about_action"},
          {"&Visit our website", "visit_website_action", true}}},
    };
    // findChild searches all descendants, so the nested menus are found from the menu bar just
    // like the top-level ones.
    for (const auto& [menu_name, expected] : menus) {
      QMenu* menu = window.menuBar()->findChild<QMenu*>(menu_name);
      QVERIFY2(menu, qPrintable(menu_name));
      QList<QAction*> actions = menu->actions();
      // Separators are dropped so that index i means the same entry in both lists. The size check
      // that follows must come before the loop: a failed QCOMPARE leaves the test, which keeps
      // expected[i] within range.
      actions.removeIf([](const QAction* action) { return action->isSeparator(); });
      QCOMPARE(actions.size(), expected.size());
      for (int i = 0; i < actions.size(); ++i) {
        QAction* action = actions[i];
        const MenuEntry& entry = expected[i];
        QCOMPARE(action->text(), entry.text);
        // An action that opens a submenu is identified by the name of its QMenu, not by its own:
        // "Open &Recent" is matched as recent_menu.
        const QString name = action->menu() ? action->menu()->objectName() : action->objectName();
        QCOMPARE(name, entry.object_name);
        QVERIFY(!action->isSeparator());
        QCOMPARE(action->isEnabled(), entry.enabled);
        QCOMPARE(action->shortcut(), entry.shortcut);
        QCOMPARE(action->isCheckable(), entry.checkable);
        QCOMPARE(!action->icon().isNull(), entry.has_icon);
        if (entry.has_icon) {
          // Menu icons fit a 24-pixel square.
          const QList<QSize> sizes = action->icon().availableSizes();
          // Must come before first(), which needs a non-empty list. The longer side has to be
          // exactly 24: a 24 by 18 picture passes, a 32 by 32 one does not.
          QVERIFY(!sizes.isEmpty());
          QCOMPARE(std::max(sizes.first().width(), sizes.first().height()), 24);
        }
      }
    }

    // The caption switches start ticked; the language group marks English in an English run.
    QVERIFY(child<QAction>(window, "filename_action")->isChecked() && child<QAction>(window, "datetime_action")->isChecked() &&
            child<QAction>(window, "page_number_action")->isChecked());
    // In an exclusive group at most one action is checked, so checkedAction names the single
    // marked language.
    QVERIFY(child<QActionGroup>(window, "language_group")->isExclusive());
    QCOMPARE(child<QActionGroup>(window, "language_group")->checkedAction()->objectName(), QStringLiteral("english_action"));
  }

  void japanese_run_marks_japanese() {
    // Stored before the window is built, because a window keeps the language it started with, as
    // declining_the_restart_keeps_the_new_language_stored shows.
    QSettings(QStringLiteral("Tabulon"), QStringLiteral("Tabulon")).setValue("language", "ja");
    ScriptedModalUi ui;
    MainWindow window(&ui);
    QCOMPARE(child<QActionGroup>(window, "language_group")->checkedAction()->objectName(), QStringLiteral("japanese_action"));
  }

  void feedback_opens_the_form_of_the_language_in_effect_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected_url");
    QTest::newRow("en") << "en" << feedback_url_for(FEEDBACK_FORM_URL_EN);
    QTest::newRow("ja") << "ja" << feedback_url_for(FEEDBACK_FORM_URL_JA);
  }

  void feedback_opens_the_form_of_the_language_in_effect() {
    QFETCH(QString, language);
    QFETCH(QString, expected_url);
    QSettings(QStringLiteral("Tabulon"), QStringLiteral("Tabulon")).setValue("language", language);
    ScriptedModalUi ui;
    MainWindow window(&ui);
    // Going through the menu action tests its connection as well as the form itself.
    window.findChild<QAction*>("send_feedback_action")->trigger();
    QCOMPARE(ui.opened_urls.size(), size_t(1));
    // The fully encoded form keeps percent escapes as they are sent, so the comparison with the
    // built address is exact.
    QCOMPARE(ui.opened_urls.front().toString(QUrl::FullyEncoded), expected_url);
    // A literal, so that a change in the built query or version is noticed even though both sides
    // of the comparison above would change together.
    QVERIFY(expected_url.endsWith("?usp=pp_url&entry.499809254=1.1.0"));
    QVERIFY(ui.dialog_titles.empty());
  }

  void feedback_falls_back_to_a_dialog_with_a_copy_button() {
    ScriptedModalUi ui;
    // Makes the scripted interface report that the browser did not open. The attempt is still
    // recorded in opened_urls, which is why one address is expected at the end.
    ui.open_url_result = false;
    MainWindow window(&ui);
    const QString status_before = status_text(window);
    const QString url = feedback_url_for(FEEDBACK_FORM_URL_EN);
    // Other text goes onto the clipboard first, so finding the address there later proves that the
    // copy button put it there.
    QGuiApplication::clipboard()->setText("something else");

    // What the dialog showed and did, gathered while it runs.
    QWidget* parent = nullptr;
    QMargins margins;
    int spacing = 0;
    QString message;
    bool word_wrap = false;
    QString shown_url;
    bool read_only = false;
    int text_height = 0;
    qsizetype button_count = 0;
    QString clipboard_after_copy;
    bool open_after_copy = false;
    QString copy_text_after;
    bool closed_by_close = false;
    // The dialog is available only while this answer runs, and QCOMPARE leaves its function with a
    // plain return, which does not fit a lambda that returns a value. So the lambda just gathers,
    // and the checks follow once the form call has returned.
    ui.dialog_answers.push_back([&](QDialog& dialog) {
      parent = dialog.parentWidget();
      margins = dialog.layout()->contentsMargins();
      spacing = dialog.layout()->spacing();
      // If the label is not found, message stays empty and word_wrap false, and the comparisons
      // after the call report it.
      if (auto* label = dialog.findChild<QLabel*>("feedback_fallback_message")) {
        message = label->text();
        word_wrap = label->wordWrap();
      }
      if (auto* text = dialog.findChild<QTextEdit*>("feedback_url_text")) {
        shown_url = text->toPlainText();
        read_only = text->isReadOnly();
        text_height = text->minimumHeight();
      }
      button_count = dialog.findChildren<QPushButton*>().size();
      // A dialog that is not shown counts as not visible, so without this closed_by_close would be
      // true whatever the Close button did.
      dialog.show();
      if (auto* copy = dialog.findChild<QPushButton*>("copy_link_button")) QTest::mouseClick(copy, Qt::LeftButton);
      clipboard_after_copy = QGuiApplication::clipboard()->text();
      // A dialog's result is Rejected until something accepts it. Checking both visibility and
      // result shows that copying neither hid the dialog nor accepted it.
      open_after_copy = dialog.isVisible() && dialog.result() == QDialog::Rejected;
      copy_text_after = dialog.findChild<QPushButton*>("copy_link_button")->text();
      QTest::mouseClick(dialog.findChild<QPushButton*>("feedback_close_button"), Qt::LeftButton);
      closed_by_close = !dialog.isVisible();
      return dialog.result();
    });
    // The answer has to be queued by now, since the call returns only when the dialog has been
    // answered.
    window.open_feedback_form();

    QCOMPARE(parent, &window);
    QCOMPARE(margins, QMargins(20, 20, 20, 20));
    QCOMPARE(spacing, 16);
    QCOMPARE(message, QStringLiteral("Tabulon could not open your web browser automatically.\n"
                                     "Please copy the link below and paste it into your browser."));
    QVERIFY(word_wrap);
    QCOMPARE(shown_url, url);
    QVERIFY(read_only);
    QVERIFY(text_height >= 72);
    // "Copy link" puts exactly the address on the clipboard, says so and closes nothing; "Close" closes.
    QCOMPARE(button_count, qsizetype(2));
    // Compared with the whole address, so added spaces, a line break or a shortened link would
    // fail.
    QCOMPARE(clipboard_after_copy, url);
    QVERIFY(open_after_copy);
    QCOMPARE(copy_text_after, QStringLiteral("Copied"));
    QVERIFY(closed_by_close);
    QCOMPARE(ui.dialog_titles, std::vector<QString>{"Unable to open web browser"});
    QCOMPARE(ui.opened_urls.size(), size_t(1));
    // A browser that could not be started leaves no other trace.
    QCOMPARE(status_text(window), status_before);
    QVERIFY(ui.boxes.empty());
  }

  void open_url_in_default_browser_reports_failure() {
    ScriptedModalUi ui;
    ui.open_url_result = false;
    // If the call does not throw, QFAIL records that and leaves the test. If it throws, the catch
    // checks the exact message.
    try {
      open_url_in_default_browser(ui, "https://example.com/");
      QFAIL("no failure reported");
    } catch (const std::runtime_error& error) {
      QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Failed to open URL in default browser"));
    }
    // The same call must now pass without an exception. The count of two below covers both
    // attempts, the failed one included.
    ui.open_url_result = true;
    open_url_in_default_browser(ui, "https://example.com/");
    QCOMPARE(ui.opened_urls.size(), size_t(2));
  }

  void about_box_shows_version_current_year_and_contact() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    // The scripted answer lets trigger return with the box already closed, so its contents can be
    // read from ui.boxes straight afterwards.
    ui.message_box_answers.push_back(ScriptedModalUi::press_default());
    window.findChild<QAction*>("about_action")->trigger();
    QCOMPARE(ui.boxes.size(), size_t(1));
    const testing::ShownBox& box = ui.boxes.front();
    QCOMPARE(box.title, QStringLiteral("About"));
    QCOMPARE(box.icon, QMessageBox::Information);
    QCOMPARE(box.button_texts, QStringList{"OK"});
    // Splitting keeps empty parts, so six lines mean exactly five line breaks: a blank line added
    // for spacing would fail.
    const QStringList lines = box.text.split('\n');
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[0], QString::fromUtf8("Tabulon \u2014 Arrange and print your photos in beautiful grids."));
    QCOMPARE(lines[1], QStringLiteral("Version: 1.1.0"));
    // The year is read from the clock during the run, so the expected text does not age.
    QVERIFY2(lines[2].contains(QString::number(QDate::currentDate().year())), qPrintable(lines[2]));
    QVERIFY(lines[2].contains(QString::fromUtf8(RIGHTS_HOLDER)));
    QCOMPARE(lines[3], QStringLiteral("For any enquiries, feedback, or problem reports, please contact us at:"));
    QCOMPARE(lines[4], QString::fromUtf8(CONTACT_EMAIL));
    QCOMPARE(lines[5], QStringLiteral("Thank you for using Tabulon!"));
  }

  void website_follows_the_language_in_effect_and_ignores_failure() {
    ScriptedModalUi ui;
    ui.open_url_result = false;
    MainWindow window(&ui);
    // The browser fails here too, but unlike the feedback form this action shows nothing to the
    // user: neither a box nor a dialog may appear.
    window.findChild<QAction*>("visit_website_action")->trigger();
    QCOMPARE(ui.opened_urls.back(), QUrl(QString::fromUtf8(TABULON_WEBPAGE_EN)));
    QVERIFY(ui.boxes.empty() && ui.dialog_titles.empty());

    // The first window is still open and English. The setting reaches the second one because it is
    // stored before that window is built; back() then picks the newest address.
    QSettings(QStringLiteral("Tabulon"), QStringLiteral("Tabulon")).setValue("language", "ja");
    MainWindow japanese(&ui);
    japanese.findChild<QAction*>("visit_website_action")->trigger();
    QCOMPARE(ui.opened_urls.back(), QUrl(QString::fromUtf8(TABULON_WEBPAGE_JA)));
  }

  void caption_check_marks_follow_a_loaded_project() {
    QTemporaryDir folder;
    const QString project_path = folder.filePath("captions.tabulon");
    {
      // This window is gone before the next one is built, so the file is the sole carrier of the
      // changed switch.
      ScriptedModalUi ui;
      MainWindow window(&ui);
      // The switch starts ticked, so one trigger unticks it and turns include_filename off.
      window.findChild<QAction*>("filename_action")->trigger();
      QVERIFY(!project(window).include_filename);
      ui.save_file_name_answers.push_back(project_path);
      window.findChild<QAction*>("save_project_as_action")->trigger();
      QVERIFY(QFile::exists(project_path));
    }
    ScriptedModalUi ui;
    MainWindow window(&ui);
    // A new window starts with the file name ticked, so the cleared mark seen after loading must
    // come from the project.
    QVERIFY(child<QAction>(window, "filename_action")->isChecked());
    ui.open_file_name_answers.push_back(project_path);
    window.findChild<QAction*>("load_project_action")->trigger();
    QCOMPARE(window.model().file(), std::optional<QString>(project_path));
    QVERIFY(!project(window).include_filename);
    QVERIFY(!child<QAction>(window, "filename_action")->isChecked());

    // Toggling another switch reads all three marks, so the file name stays off.
    window.findChild<QAction*>("datetime_action")->trigger();
    // The timestamp goes from on to off, while the file name stays off and the page number on. Had
    // loading updated the project but not the marks, this toggle would have turned the file name
    // back on.
    QVERIFY(!project(window).include_datetime);
    QVERIFY(!project(window).include_filename);
    QVERIFY(project(window).include_page_number);
  }

  void choosing_the_stored_language_does_nothing_data() {
    QTest::addColumn<QString>("stored");  // empty: nothing stored, the system default (English) holds
    QTest::addColumn<QString>("chosen");
    QTest::newRow("default english") << QString() << "en";
    QTest::newRow("stored english") << "en"
                                    << "en";
    QTest::newRow("stored japanese") << "ja"
                                     << "ja";
  }

  void choosing_the_stored_language_does_nothing() {
    QFETCH(QString, stored);
    QFETCH(QString, chosen);
    // The empty row must leave the key unset, not store an empty text, because the check below
    // tells the two apart with contains().
    if (!stored.isEmpty()) stored_settings().setValue("language", stored);
    // Both kinds of run are tried because a real switch shows differently in them: a packaged
    // program asks, a development run starts a new process. Here neither may happen.
    for (const bool packaged : {true, false}) {
      set_packaged(packaged);
      ScriptedModalUi ui;
      MainWindow window(&ui);
      bool started = false;
      window.set_process_starter([&](const QString&, const QStringList&, const QString&) {
        return started = true;
      });
      language_action(window, chosen.toLatin1().constData())->trigger();
      QVERIFY(ui.boxes.empty());
      QVERIFY(!started);
      QVERIFY(!QFile::exists(TEMP_PROJECT_PATH));
      // Choosing English while nothing is stored must not write the key: the system default stays
      // in charge.
      QCOMPARE(stored_settings().contains("language"), !stored.isEmpty());
      QCOMPARE(child<QActionGroup>(window, "language_group")->checkedAction(), language_action(window, chosen.toLatin1().constData()));
    }
  }

  void declining_the_restart_keeps_the_new_language_stored() {
    set_packaged(true);
    ScriptedModalUi ui;
    MainWindow window(&ui);

    // The new language is stored whatever the answer: No stops the closing and the writing of the
    // temporary project, not the choice.
    ui.message_box_answers.push_back(ScriptedModalUi::press(QMessageBox::No));
    language_action(window, "ja")->trigger();
    QCOMPARE(ui.boxes.size(), size_t(1));
    QCOMPARE(ui.boxes[0].title, QStringLiteral("Restart Required"));
    QCOMPARE(ui.boxes[0].icon, QMessageBox::Question);
    QCOMPARE(ui.boxes[0].default_button_text, QStringLiteral("Yes"));
    QCOMPARE(ui.boxes[0].text,
             QStringLiteral("Switching languages requires closing the program. The current project will be saved "
                            "automatically and will be loaded automatically the next time the program is opened.\n"
                            "Once the program is closed, please reopen the program manually.\n"
                            "Do you wish continue?"));
    QCOMPARE(stored_settings().value("language").toString(), QStringLiteral("ja"));
    QVERIFY(!QFile::exists(TEMP_PROJECT_PATH));
    // The interface keeps its language, and the mark stays on the stored choice.
    QCOMPARE(window.language(), QStringLiteral("en"));
    QCOMPARE(child<QActionGroup>(window, "language_group")->checkedAction(), language_action(window, "ja"));

    // Japanese is stored now: choosing it again asks nothing.
    language_action(window, "ja")->trigger();
    QCOMPARE(ui.boxes.size(), size_t(1));

    // Back to English is a switch again: stored and asked, declined with Escape.
    ui.message_box_answers.push_back(ScriptedModalUi::press_escape());
    // The choice is compared with the stored language, not the one on screen. This window is still
    // English, yet with "ja" stored, choosing English counts as a change and asks again.
    language_action(window, "en")->trigger();
    QCOMPARE(ui.boxes.size(), size_t(2));
    QCOMPARE(stored_settings().value("language").toString(), QStringLiteral("en"));
    QVERIFY(!QFile::exists(TEMP_PROJECT_PATH));
  }

  void website_follows_the_language_in_effect_not_the_stored_one() {
    set_packaged(true);
    ScriptedModalUi ui;
    MainWindow window(&ui);
    ui.message_box_answers.push_back(ScriptedModalUi::press(QMessageBox::No));
    // After this the two languages differ: "ja" is stored while the window still runs in English.
    // The links must follow the window.
    language_action(window, "ja")->trigger();
    QCOMPARE(stored_settings().value("language").toString(), QStringLiteral("ja"));
    window.findChild<QAction*>("visit_website_action")->trigger();
    window.findChild<QAction*>("send_feedback_action")->trigger();
    QCOMPARE(ui.opened_urls.size(), size_t(2));
    QCOMPARE(ui.opened_urls[0], QUrl(QString::fromUtf8(TABULON_WEBPAGE_EN)));
    QVERIFY(ui.opened_urls[1].toString().startsWith(QString::fromUtf8(FEEDBACK_FORM_URL_EN)));
  }

  void accepting_the_restart_carries_the_work_to_the_next_start() {
    set_packaged(true);
    QTemporaryDir photos;
    const QString photo = photos.filePath("photo.png");
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(photo));

    // Both are declared outside the block because they are compared with the second window after
    // the first is destroyed.
    SettingsRecord before;
    const QString saved = photos.filePath("trip.tabulon");
    {
      ScriptedModalUi ui;
      MainWindow window(&ui);
      window.model().add_images({photo.toStdString()}, false);
      window.rotate_image_cw(photo.toStdString());
      child<QAction>(window, "filename_action")->trigger();
      window.model().set_font(project(window).font_path, 31);
      // Saved to a file, then changed again: the work after the restart is that file's, unsaved.
      ui.save_file_name_answers.push_back(saved);
      window.save_project_as();
      combo(window, "paper_size_combo")->setCurrentIndex(2);  // A4 landscape: the layout list changes too
      combo(window, "export_type_combo")->setCurrentText("PDF");
      // Taken after the last project change and before the window's size and zoom are set; those
      // two are checked separately after the restart.
      before = window.model().record();
      // Guards the index chosen above: if the order of the paper sizes changed, this would fail
      // here rather than let the test run with another size.
      QCOMPARE(QString::fromStdString(before["paper_size"].get<std::string>()),
               QString::fromUtf8(KEY_SIZE_A4_LANDSCAPE));
      window.resize(1600, 900);
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      child<QSlider>(window, "zoom_slider")->setValue(42);

      // Only the restart question is asked: the work goes to the temporary project, not lost.
      ui.message_box_answers.push_back(ScriptedModalUi::press_default());
      // Quitting has an effect only on a running event loop, so the trigger is posted and runs
      // once exec has started. Called directly, its quit would be lost and the loop would end with
      // 99.
      QTimer::singleShot(0, &window, [&] { language_action(window, "ja")->trigger(); });
      QCOMPARE(run_event_loop_until_quit(), 0);
      QCOMPARE(ui.boxes.size(), size_t(1));
      QVERIFY(!window.isVisible());
      QVERIFY(QFile::exists(TEMP_PROJECT_PATH));
    }
    QCOMPARE(stored_settings().value("language").toString(), QStringLiteral("ja"));

    ScriptedModalUi ui;
    MainWindow restarted(&ui);
    // A size other than 1600 by 900 is set first, so the later match can come only from
    // restore_view.
    restarted.resize(1800, 1000);
    restarted.restore_view();
    QCOMPARE(restarted.language(), QStringLiteral("ja"));
    // Comparing whole records covers the photo, its rotation, the font size and the captions, as
    // well as the paper size and export type changed after saving.
    QCOMPARE(restarted.model().record(), before);
    // The temporary project serves one start: were it left in place, the following start would
    // take up the same work again.
    QVERIFY(!QFile::exists(TEMP_PROJECT_PATH));
    QCOMPARE(child<QAction>(restarted, "filename_action")->isChecked(), false);
    QCOMPARE(child<QAction>(restarted, "datetime_action")->isChecked(), true);
    QCOMPARE(child<QAction>(restarted, "page_number_action")->isChecked(), true);
    // Still the project of its file, with the window's size and zoom as they were.
    QCOMPARE(restarted.model().file(), std::optional<QString>(saved));
    QCOMPARE(restarted.size(), QSize(1600, 900));
    QCOMPARE(child<QSlider>(restarted, "zoom_slider")->value(), 42);
    // The changes made after saving are still unsaved: closing offers to save them to that file.
    ui.message_box_answers.push_back(ScriptedModalUi::press_text(QStringLiteral("Cancel")));
    // Cancel must give false, meaning do not close. The text asked about an existing project shows
    // that the window knows both the file and the unsaved changes.
    QVERIFY(!restarted._maybe_save_project());
    QCOMPARE(ui.boxes.size(), size_t(1));
    QCOMPARE(ui.boxes[0].text, QStringLiteral("Save changes to existing project before exiting?"));
  }

  void development_run_writes_the_project_and_restarts_without_asking() {
    set_packaged(false);
    ScriptedModalUi ui;
    MainWindow window(&ui);
    int starts = 0;
    bool file_written_before_start = false;
    window.set_process_starter([&](const QString&, const QStringList&, const QString&) {
      // Looked up at the moment of the start, because the new process reads this file: written any
      // later, it could be missed.
      file_written_before_start = QFile::exists(TEMP_PROJECT_PATH);
      ++starts;
      return true;
    });
    QTimer::singleShot(0, &window, [&] { language_action(window, "ja")->trigger(); });
    QCOMPARE(run_event_loop_until_quit(), 0);
    QVERIFY(ui.boxes.empty());
    QCOMPARE(starts, 1);
    QVERIFY(file_written_before_start);
    QCOMPARE(stored_settings().value("language").toString(), QStringLiteral("ja"));
  }

  // Work kept for the next start, and what that start's command line names: a restart after a
  // language switch hands on the arguments its work already took up; after a stop by a signal the
  // command line is the user's and is opened on top of the kept work.
  void the_next_start_opens_its_command_line_unless_a_restart_handed_it_on_data() {
    // The counts follow from one kept photo. A named photo is added to it, giving 2. A named
    // project is refused with Cancel, leaving 1. After a restart the named photo is the kept one
    // and is not opened again, leaving 1.
    QTest::addColumn<bool>("restarted");
    QTest::addColumn<bool>("names_a_project");
    QTest::addColumn<int>("photos_after");
    QTest::newRow("stopped, then started with a photo") << false << false << 2;
    QTest::newRow("stopped, then started with a project") << false << true << 1;
    QTest::newRow("restarted with the photo it had opened") << true << false << 1;
  }

  void the_next_start_opens_its_command_line_unless_a_restart_handed_it_on() {
    QFETCH(bool, restarted);
    QFETCH(bool, names_a_project);
    QFETCH(int, photos_after);
    QTemporaryDir dir;
    const QStringList photos = write_images(QDir(dir.path()), {"kept.png", "named.png"});
    const QString project_path = QDir(dir.path()).filePath("other.tabulon");
    // The other project holds named.png and is saved before the kept work is written, so that the
    // two differ in content though both hold one photo.
    if (names_a_project) {
      ScriptedModalUi ui;
      MainWindow window(&ui);
      window.model().add_images({photos[1].toStdString()}, false);
      ui.save_file_name_answers.push_back(project_path);
      window.save_project_as();
    }
    {
      ScriptedModalUi ui;
      MainWindow window(&ui);
      window.model().add_images({photos[0].toStdString()}, false);
      window.keep_work_for_next_start();  // what a stop by a signal and a language switch both do
    }
    // A restart names the photo that is already in the kept work; a start by the user names either
    // the second photo or the project.
    const QStringList named = {names_a_project ? project_path : (restarted ? photos[0] : photos[1])};
    // Plays the part of a restart by recording the arguments as handed on. They must equal those
    // given to open_command_line below.
    if (restarted) stored_settings().setValue("session/restart_arguments", named);

    ScriptedModalUi ui;
    MainWindow next(&ui);
    // Kept work is unsaved: a project named on the command line asks first, and Cancel keeps it.
    if (names_a_project) ui.message_box_answers.push_back(ScriptedModalUi::press_text(QStringLiteral("Cancel")));
    next.open_command_line(named);
    QVERIFY(QTest::qWaitFor([&] { return int(next.model().project().image_paths.size()) == photos_after; }));
    // Where one photo is expected, the kept one already satisfies the wait above before anything
    // else could arrive. Letting the background work finish and counting again catches a photo
    // added late.
    QVERIFY(wait_for_background(next));
    QCOMPARE(int(next.model().project().image_paths.size()), photos_after);
    // The count alone cannot tell the kept work from the named project, as both hold one photo.
    // The path shows that the kept one is still there, and first.
    QCOMPARE(QString::fromStdString(next.model().project().image_paths.front()), photos[0]);
    QCOMPARE(ui.boxes.size(), size_t(names_a_project ? 1 : 0));
    // The record is good for one start: if it stayed, a later command line of the user's could be
    // taken for a handed-on one.
    QVERIFY(!stored_settings().contains("session/restart_arguments"));
  }

  void restart_starts_a_detached_copy_then_quits_data() {
    QTest::addColumn<bool>("first_start_fails");
    QTest::newRow("started") << false;
    QTest::newRow("retried after a failed start") << true;
  }

  // The starter is replaced by one that records its calls, so no process is launched and the order
  // and timing of the attempts can be checked.
  void restart_starts_a_detached_copy_then_quits() {
    QFETCH(bool, first_start_fails);
    ScriptedModalUi ui;
    MainWindow window(&ui);
    struct Start {
      QString program;
      QStringList arguments;
      QString directory;
      qint64 at_ms;
    };
    std::vector<Start> starts;
    QElapsedTimer clock;
    window.set_process_starter([&](const QString& program, const QStringList& arguments,
                                        const QString& directory) {
      starts.push_back({program, arguments, directory, clock.elapsed()});
      // The call is recorded before this line, so the size is 1 during the first attempt. With
      // first_start_fails the first returns false and the second, at size 2, returns true.
      return !(first_start_fails && starts.size() == 1);
    });
    QTimer::singleShot(0, &window, [&] {
      // Started inside the loop, right before the restart, so building the window does not count
      // towards the measured times.
      clock.start();
      window.restart_app();
    });
    QCOMPARE(run_event_loop_until_quit(), 0);
    const qint64 quit_at = clock.elapsed();

    QCOMPARE(starts.size(), size_t(first_start_fails ? 2 : 1));
    for (const Start& start : starts) {
      QCOMPARE(start.program, QCoreApplication::applicationFilePath());
      // The first argument is the program's own path, which is passed separately, so mid(1) leaves
      // it out.
      QCOMPARE(start.arguments, QCoreApplication::arguments().mid(1));
      QCOMPARE(start.directory, QDir::currentPath());
    }
    QVERIFY(starts.front().at_ms < 150);
    // A failed start is not repeated at once: a second attempt at 160 ms passes, one at 100 ms
    // does not. The quit, with or without a retry, comes no earlier than 200 ms.
    if (first_start_fails) QVERIFY2(starts.back().at_ms >= 150, qPrintable(QString::number(starts.back().at_ms)));
    QVERIFY2(quit_at >= 200, qPrintable(QString::number(quit_at)));
  }
};

// Creates the QApplication that the windows need, then runs the slots. The moc include after it is
// required because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(MenusTest)
#include "menus_test.moc"

// Start-up: language choice, the Japanese catalogue, the application font, the window frame and
// the shared question box.
#include "app/startup.h"
#include "app/main_window.h"
#include "core/language.h"
#include "support/scripted_modal_ui.h"
#include "support/window_fixture.h"
#include "support/test_env.h"

#include <QAction>
#include <QActionGroup>
#include <QProcess>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <sstream>

using namespace tabulon;
using namespace tabulon::testing;
using tabulon::testing::ScriptedModalUi;

// Checks what a user meets when the program starts, by calling the start-up functions directly and
// by building a MainWindow. Functions that may report a problem take a stream, so each test passes
// its own and compares the text as well as the result. Windows are given a ScriptedModalUi, which
// answers message boxes from a queue and records them, so an answer has to be queued before the
// call that opens the box. The system locale case runs in a child process instead.
class StartupTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Qt Test calls this before every test function and every data row. Tests below change the
  // application location and the stored language without putting them back, so the next one relies
  // on this call.
  void init() { testing::prepare_test_environment(); }

  void stored_ja_with_missing_catalogue_reports_and_stays_english() {
    QTemporaryDir empty_app_dir;
    // The directory is empty, so the catalogue's path can be built but nothing can be loaded from
    // it.
    set_application_location({empty_app_dir.path().toStdString(), false});
    // The temporary QSettings is destroyed at the end of this statement, which writes the value
    // out before stored_language() reads it.
    QSettings(QStringLiteral("Tabulon"), QStringLiteral("Tabulon")).setValue("language", "ja");

    QTranslator translator;
    std::ostringstream out;
    QVERIFY(!install_translation(translator, stored_language(), out));
    // The message is compared whole, path included: for a directory /tmp/x it names
    // /tmp/x/translations/japanese.qm.
    const std::string expected = "Failed to load translation from: " + empty_app_dir.path().toStdString() +
                                 "/translations/japanese.qm\nError: Unknown error\n";
    QCOMPARE(out.str(), expected);
    // With no translator installed, tr() returns its source text.
    QCOMPARE(MainWindow::tr("No images selected."), QStringLiteral("No images selected."));

    // The language menu still shows the stored choice: the window's language is "ja".
    ScriptedModalUi ui;
    MainWindow window(&ui);
    QCOMPARE(window.language(), QStringLiteral("ja"));
    QCOMPARE(child<QActionGroup>(window, "language_group")->checkedAction()->objectName(), QStringLiteral("japanese_action"));
    QCOMPARE(window.windowTitle(), QString::fromUtf8("Untitled[*] \u2014 Tabulon"));
  }

  void catalogue_loads_and_translates() {
    QTranslator translator;
    std::ostringstream out;
    QVERIFY(install_translation(translator, QStringLiteral("ja"), out));
    QCOMPARE(out.str(), std::string("Translation loaded successfully.\n"));
    QCOMPARE(MainWindow::tr("No images selected."), QString::fromUtf8("画像が選択されていません。"));
    QCOMPARE(_constants_tr(std::string(KEY_SIZE_A4_LANDSCAPE)), QString::fromUtf8("A4 横向き（297×210 mm）"));
    // Takes the Japanese texts out again, since other tests compare against the English ones.
    QCoreApplication::removeTranslator(&translator);
  }

  void japanese_interface_also_translates_qt_own_texts() {
    QTranslator translator;
    QVERIFY(!install_qt_translation(translator, QStringLiteral("en")));
    QVERIFY(install_qt_translation(translator, QStringLiteral("ja")));
    // The standard buttons of file dialogs and message boxes.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("キャンセル"));
    QCoreApplication::removeTranslator(&translator);
  }

  void english_installs_nothing_and_prints_nothing() {
    QTranslator translator;
    std::ostringstream out;
    // False here means there was nothing to install. The empty stream tells this apart from a
    // failed load, which also returns false but prints the path.
    QVERIFY(!install_translation(translator, QStringLiteral("en"), out));
    QVERIFY(out.str().empty());
  }

  // Qt Test pairs this with the test of the same name by the _data suffix and runs that test once
  // per row. The German row covers a language without a catalogue, which falls back to English.
  void system_locale_decides_when_nothing_is_stored_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("japanese") << "ja_JP.UTF-8"
                              << "ja";
    QTest::newRow("english") << "en_US.UTF-8"
                             << "en";
    QTest::newRow("german") << "de_DE.UTF-8"
                            << "en";
  }

  void system_locale_decides_when_nothing_is_stored() {
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    // The system locale is read once per process, so ask a fresh one.
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL takes precedence over LANG and the other LC_ variables, so a value inherited from the
    // caller must be replaced here too.
    env.insert("LC_ALL", locale);
    env.insert("LANG", locale);
    env.insert("LANGUAGE", "");
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(TABULON_TEST_APP_DIR "/tests/startup_probe"), {});
    QVERIFY(probe.waitForFinished(30000));
    const QString output = QString::fromUtf8(probe.readAllStandardOutput());
    // The newline in the prefix makes this a match of the whole first line, so "language=en_US"
    // would not pass for "en".
    QVERIFY2(output.startsWith("language=" + expected + "\n"), qPrintable(output));
    // Both sides are booleans: the message must be present in the ja row and absent in the other
    // two.
    QCOMPARE(output.contains("Translation loaded successfully."), expected == "ja");
  }

  void application_font_is_the_shipped_rounded_font() {
    std::ostringstream out;
    const auto font = choose_application_font(out);
    QVERIFY(font.has_value());
    QVERIFY2(font->family().contains("Rounded"), qPrintable(font->family()));
    QVERIFY(out.str().empty());
  }

  void missing_application_font_reports() {
    QTemporaryDir empty_app_dir;
    set_application_location({empty_app_dir.path().toStdString(), false});
    std::ostringstream out;
    // A missing font gives an empty optional and one line of text, not an exception.
    QVERIFY(!choose_application_font(out).has_value());
    QCOMPARE(out.str(), std::string("Failed to load M PLUS Rounded 1c font.\n"));
  }

  void window_opens_with_title_size_and_splitter() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    window.resize(1800, 1000);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QString::fromUtf8("Untitled[*] \u2014 Tabulon"));
    QCOMPARE(window.size(), QSize(1800, 1000));
    auto* splitter = window.findChild<QSplitter*>("main_splitter");
    QVERIFY(splitter);
    QCOMPARE(splitter->count(), 2);
    QCOMPARE(project(window).font_size, 26);
    // Only the end of the path is compared, because what comes before it depends on where the
    // application is located.
    QVERIFY(QString::fromStdString(project(window).font_path).endsWith("resources/fonts/Poppins-Regular.ttf"));
    // This looks at the first entry in the map's own order, so a font that sorts ahead of this one
    // would fail the check.
    QCOMPARE(window.font_map().begin()->first, std::string("MPLUSRounded1c-Medium"));
    QVERIFY(ui.boxes.empty());
  }

  void ask_yes_no_defaults_to_no_and_labels_buttons_data() {
    QTest::addColumn<QString>("yes_text");
    QTest::addColumn<QString>("expected_yes");
    QTest::newRow("empty falls back") << QString() << "Yes";
    QTest::newRow("given") << "Restart"
                           << "Restart";
  }

  void ask_yes_no_defaults_to_no_and_labels_buttons() {
    QFETCH(QString, yes_text);
    QFETCH(QString, expected_yes);
    ScriptedModalUi ui;
    MainWindow window(&ui);
    // Queued first because _ask_yes_no returns only once its box has been answered.
    ui.message_box_answers.push_back(ScriptedModalUi::press_default());
    QCOMPARE(window._ask_yes_no("Title", "Text", QMessageBox::No, yes_text), QMessageBox::No);
    QCOMPARE(ui.boxes.back().title, QStringLiteral("Title"));
    QCOMPARE(ui.boxes.back().icon, QMessageBox::Question);
    QCOMPARE(ui.boxes.back().default_button_text, QStringLiteral("No"));
    QVERIFY(ui.boxes.back().button_texts.contains(expected_yes));
    QVERIFY(ui.boxes.back().button_texts.contains("No"));
  }

  // The three calls use one window and queue one answer each: Escape gives No, the default button
  // gives Yes when Yes is passed as the default, and pressing Yes gives Yes without that argument.
  void ask_yes_no_escape_is_no_and_yes_default_can_be_given() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    ui.message_box_answers.push_back(ScriptedModalUi::press_escape());
    QCOMPARE(window._ask_yes_no("T", "X"), QMessageBox::No);
    ui.message_box_answers.push_back(ScriptedModalUi::press_default());
    QCOMPARE(window._ask_yes_no("T", "X", QMessageBox::Yes), QMessageBox::Yes);
    ui.message_box_answers.push_back(ScriptedModalUi::press(QMessageBox::Yes));
    QCOMPARE(window._ask_yes_no("T", "X"), QMessageBox::Yes);
  }
};

// QTEST_MAIN creates the application object that the windows and fonts in these tests need.
QTEST_MAIN(StartupTest)
#include "startup_test.moc"

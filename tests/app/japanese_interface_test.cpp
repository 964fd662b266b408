// The window started in Japanese: the catalogue reaches every text the window and its dialogs show
// (a text looked up under the wrong context stays English), while the project keeps English keys.
#include "app/main_window.h"
#include "app/startup.h"
#include "support/scripted_modal_ui.h"
#include "support/window_fixture.h"
#include "support/test_env.h"

#include "app/font_dialog.h"
#include "app/image_table.h"
#include "core/app_paths.h"
#include "tabulon/build_config.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <sstream>

namespace {

// English words left in a text: runs of three or more Latin letters, once file patterns and names
// that stay as they are (the program, the formats, and "English" naming itself in the language
// menu so that a reader of English finds the way back) are set aside.
QStringList english_words(QString text) {
  text.remove(QRegularExpression(QStringLiteral("\\*[.A-Za-z{}]*")));
  // Header and footer tokens are typed as they are, in any language.
  text.remove(QRegularExpression(QStringLiteral("\\{(page|pages|project|date)\\}")));
  static const QStringList kept = {"Tabulon", "English", "JPG", "PNG", "PDF", "TIFF", "png", "jpg", "jpeg"};
  QStringList words;
  auto matches = QRegularExpression(QStringLiteral("[A-Za-z]{3,}")).globalMatch(text);
  while (matches.hasNext()) {
    const QString word = matches.next().captured();
    if (!kept.contains(word)) words << word;
  }
  return words;
}

// Every text a widget tree shows: titles, labels, buttons, list entries, headers and tool tips.
// Widgets named in `data_widgets` show the user's data (file and font names) and are skipped.
QStringList shown_texts(QWidget* root, const QStringList& data_widgets = {}) {
  QStringList texts{root->windowTitle()};
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* widget : widgets) {
    if (data_widgets.contains(widget->objectName())) continue;
    texts << widget->toolTip();
    if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
    if (auto* combo = qobject_cast<QComboBox*>(widget))
      for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    if (auto* table = qobject_cast<QTableView*>(widget))
      for (int column = 0; column < table->model()->columnCount(); ++column)
        texts << table->model()->headerData(column, Qt::Horizontal).toString();
  }
  return texts;
}

// Fails with the offending texts when any of them keeps an English word.
void expect_japanese(const QStringList& texts, const char* where) {
  QStringList english;
  for (const QString& text : texts)
    if (!english_words(text).isEmpty()) english << text;
  QVERIFY2(english.isEmpty(), qPrintable(QString::fromLatin1(where) + ": " + english.join(" | ")));
}

}  // namespace

using namespace tabulon;
using namespace tabulon::testing;
using tabulon::testing::ScriptedModalUi;

class JapaneseInterfaceTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    testing::prepare_test_environment();
    QSettings(QStringLiteral("Tabulon"), QStringLiteral("Tabulon")).setValue("language", "ja");
    std::ostringstream out;
    QVERIFY(install_translation(translator, QStringLiteral("ja"), out));
  }

  void cleanup() { QCoreApplication::removeTranslator(&translator); }

  void paper_sizes_are_shown_translated_and_kept_as_english_keys() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    QCOMPARE(combo(window, "paper_size_combo")->itemText(0), QString::fromUtf8("A4（210×297 mm）"));
    QCOMPARE(combo(window, "paper_size_combo")->itemText(1), QString::fromUtf8("レター（216×279 mm）"));
    QCOMPARE(combo(window, "image_fit_combo")->itemText(0), QString::fromUtf8("全体を表示"));
    QCOMPARE(std::string(term(project(window).paper).stored), std::string(KEY_SIZE_A4));

    // Choosing a translated entry selects the English key.
    combo(window, "paper_size_combo")->setCurrentIndex(2);
    QCOMPARE(combo(window, "paper_size_combo")->currentText(), QString::fromUtf8("A4 横向き（297×210 mm）"));
    QCOMPARE(std::string(term(project(window).paper).stored), std::string(KEY_SIZE_A4_LANDSCAPE));
  }

  void every_text_of_the_window_and_its_dialogs_is_japanese() {
    QTemporaryDir folder;
    const QString photo = folder.filePath(QString::fromUtf8("写真.png"));
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QVERIFY(image.save(photo));

    ScriptedModalUi ui;
    MainWindow window(&ui);
    window.resize(1800, 1000);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ui.open_file_names_answers.push_back({photo});
    child<QPushButton>(window, "add_button")->click();
    QVERIFY(wait_for_background(window));
    QCOMPARE(image_paths(window).size(), size_t(1));

    // The window with one image, and every menu entry.
    expect_japanese(shown_texts(&window), "window");
    QStringList menu_texts;
    for (QAction* action : window.menuBar()->findChildren<QAction*>()) menu_texts << action->text();
    expect_japanese(menu_texts, "menus");
    // File names in the list are the user's data; the header and the action cells are checked.
    MyImageTableWidget* table = image_table(window);
    QStringList table_texts;
    for (int column = 0; column < table->columnCount(); ++column)
      table_texts << table->model()->headerData(column, Qt::Horizontal).toString();
    for (const auto button : MyImageTableWidget::ROW_BUTTONS) table_texts << table->button_tooltip(button);
    expect_japanese(table_texts, "image list");

    // Question boxes: removing all images, the language switch of a packaged start.
    ui.message_box_answers.push_back(ScriptedModalUi::press(QMessageBox::No));
    child<QPushButton>(window, "remove_all_button")->click();
    set_application_location({TABULON_TEST_APP_DIR, true});
    ui.message_box_answers.push_back(ScriptedModalUi::press(QMessageBox::No));
    window.findChild<QAction*>("english_action")->trigger();
    // The About box, without the contact address and the rights holder's name.
    ui.message_box_answers.push_back(ScriptedModalUi::press_default());
    window.findChild<QAction*>("about_action")->trigger();
    // The unsaved-changes question of closing the project.
    ui.message_box_answers.push_back(ScriptedModalUi::press_escape());
    window.findChild<QAction*>("close_project_action")->trigger();
    QCOMPARE(ui.boxes.size(), size_t(4));
    QStringList box_texts;
    for (testing::ShownBox box : ui.boxes) {
      box.text.remove(QString::fromUtf8(CONTACT_EMAIL)).remove(QString::fromUtf8(RIGHTS_HOLDER));
      box_texts << box.title << box.text;
      for (const QString& button : box.button_texts)
        if (button != "OK") box_texts << button;
    }
    expect_japanese(box_texts, "question boxes");

    // File dialogs: export, save as, load.
    ui.save_file_name_answers.push_back(QString());
    child<QPushButton>(window, "export_button")->click();
    ui.save_file_name_answers.push_back(QString());
    window.findChild<QAction*>("save_project_as_action")->trigger();
    ui.open_file_name_answers.push_back(QString());
    window.findChild<QAction*>("load_project_action")->trigger();
    QStringList file_dialog_texts;
    for (const testing::FileDialogCall& call : ui.file_dialogs) file_dialog_texts << call.title << call.filter;
    expect_japanese(file_dialog_texts, "file dialogs");

    // The font dialog (font family and style names are data) and the feedback fallback (the address is data).
    QStringList dialog_texts;
    ui.dialog_answers.push_back([&](QDialog& dialog) {
      dialog_texts << shown_texts(&dialog, {"family_list", "style_combo"});
      return int(QDialog::Rejected);
    });
    window.findChild<QAction*>("font_action")->trigger();
    ui.open_url_result = false;
    ui.dialog_answers.push_back([&](QDialog& dialog) {
      dialog_texts << shown_texts(&dialog, {"feedback_url_text"});
      return int(QDialog::Rejected);
    });
    window.findChild<QAction*>("send_feedback_action")->trigger();
    QCOMPARE(ui.dialog_titles.size(), size_t(2));
    expect_japanese(dialog_texts, "dialogs");
  }

 private:
  QTranslator translator;
};

QTEST_MAIN(JapaneseInterfaceTest)
#include "japanese_interface_test.moc"

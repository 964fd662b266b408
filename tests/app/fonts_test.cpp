// Font selection: the font map the window builds, the font dialog, and the font command.
#include "app/font_dialog.h"
#include "app/main_window.h"
#include "support/scripted_modal_ui.h"
#include "support/test_env.h"
#include "support/window_fixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace tabulon;
using namespace tabulon::testing;
using tabulon::testing::ScriptedModalUi;

namespace {

// Insertion order is not alphabetical, and arial is in lower case. A dialog that kept the map
// order would start with MPLUSRounded1c-Medium, and one that sorted by plain character codes would
// put arial after Zed, so either mistake shows in the lists compared below.
OrderedMap<std::string, std::string> sample_map() {
  OrderedMap<std::string, std::string> fonts;
  fonts.set("MPLUSRounded1c-Medium", "/app/fonts/MPLUSRounded1c-Medium.ttf");
  fonts.set("Poppins-Regular", "/app/fonts/Poppins-Regular.ttf");
  fonts.set("arial", "/usr/share/fonts/arial.ttf");
  fonts.set("Zed", "/usr/share/fonts/Zed.otf");
  fonts.set("Alias", "/usr/share/fonts/arial.ttf");  // same file under a second name
  return fonts;
}

QStringList combo_items(const QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

// The search hides rows and does not take them out, so count() includes hidden families as well.
// shown_only gives what the user sees; the default gives the whole list.
QStringList list_items(const QListWidget* list, bool shown_only = false) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i)
    if (!shown_only || !list->item(i)->isHidden()) items << list->item(i)->text();
  return items;
}

// The image is empty because the tests here only count cache entries and never look at the
// picture, so no file has to be decoded.
CacheEntry some_entry() { return CacheEntry{RgbImage(), std::nullopt, 10}; }

}  // namespace

class FontsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() { testing::prepare_test_environment(); }
  // Some tests write font files into .fonts, and a window built by a later test would find them
  // there. Cleanup also runs after a failed or skipped test, so nothing is left behind either way.
  void cleanup() {
    // Only ever tidy the private home folder the test runner provides.
    if (QDir::homePath().endsWith("/test-env/home")) QDir(QDir::homePath() + "/.fonts").removeRecursively();
  }

  // Files that cannot be read (these paths do not exist) are listed under their map names; one
  // file under two names is listed once.
  void dialog_lists_families_ignoring_case_and_finds_the_current_font_by_path() {
    FontDialog dialog(nullptr, sample_map(), "/usr/share/fonts/arial.ttf", 30);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Select Font"));
    QCOMPARE(list_items(dialog.family_list), (QStringList{"arial", "MPLUSRounded1c-Medium", "Poppins-Regular", "Zed"}));
    QCOMPARE(dialog.family_list->currentItem()->text(), QStringLiteral("arial"));
    // There is no readable file to take style names from, so a single Regular stands in for them.
    QCOMPARE(combo_items(dialog.style_combo), QStringList{"Regular"});
    QCOMPARE(dialog.get_selected(), std::make_pair(std::string("/usr/share/fonts/arial.ttf"), 30));

    QVERIFY(dialog.select("Zed"));
    dialog.size_spin->setValue(12);
    QCOMPARE(dialog.get_selected(), std::make_pair(std::string("/usr/share/fonts/Zed.otf"), 12));
    // Alias was folded into arial, and Zed has no Bold, so both calls return false. The check
    // after them shows that a failed select leaves the earlier choice in place.
    QVERIFY(!dialog.select("Alias"));
    QVERIFY(!dialog.select("Zed", "Bold"));
    QCOMPARE(dialog.get_selected().first, std::string("/usr/share/fonts/Zed.otf"));
  }

  // Real fonts are listed by family with their styles, each family drawn in its own face, and the
  // sample line follows the chosen face; the search box narrows the list without losing the choice
  // while it still matches, and never leaves a hidden family chosen.
  void dialog_shows_families_in_their_faces_and_searches() {
    OrderedMap<std::string, std::string> fonts;
    // The map names are not what the dialog should show here: the readable file behind
    // MPLUSRounded1c-Medium is listed by its family, Rounded Mplus 1c.
    fonts.set("MPLUSRounded1c-Medium", load_font_path(APP_FONT_FILENAME));
    fonts.set("Poppins-Regular", load_font_path(DEFAULT_CAPTION_FONT_FILENAME));
    const QString dejavu = QStringLiteral("/usr/share/fonts/truetype/dejavu/");
    // DejaVu is not installed on every machine. The style checks need all three files, so they run
    // only when none is missing; the rest of the test runs anyway.
    const bool have_dejavu = QFile::exists(dejavu + "DejaVuSans-Bold.ttf") && QFile::exists(dejavu + "DejaVuSans.ttf") &&
                             QFile::exists(dejavu + "DejaVuSans-ExtraLight.ttf");
    if (have_dejavu) {
      // Added as ExtraLight, Bold, regular, so the ExtraLight, Book, Bold order expected in the
      // style box cannot simply be the map order.
      fonts.set("DejaVuSans-ExtraLight", (dejavu + "DejaVuSans-ExtraLight.ttf").toStdString());
      fonts.set("DejaVuSans-Bold", (dejavu + "DejaVuSans-Bold.ttf").toStdString());
      fonts.set("DejaVuSans", (dejavu + "DejaVuSans.ttf").toStdString());
    }
    FontDialog dialog(nullptr, fonts, load_font_path(DEFAULT_CAPTION_FONT_FILENAME), 26);
    QStringList expected{"Poppins", "Rounded Mplus 1c"};
    if (have_dejavu) expected.prepend("DejaVu Sans");
    QCOMPARE(list_items(dialog.family_list), expected);
    QCOMPARE(dialog.family_list->currentItem()->text(), QStringLiteral("Poppins"));
    QCOMPARE(dialog.sample_label->text(), QStringLiteral("The quick brown fox"));
    for (int row = 0; row < dialog.family_list->count(); ++row) {
      const QListWidgetItem* item = dialog.family_list->item(row);
      // QFontInfo reports the font Qt really found, while QFont::family() only repeats the name
      // asked for. A face that was not loaded would come back as some substitute and fail here.
      QCOMPARE(QFontInfo(item->font()).family(), item->text());
    }
    QCOMPARE(QFontInfo(dialog.sample_label->font()).family(), QStringLiteral("Poppins"));
    if (have_dejavu) {
      // Lighter first, but the family starts at its regular style, not its lightest.
      QVERIFY(dialog.select("DejaVu Sans"));
      QCOMPARE(combo_items(dialog.style_combo), (QStringList{"ExtraLight", "Book", "Bold"}));
      QCOMPARE(dialog.style_combo->currentText(), QStringLiteral("Book"));
      QCOMPARE(dialog.get_selected().first, (dejavu + "DejaVuSans.ttf").toStdString());
      dialog.style_combo->setCurrentIndex(2);
      QCOMPARE(dialog.get_selected().first, (dejavu + "DejaVuSans-Bold.ttf").toStdString());
      QVERIFY(QFontInfo(dialog.sample_label->font()).bold());
    }

    dialog.select("Poppins");
    // This matches only if the surrounding spaces are trimmed and case is ignored.
    dialog.search_edit->setText("  pop ");
    QCOMPARE(list_items(dialog.family_list, true), QStringList{"Poppins"});
    QCOMPARE(dialog.family_list->currentItem()->text(), QStringLiteral("Poppins"));
    // Poppins does not contain "plus", so its row is hidden and the choice has to move to the
    // family still shown.
    dialog.search_edit->setText("plus");
    QCOMPARE(list_items(dialog.family_list, true), QStringList{"Rounded Mplus 1c"});
    QCOMPARE(dialog.get_selected().first, load_font_path(APP_FONT_FILENAME));
    dialog.search_edit->clear();
    QCOMPARE(list_items(dialog.family_list, true), expected);
  }

  // The size box runs from 6 to 72: 2 is raised to 6, 500 is lowered to 72, and 26 passes
  // unchanged.
  void dialog_with_an_unknown_font_and_sizes_out_of_range_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("shown");
    QTest::newRow("below") << 2 << 6;
    QTest::newRow("above") << 500 << 72;
    QTest::newRow("inside") << 26 << 26;
  }

  void dialog_with_an_unknown_font_and_sizes_out_of_range() {
    QFETCH(int, size);
    QFETCH(int, shown);
    FontDialog dialog(nullptr, sample_map(), "/projects/elsewhere/Missing.ttf", size);
    // No entry has the given path, so the first row is chosen. That is arial in the sorted list,
    // not the first entry of the map.
    QCOMPARE(dialog.family_list->currentRow(), 0);
    QCOMPARE(dialog.get_selected(), std::make_pair(std::string("/usr/share/fonts/arial.ttf"), shown));
    // The limit must also hold after the dialog is built: 100 becomes 72.
    dialog.size_spin->setValue(100);
    QCOMPARE(dialog.size_spin->value(), 72);
  }

  void system_fonts_join_the_map_after_the_shipped_ones() {
    if (!QDir::homePath().endsWith("/test-env/home")) QSKIP("needs the private home folder of ctest");
    QDir().mkpath(QDir::homePath() + "/.fonts/sub");
    // The first file has the name of a shipped font and must take its place. The second lies one
    // folder deeper, so it is found only if subfolders are searched too.
    for (const char* name : {"/.fonts/Poppins-Regular.ttf", "/.fonts/sub/arial.ttf"}) {
      QFile file(QDir::homePath() + name);
      // Opening for writing is enough to create the file, and nothing is written to it.
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const std::string own_poppins = (QDir::homePath() + "/.fonts/Poppins-Regular.ttf").toStdString();
    auto it = window.font_map().begin();
    QCOMPARE(it->first, std::string("MPLUSRounded1c-Medium"));
    ++it;
    QCOMPARE(it->first, std::string("Poppins-Regular"));
    QCOMPARE(it->second, own_poppins);  // replaced in place
    // The new project's font follows the replacement too, so it is not a path fixed to the shipped
    // file.
    QCOMPARE(project(window).font_path, own_poppins);
    QVERIFY(window.font_map().contains("arial"));

    // The two stand-ins here are empty files, so they are listed under their file names.
    FontDialog dialog(&window, window.font_map(), project(window).font_path, project(window).font_size);
    const QStringList items = list_items(dialog.family_list);
    QCOMPARE(items.count("Poppins-Regular"), 1);
    QVERIFY(!items.contains("Poppins"));  // the shipped file was replaced, so it is not offered
    QVERIFY(items.contains("Rounded Mplus 1c"));
    QCOMPARE(dialog.family_list->currentItem()->text(), QStringLiteral("Poppins-Regular"));
    QCOMPARE(dialog.get_selected().first, own_poppins);
  }

  void font_command_accepted_sets_font_and_keeps_the_decodes() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const std::string mplus = *window.font_map().find("MPLUSRounded1c-Medium");
    window.preview().thumbnails().put("/img/a.jpg", some_entry());
    // The scripted UI passes the open dialog to this function, which acts as the user would and
    // returns the dialog's result. It must be queued before open_font_dialog, which asks for it.
    ui.dialog_answers.push_back([](QDialog& dialog) {
      auto& font_dialog = dynamic_cast<FontDialog&>(dialog);
      // QVERIFY does a plain return by default and does not fit in a lambda that returns int.
      // Answering Rejected leaves font and size as they were, so the checks after the call fail
      // instead.
      if (!font_dialog.select("Rounded Mplus 1c", "Medium")) return int(QDialog::Rejected);
      font_dialog.size_spin->setValue(40);
      return int(QDialog::Accepted);
    });
    window.open_font_dialog();
    QCOMPARE(ui.dialog_titles, std::vector<QString>{"Select Font"});
    QCOMPARE(project(window).font_path, mplus);
    QCOMPARE(project(window).font_size, 40);
    // The decoded photos stay: the new cells are resampled from them.
    QCOMPARE(window.preview().thumbnails().size(), std::size_t{1});

    // OK without a change still starts from fresh thumbnails.
    window.preview().thumbnails().put("/img/a.jpg", some_entry());
    // The dialog is accepted untouched, with the font and size already in use. This empties the
    // cache, while the real change above kept its entry.
    ui.dialog_answers.push_back([](QDialog&) { return int(QDialog::Accepted); });
    window.open_font_dialog();
    QCOMPARE(project(window).font_path, mplus);
    QCOMPARE(window.preview().thumbnails().size(), std::size_t{0});
  }

  void font_command_renders_once_when_accepted_and_never_when_rejected() {
    QTemporaryDir dir;
    ScriptedModalUi ui;
    MainWindow window(&ui);
    // The photo is added before the log starts, so the page rendered for adding it is not counted.
    testing::choose_images(window, ui, testing::write_images(QDir(dir.path()), {"one.jpg"}));
    testing::RenderLog renders(window);
    ui.dialog_answers.push_back([](QDialog&) { return int(QDialog::Rejected); });
    window.open_font_dialog();
    // Pages render in the background, so a count of zero read straight away would prove nothing.
    QVERIFY(testing::wait_for_background(window));
    QCOMPARE(renders.count(), 0);
    ui.dialog_answers.push_back([](QDialog&) { return int(QDialog::Accepted); });
    window.open_font_dialog();
    QVERIFY(testing::wait_for_background(window));
    QCOMPARE(renders.count(), 1);
  }

  // A font that opens but cannot draw its glyphs would fail every caption and export: it is
  // refused when chosen, with a message, and the font in use stays.
  void a_damaged_font_is_refused_when_chosen() {
    QTemporaryDir dir;
    QFile good(QString::fromStdString(load_font_path(DEFAULT_CAPTION_FONT_FILENAME)));
    QVERIFY(good.open(QIODevice::ReadOnly));
    QByteArray bytes = good.readAll();
    // Reads an unsigned big-endian number of count bytes, the byte order of font files. The quint8
    // cast matters where char is signed: 0xFF would otherwise extend to a negative value and spoil
    // the upper bits.
    const auto be = [&](int at, int count) {
      quint32 value = 0;
      for (int i = 0; i < count; ++i) value = (value << 8) | quint8(bytes[at + i]);
      return value;
    };
    // Renamed (same length, in both name encodings) so that it is a family of its own and not a
    // second copy of the shipped Poppins.
    bytes.replace(QByteArray("Poppins"), QByteArray("Damaged"));
    // The length is given because the text holds zero bytes, at which a plain C string would end:
    // 7 letters of 2 bytes make 14.
    bytes.replace(QByteArray("\0P\0o\0p\0p\0i\0n\0s", 14), QByteArray("\0D\0a\0m\0a\0g\0e\0d", 14));
    // Walks the font's table directory: the table count is at byte 4, and records of 16 bytes
    // start at byte 12, so the third one (t = 2) is at 44. Each has its tag first, the table's
    // offset at +8 and its length at +12.
    for (quint32 t = 0; t < be(4, 2); ++t) {
      const int record = 12 + 16 * int(t);
      if (bytes.mid(record, 4) != "glyf") continue;
      // Only the outline data is overwritten, with 0xFF and 0x7F in turn. The directory and the
      // names stay whole, so the font can still be opened and listed.
      for (quint32 k = 0; k < be(record + 12, 4); ++k) bytes[int(be(record + 8, 4) + k)] = char(k % 2 ? 0x7F : 0xFF);
    }
    // Offered as the system offers fonts: from the private home's font folder.
    if (!QDir::homePath().endsWith("/test-env/home")) QSKIP("needs the private home folder of ctest");
    QDir().mkpath(QDir::homePath() + "/.fonts");
    const QString damaged = QDir::homePath() + "/.fonts/Damaged.ttf";
    QFile out(damaged);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    // Closing flushes the buffered bytes, so the window built next finds the complete file.
    out.close();

    ScriptedModalUi ui;
    MainWindow window(&ui);
    QVERIFY(window.font_map().contains("Damaged"));
    const std::string before = project(window).font_path;
    const int size_before = project(window).font_size;
    ui.dialog_answers.push_back([](QDialog& dialog) {
      auto& font_dialog = dynamic_cast<FontDialog&>(dialog);
      if (!font_dialog.select("Damaged")) return int(QDialog::Rejected);
      // The size is changed along with the font because a refusal has to drop the whole answer,
      // not just the path.
      font_dialog.size_spin->setValue(40);
      return int(QDialog::Accepted);
    });
    ui.message_box_answers.push_back(ScriptedModalUi::press(QMessageBox::Ok));
    window.open_font_dialog();
    QCOMPARE(ui.boxes.size(), std::size_t{1});
    QCOMPARE(ui.boxes[0].title, QStringLiteral("Font Not Usable"));
    // Only the start is compared; the reason after the colon is left open.
    QVERIFY2(ui.boxes[0].text.startsWith("The font " + damaged + " cannot be used: "), qPrintable(ui.boxes[0].text));
    QCOMPARE(project(window).font_path, before);
    QCOMPARE(project(window).font_size, size_before);
  }

  void font_command_rejected_changes_nothing() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    const std::string before = project(window).font_path;
    window.preview().thumbnails().put("/img/a.jpg", some_entry());
    ui.dialog_answers.push_back([](QDialog& dialog) {
      // 60 differs from the 26 the project starts with, so a value applied in spite of the
      // rejection would show.
      dynamic_cast<FontDialog&>(dialog).size_spin->setValue(60);
      return int(QDialog::Rejected);
    });
    window.open_font_dialog();
    QCOMPARE(project(window).font_path, before);
    QCOMPARE(project(window).font_size, 26);
    QCOMPARE(window.preview().thumbnails().size(), std::size_t{1});
  }
};

QTEST_MAIN(FontsTest)
#include "fonts_test.moc"

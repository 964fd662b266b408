// Export from the window: the save dialog, the extension rule, numbered files, the status texts
// and what a failure leaves on disk.
#include "app/main_window.h"
#include "app/progress_dialog.h"
#include "app/ui_utils.h"
#include "core/project/project_file.h"
#include "support/scripted_modal_ui.h"
#include "support/test_env.h"
#include "support/window_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QtTest>

using namespace tabulon;
using namespace tabulon::testing;
using tabulon::testing::ScriptedModalUi;

namespace {

// Exports from a real window into temporary folders and checks the status line against what is
// really on disk. A test chooses photos, layout and format, queues the save dialog's answer in
// ScriptedModalUi and calls export_files. That call returns when the export is over, so the folder
// can be listed straight after it. The number of photos and the layout fix the number of pages,
// and with it whether file names are numbered. Failures are brought about by folders that are
// missing or that stand where a file should go.
void select_format(MainWindow& window, const QString& key) {
  const int index = combo(window, "export_type_combo")->findText(key);
  QVERIFY(index >= 0);
  combo(window, "export_type_combo")->setCurrentIndex(index);
}

// Matches the visible text. A failed QVERIFY returns from this helper only, and the test goes on
// with the layout it had.
void select_layout(MainWindow& window, const QString& layout) {
  const int index = combo(window, "image_layout_combo")->findText(layout);
  QVERIFY(index >= 0);
  combo(window, "image_layout_combo")->setCurrentIndex(index);
}

// Everything in the folder, hidden entries too, so a left-over temporary file shows.
QStringList entries(const QDir& dir) {
  // Hidden is needed for more than temporary files: on Unix an export named ".jpg.jpg" is itself a
  // hidden file. Sorting by name gives lists that can be compared directly.
  return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Gives back standard output and nothing else. A tool that is not installed, or takes longer than
// a minute, yields empty or partial text, so the caller's comparison fails instead of the test
// hanging.
QString run_tool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(60000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

class ExportTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() { testing::prepare_test_environment(); }

  // No answer is queued for a save dialog: the export has to stop before it asks for a name.
  void without_images_says_so_and_opens_no_dialog() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    window.export_files();
    QCOMPARE(status_text(window), QStringLiteral("No images to export."));
    QVERIFY(ui.file_dialogs.empty());
  }

  void dialog_title_and_filter_follow_the_format_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    QTest::newRow("JPG") << "JPG"
                         << "Save JPG"
                         << "JPG Files (*.jpg)";
    QTest::newRow("PNG") << "PNG"
                         << "Save PNG"
                         << "PNG Files (*.png)";
    QTest::newRow("PDF") << "PDF"
                         << "Save PDF"
                         << "PDF Files (*.pdf)";
    QTest::newRow("TIFF") << "TIFF"
                          << "Save TIFF"
                          << "TIFF Files (*.tiff)";
  }

  // Cancelling changes nothing, not even the status line.
  void dialog_title_and_filter_follow_the_format() {
    QFETCH(QString, key);
    QFETCH(QString, title);
    QFETCH(QString, filter);
    QTemporaryDir dir;
    ScriptedModalUi ui;
    MainWindow window(&ui);
    testing::choose_images(window, ui, testing::write_images(QDir(dir.path()), {"a.jpg"}));
    select_format(window, key);
    const QString status = status_text(window);
    // An empty name is what a cancelled save dialog gives.
    ui.save_file_name_answers.push_back(QString());
    // Drops whatever choosing the photos recorded, so the single entry expected below is the save
    // dialog.
    ui.file_dialogs.clear();
    window.export_files();
    QCOMPARE(ui.file_dialogs.size(), std::size_t{1});
    QCOMPARE(ui.file_dialogs[0].kind, QStringLiteral("save"));
    QCOMPARE(ui.file_dialogs[0].title, title);
    QCOMPARE(ui.file_dialogs[0].filter, filter);
    // The dialog starts in a folder of its own, never among the photos: here, with no export made
    // and no Pictures folder, at home.
    QCOMPARE(ui.file_dialogs[0].dir, QDir::homePath());
    QCOMPARE(status_text(window), status);
    QCOMPARE(entries(QDir(dir.path())), QStringList({"a.jpg"}));
  }

  // JPG and PNG write one file a page, numbered from 1 when there is more than one page; PDF and
  // TIFF put every page into one file.
  void numbered_files_and_the_extension_rule_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("images");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("files");
    // %1 stands for the output folder, known only once the test runs. With several files the text
    // says N in place of the number.
    QTest::addColumn<QString>("status");
    // 2×2: four images a page.
    QTest::newRow("three JPG pages") << "JPG" << 9 << "prints"
                                     << QStringList{"prints_1.jpg", "prints_2.jpg", "prints_3.jpg"}
                                     << "Exported 3 JPG files to %1/prints_N.jpg successfully!";
    // Four photos fill exactly one page, so the name gets no number.
    QTest::newRow("one JPG page") << "JPG" << 4 << "prints" << QStringList{"prints.jpg"}
                                  << "Exported to %1/prints.jpg successfully!";
    // An extension that differs only in case is kept on disk, while the status line spells it in
    // lower case.
    QTest::newRow("upper-case JPG") << "JPG" << 5 << "prints.JPG" << QStringList{"prints_1.JPG", "prints_2.JPG"}
                                    << "Exported 2 JPG files to %1/prints_N.jpg successfully!";
    // "jpeg" is replaced by the format's own extension and not kept as an alternative spelling.
    QTest::newRow("jpeg") << "JPG" << 1 << "prints.jpeg" << QStringList{"prints.jpg"}
                          << "Exported to %1/prints.jpg successfully!";
    // A name that is nothing but ".jpg" counts as having no extension, so one is added after it.
    QTest::newRow("leading dot") << "JPG" << 1 << ".jpg" << QStringList{".jpg.jpg"}
                                 << "Exported to %1/.jpg.jpg successfully!";
    QTest::newRow("two PNG pages") << "PNG" << 6 << "sheet.png" << QStringList{"sheet_1.png", "sheet_2.png"}
                                   << "Exported 2 PNG files to %1/sheet_N.png successfully!";
    // Another format's extension is replaced, not extended to "prints.png.pdf". Nine photos make
    // three pages, yet there is one file and no number.
    QTest::newRow("PDF named png") << "PDF" << 9 << "prints.png" << QStringList{"prints.pdf"}
                                   << "Exported to %1/prints.pdf successfully!";
    QTest::newRow("tif") << "TIFF" << 6 << "prints.tif" << QStringList{"prints.tiff"}
                         << "Exported to %1/prints.tiff successfully!";
  }

  void numbered_files_and_the_extension_rule() {
    QFETCH(QString, key);
    QFETCH(int, images);
    QFETCH(QString, chosen);
    QFETCH(QStringList, files);
    QFETCH(QString, status);
    // Separate folders, so the listing of the output folder holds nothing but what the export
    // wrote.
    QTemporaryDir photos_dir, out_dir;
    ScriptedModalUi ui;
    MainWindow window(&ui);
    testing::choose_images(window, ui, testing::write_images(QDir(photos_dir.path()), testing::numbered_names(images)));
    select_layout(window, QStringLiteral("2×2"));
    select_format(window, key);
    // Taken after layout and format are chosen, so a difference later could come only from the
    // export.
    const SettingsRecord before = window.model().record();

    ui.save_file_name_answers.push_back(QDir(out_dir.path()).filePath(chosen));
    window.export_files();
    QCOMPARE(status_text(window), status.arg(out_dir.path()));
    QStringList expected = files;
    expected.sort();
    QCOMPARE(entries(QDir(out_dir.path())), expected);
    // The project state is untouched by an export.
    QVERIFY(records_equal(window.model().record(), before));
  }

  void multi_page_files_hold_every_page_at_300_dpi() {
    QTemporaryDir photos_dir, out_dir;
    ScriptedModalUi ui;
    MainWindow window(&ui);
    testing::choose_images(window, ui, testing::write_images(QDir(photos_dir.path()), testing::numbered_names(30)));
    // Guards the sum the test relies on: 30 photos at 24 a page make 2 pages.
    QCOMPARE(page_spec(project(window)).rows * page_spec(project(window)).columns, 24);

    select_format(window, QStringLiteral("PDF"));
    ui.save_file_name_answers.push_back(QDir(out_dir.path()).filePath("all"));
    window.export_files();
    // Asking for pages 1 to 2 makes pdfinfo print a size for each page, which is why the size is
    // expected twice.
    const QString pdf = run_tool("pdfinfo", {"-f", "1", "-l", "2", QDir(out_dir.path()).filePath("all.pdf")});
    QVERIFY2(pdf.contains(QRegularExpression("Pages: +2\n")), qPrintable(pdf));
    // A4 at 300 dpi is 2480 by 3508 pixels, and 2480 / 300 × 72 = 595.2 points, 3508 / 300 × 72 =
    // 841.92. The size follows the whole pixels, not the exact 210 by 297 mm.
    QCOMPARE(pdf.count(QStringLiteral("595.2 x 841.92 pts")), 2);

    select_format(window, QStringLiteral("TIFF"));
    ui.save_file_name_answers.push_back(QDir(out_dir.path()).filePath("all"));
    window.export_files();
    const QString tiff = run_tool("tiffinfo", {QDir(out_dir.path()).filePath("all.tiff")});
    // A TIFF holds one directory for each page, so two directories mean both pages are in the
    // file.
    QCOMPARE(tiff.count(QStringLiteral("TIFF Directory")), 2);
    QCOMPARE(tiff.count(QStringLiteral("Resolution: 300, 300 pixels/inch")), 2);
    QCOMPARE(tiff.count(QStringLiteral("Image Width: 2480 Image Length: 3508")), 2);
  }

  // Exporting into the photos' own folder under their own names is refused with a reason, and
  // neither a photo nor anything else is written.
  void an_export_that_would_replace_a_photo_is_refused() {
    QTemporaryDir photos_dir;
    const QDir photos(photos_dir.path());
    const QStringList names{"IMG_1.jpg", "IMG_2.jpg", "IMG_3.jpg", "IMG_4.jpg", "IMG_5.jpg"};
    const QStringList paths = testing::write_images(photos, names);
    QFile original(paths[0]);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    ScriptedModalUi ui;
    MainWindow window(&ui);
    testing::choose_images(window, ui, paths);
    select_layout(window, QStringLiteral("2×2"));
    // Five photos at four a page make two pages, so the export would write IMG_1.jpg and
    // IMG_2.jpg, both of them photos of this project. The message names the first.
    ui.save_file_name_answers.push_back(photos.filePath("IMG"));
    window.export_files();
    QCOMPARE(status_text(window),
             QStringLiteral("Export refused: %1 is one of the images being exported.").arg(paths[0]));
    QCOMPARE(entries(photos), names);
    // Opened anew: had the photo been replaced through a rename, the earlier handle could still
    // read the old content.
    QFile after(paths[0]);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), bytes);
  }

  // Running as root, a folder without write permission still takes files; a folder that is not
  // there fails the same way.
  void a_folder_that_cannot_be_written_fails_and_writes_nothing() {
    QTemporaryDir photos_dir, out_dir;
    ScriptedModalUi ui;
    MainWindow window(&ui);
    testing::choose_images(window, ui, testing::write_images(QDir(photos_dir.path()), testing::numbered_names(5)));
    select_format(window, QStringLiteral("PNG"));
    // The folder "gone" does not exist, and the empty listing at the end shows that the export
    // does not create it either.
    ui.save_file_name_answers.push_back(QDir(out_dir.path()).filePath("gone/prints"));
    window.export_files();
    // The failure keeps its reason, as tabulon-render prints it.
    QVERIFY(status_text(window).startsWith(QStringLiteral("Failed to export to PNG due to an error: ")));
    // The operating system's own wording for the error ends the message, so the user learns the
    // cause.
    QVERIFY(status_text(window).endsWith(QStringLiteral("No such file or directory")));
    QVERIFY(entries(QDir(out_dir.path())).isEmpty());
  }

  // The third of five numbered files cannot be written: the first two stay.
  void a_failure_part_way_keeps_the_files_already_written() {
    QTemporaryDir photos_dir, out_dir;
    ScriptedModalUi ui;
    MainWindow window(&ui);
    testing::choose_images(window, ui, testing::write_images(QDir(photos_dir.path()), testing::numbered_names(20)));
    select_layout(window, QStringLiteral("2×2"));
    // A folder under the third file's name blocks that file, even for root. Twenty photos at four
    // a page make five pages, so two files come before it and two would come after.
    QDir(out_dir.path()).mkdir(QStringLiteral("prints_3.jpg"));
    ui.save_file_name_answers.push_back(QDir(out_dir.path()).filePath("prints.jpg"));
    window.export_files();
    QVERIFY(status_text(window).startsWith(QStringLiteral("Failed to export to JPG due to an error: ")));
    QVERIFY(status_text(window).endsWith(QStringLiteral("Is a directory")));
    // The third entry is the blocking folder itself. There is no prints_4.jpg: the export stops at
    // the first failure and does not skip the page.
    QCOMPARE(entries(QDir(out_dir.path())), QStringList({"prints_1.jpg", "prints_2.jpg", "prints_3.jpg"}));
  }

  // A PDF or TIFF is written beside its name and renamed when complete: when that fails, nothing
  // else is left behind.
  void a_failed_document_leaves_no_partial_file() {
    QTemporaryDir photos_dir, out_dir;
    ScriptedModalUi ui;
    MainWindow window(&ui);
    testing::choose_images(window, ui, testing::write_images(QDir(photos_dir.path()), {"a.jpg", "b.jpg"}));
    // Both formats run in the same window, so the second also shows that a failed export does not
    // hinder the next.
    for (const QString& key : {QStringLiteral("PDF"), QStringLiteral("TIFF")}) {
      select_format(window, key);
      const QString name = key == QStringLiteral("PDF") ? "taken.pdf" : "taken.tiff";
      // A folder with something in it stands at the final name, so the finished file cannot be
      // renamed onto it and the failure comes at the very last step.
      QDir(out_dir.path()).mkpath(name + "/inside");
      ui.save_file_name_answers.push_back(QDir(out_dir.path()).filePath(name));
      window.export_files();
      QVERIFY(status_text(window).startsWith(QStringLiteral("Failed to export to %1 due to an error: ").arg(key)));
      QVERIFY(status_text(window).endsWith(QStringLiteral("Is a directory")));
    }
    // Just the two blocking folders remain. A temporary file beside them would be listed, even a
    // hidden one.
    QCOMPARE(entries(QDir(out_dir.path())), QStringList({"taken.pdf", "taken.tiff"}));
  }

  // Cancel pressed on seeing page 3 of 5 start: the render stops within one image. A PDF or TIFF
  // leaves nothing behind, no temporary file either; numbered files already written stay.
  void cancel_stops_the_export_and_cleans_up_data() {
    QTest::addColumn<QString>("key");
    // What may remain after cancelling during page 3: pages 1 and 2 for the numbered formats,
    // nothing for a single document, which is not yet complete.
    QTest::addColumn<QStringList>("left");
    QTest::newRow("PDF") << "PDF" << QStringList();
    QTest::newRow("TIFF") << "TIFF" << QStringList();
    QTest::newRow("JPG") << "JPG" << QStringList({"prints_1.jpg", "prints_2.jpg"});
    QTest::newRow("PNG") << "PNG" << QStringList({"prints_1.png", "prints_2.png"});
  }

  void cancel_stops_the_export_and_cleans_up() {
    QFETCH(QString, key);
    QFETCH(QStringList, left);
    QTemporaryDir photos_dir, out_dir;
    ScriptedModalUi ui;
    MainWindow window(&ui);
    testing::choose_images(window, ui, testing::write_images(QDir(photos_dir.path()), testing::numbered_names(20)));
    select_layout(window, QStringLiteral("2×2"));
    select_format(window, key);
    QVERIFY(testing::wait_for_background(window));
    ui.save_file_name_answers.push_back(QDir(out_dir.path()).filePath("prints"));
    QStringList shown;
    // Runs while export_files is still on the stack, so the locals it captures by reference
    // outlive it. It has to connect before it starts waiting, or it could miss the first pages.
    ui.progress_answers.push_back([&](ProgressDialog& dialog) {
      // With the dialog as context object, the connection ends with the dialog and the slot cannot
      // run on a destroyed one.
      connect(&dialog, &ProgressDialog::pages_done_changed, &dialog, [&](int done) {
        // The label names the page being made, one ahead of the count: done = 1 shows "Page 2 of
        // 5" and done = 2 shows "Page 3 of 5".
        shown << dialog.findChild<QLabel*>(QStringLiteral("progress_page_label"))->text();
        if (done == 2) dialog.cancel_button()->click();
      });
      return ScriptedModalUi::wait_until_finished(dialog);
    });
    window.export_files();
    QCOMPARE(ui.progress_titles, std::vector<QString>{"Exporting"});
    // Two entries and no more: after the click no further page is reported as done.
    QCOMPARE(shown, QStringList({"Page 2 of 5", "Page 3 of 5"}));
    QCOMPARE(status_text(window), QStringLiteral("Export cancelled."));
    QCOMPARE(entries(QDir(out_dir.path())), left);
    // The window is usable afterwards: the next export runs to its end.
    ui.save_file_name_answers.push_back(QDir(out_dir.path()).filePath("again"));
    // No progress answer is queued this time, so nothing presses Cancel, and a cancel request left
    // over from the first export would show here.
    window.export_files();
    QVERIFY(status_text(window).endsWith(QStringLiteral("successfully!")));
  }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc output
// has to be included after it.
QTEST_MAIN(ExportTest)
#include "export_test.moc"

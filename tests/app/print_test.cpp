// File > Print: the system print dialog preset from the project, every page or a range, printed
// to a PDF file through QPrinter and read back.
#include "app/main_window.h"
#include "app/progress_dialog.h"
#include "app/ui_utils.h"
#include "support/scripted_modal_ui.h"
#include "support/test_env.h"
#include "support/window_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace tabulon;
using namespace tabulon::testing;

namespace {

// pdfinfo's "Pages:" and "Page size:" lines.
QString pdf_info(const QString& path, const QString& field) {
  // pdfinfo is a separate program that must be on the path. When it cannot be started, or prints
  // no line for the field, the result is an empty string, so the caller's comparison fails instead
  // of the test hanging; the wait itself ends after 30 seconds.
  QProcess pdfinfo;
  pdfinfo.start(QStringLiteral("pdfinfo"), {path});
  pdfinfo.waitForFinished(30000);
  // The first line that starts with the field wins, and the padding after the colon is trimmed, so
  // "Pages:   3" gives "3".
  for (const QString& line : QString::fromUtf8(pdfinfo.readAllStandardOutput()).split('\n'))
    if (line.startsWith(field)) return line.mid(field.size()).trimmed();
  return {};
}

}  // namespace

class PrintTest : public QObject {
  Q_OBJECT

 private:
  // One folder serves the whole test object and is deleted with it.
  QTemporaryDir dir_;
  QDir root() const { return QDir(dir_.path()); }

  // Answers the print dialog: what it was preset with is recorded, the output goes to a PDF file.
  void print_to(MainWindow& window, ScriptedModalUi& ui, const QString& pdf, int from, int to,
                QPageLayout::Orientation* preset_orientation = nullptr, QString* preset_size = nullptr) {
    // The answer is queued before print_pages() because that call opens the dialog and returns
    // only after it is answered. Everything is captured by copy, but the two preset pointers must
    // still be valid when the dialog is answered.
    ui.dialog_answers.push_back([=](QDialog& dialog) {
      // The cast is unchecked, so this answer has to meet the print dialog and no other.
      QPrinter* printer = static_cast<QPrintDialog&>(dialog).printer();
      // The presets are read before the output is switched to PDF, while the printer is still as
      // the window set it up.
      if (preset_orientation) *preset_orientation = printer->pageLayout().orientation();
      if (preset_size) *preset_size = printer->pageLayout().pageSize().name();
      printer->setOutputFormat(QPrinter::PdfFormat);
      printer->setOutputFileName(pdf);
      // A `from` of 0 leaves the range alone and prints everything. Otherwise both ends count from
      // 1 and are included, so 2 to 3 is two pages.
      if (from > 0) {
        printer->setPrintRange(QPrinter::PageRange);
        printer->setFromTo(from, to);
      }
      return int(QDialog::Accepted);
    });
    window.print_pages();
  }

 private Q_SLOTS:
  void init() { prepare_test_environment(); }

  void prints_every_page_or_a_range_on_the_projects_paper() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    QCOMPARE(window.findChild<QAction*>(QStringLiteral("print_action"))->shortcut(), QKeySequence(QKeySequence::Print));
    window.print_pages();
    QCOMPARE(status_text(window), QStringLiteral("No images to print."));
    QVERIFY(ui.dialog_titles.empty());

    choose_images(window, ui, write_images(root(), numbered_names(9)));
    combo(window, "paper_size_combo")->setCurrentIndex(combo(window, "paper_size_combo")->findText(KEY_SIZE_A4_LANDSCAPE));
    combo(window, "image_layout_combo")->setCurrentIndex(combo(window, "image_layout_combo")->findText(KEY_LAYOUT_2x2));
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QString size;
    const QString all = root().filePath("all.pdf");
    // Nine images at four to a page fill two pages and put one image on a third. The orientation
    // starts as Portrait, so Landscape can only have come from the printer.
    print_to(window, ui, all, 0, 0, &orientation, &size);
    QCOMPARE(orientation, QPageLayout::Landscape);
    QCOMPARE(size, QStringLiteral("A4"));
    QCOMPARE(status_text(window), QStringLiteral("Printed 3 pages."));
    QCOMPARE(pdf_info(all, "Pages:"), QStringLiteral("3"));
    // A4 on its side is 297 x 210 mm, which at 72 points to the inch is 842 x 595. Only the start
    // is compared because pdfinfo may add the paper's name.
    QVERIFY2(pdf_info(all, "Page size:").startsWith("842 x 595 pts"), qPrintable(pdf_info(all, "Page size:")));

    const QString range = root().filePath("range.pdf");
    print_to(window, ui, range, 2, 3);
    QCOMPARE(pdf_info(range, "Pages:"), QStringLiteral("2"));
    QCOMPARE(status_text(window), QStringLiteral("Printed 2 pages."));

    // A cancelled dialog prints nothing.
    ui.dialog_answers.push_back([](QDialog&) { return int(QDialog::Rejected); });
    window.print_pages();
    // The text is still that of the range print, so a rejected dialog leaves even the status line
    // alone.
    QCOMPARE(status_text(window), QStringLiteral("Printed 2 pages."));

    // Cancel in the progress dialog after the first page: the job is dropped, not half printed.
    ui.progress_answers.push_back([](ProgressDialog& dialog) {
      connect(&dialog, &ProgressDialog::pages_done_changed, &dialog, [&dialog](int done) {
        if (done == 1) dialog.cancel_button()->click();
      });
      return ScriptedModalUi::wait_until_finished(dialog);
    });
    const QString cancelled = root().filePath("cancelled.pdf");
    print_to(window, ui, cancelled, 0, 0);
    QCOMPARE(ui.progress_titles.back(), QStringLiteral("Printing..."));
    QCOMPARE(status_text(window), QStringLiteral("Printing cancelled."));
    QVERIFY(!QFile::exists(cancelled));
  }
};

// The class is declared in this .cpp file, so its moc output is included below; without it the
// meta-object code would be missing when linking.
QTEST_MAIN(PrintTest)
#include "print_test.moc"

// The caption panel: each control changes the project's captions as one named undo step, the
// page shows it, and undoing brings back the captions and the page as they were.
#include "app/main_window.h"
#include "core/caption/caption_template.h"
#include "support/scripted_modal_ui.h"
#include "support/test_env.h"
#include "support/window_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <functional>

using namespace tabulon;
using namespace tabulon::testing;

namespace {

// Drives the caption panel of a real MainWindow by setting its controls directly, then compares
// the project, the rendered page and the undo action with what was there before. Each test builds
// its own window over a ScriptedModalUi, so no undo history carries over from one to the next. A
// control's edit may reach the project a moment later, so the tests poll the project before they
// go on; the page is compared after the background work has ended. Error marks in the template
// editor are the exception: they are read at once.
QImage shown_page(MainWindow& window) {
  return window.preview().rendered_pages().value(window.preview().page()).toImage();
}

// Picks by the item's data, so the displayed wording does not matter. Data that is not in the list
// gives index -1, which clears the selection; the caller's check of the project then fails.
void select_data(QComboBox* box, const QVariant& data) { box->setCurrentIndex(box->findData(data)); }

}  // namespace

class CaptionPanelTest : public QObject {
  Q_OBJECT

 private:
  // Shared by the tests of this class and removed together with the test object.
  QTemporaryDir dir_;
  QDir root() const { return QDir(dir_.path()); }

 private Q_SLOTS:
  void init() { prepare_test_environment(); }

  // Each change gets a fresh window, so the step on top of the undo stack is the one just made.
  void every_control_is_one_step_on_the_page() {
    struct Change {
      const char* step;
      std::function<void(MainWindow&)> apply;
      // Polled until it holds, so it must read the project without changing it.
      std::function<bool(const Project&)> applied;
    };
    // The step is the exact text expected after "Undo ". A control's value need not be the stored
    // one: 9.0 in the size box is held as a font size of 38, and a colour's hex text as three
    // bytes.
    const std::vector<Change> changes = {
        {"Caption Text",
         [](MainWindow& w) {
           child<QPlainTextEdit>(w, "caption_template_edit")->setPlainText(QStringLiteral("{index}. {stem}"));
         },
         [](const Project& p) { return p.caption.text_template == "{index}. {stem}"; }},
        {"Caption Date Format",
         [](MainWindow& w) { select_data(combo(w, "caption_date_combo"), QString::fromLatin1(DATE_FORMAT_ISO)); },
         [](const Project& p) { return p.caption.date_format == DATE_FORMAT_ISO; }},
        {"Caption Name Lines", [](MainWindow& w) { child<QSpinBox>(w, "caption_name_lines_spin")->setValue(1); },
         [](const Project& p) { return p.caption.name_line_limit == 1; }},
        {"Caption Size", [](MainWindow& w) { child<QDoubleSpinBox>(w, "caption_size_spin")->setValue(9.0); },
         [](const Project& p) { return p.font_size == 38; }},
        {"Caption Colour", [](MainWindow& w) { select_data(combo(w, "caption_colour_combo"), QStringLiteral("#8b1a1a")); },
         [](const Project& p) { return p.caption.colour == std::array<std::uint8_t, 3>{0x8b, 0x1a, 0x1a}; }},
        {"Caption Alignment",
         [](MainWindow& w) { select_data(combo(w, "caption_align_combo"), static_cast<int>(CaptionAlign::left)); },
         [](const Project& p) { return p.caption.align == CaptionAlign::left; }},
        {"Caption Position",
         [](MainWindow& w) { select_data(combo(w, "caption_position_combo"), static_cast<int>(CaptionPlace::above)); },
         [](const Project& p) { return p.caption.place == CaptionPlace::above; }},
    };

    // The long first name is needed for the name-lines step: with a limit of 1 its second line has
    // to go, while short names alone would leave the page as it was.
    const QStringList paths = write_images(
        root(), {"a_rather_long_file_name_that_wraps_onto_a_second_line_at_this_size.jpg", "b.png", "c.jpg"});
    for (const Change& change : changes) {
      const QString name = QString::fromLatin1(change.step);
      ScriptedModalUi ui;
      MainWindow window(&ui);
      choose_images(window, ui, paths);
      QVERIFY(wait_for_background(window));
      QAction* undo = child<QAction>(window, "undo_action");
      // Copies taken before the change; the undo has to bring back both the whole project and the
      // exact pixels.
      const Project before = project(window);
      const QImage page_before = shown_page(window);

      change.apply(window);
      QTRY_VERIFY2(change.applied(project(window)), qPrintable(name));
      // The project changes before its page is drawn, so comparing without this wait could still
      // see the old page.
      QVERIFY(wait_for_background(window));
      QCOMPARE(undo->text(), "Undo " + name);
      // These photos have no capture time: "N/A" reads the same in every date format.
      if (name != "Caption Date Format") QVERIFY2(shown_page(window) != page_before, qPrintable(name));
      // Saved only where it differs: the record gained caption keys or a new size.
      QVERIFY2(!records_equal(make_settings_record(project(window)), make_settings_record(before)), qPrintable(name));

      undo->trigger();
      QVERIFY(wait_for_background(window));
      QVERIFY2(project(window) == before, qPrintable(name));
      QCOMPARE(shown_page(window), page_before);
    }
  }

  // Typing the default template out leaves the project with an empty template, not a copy of the
  // text, while the editor goes on showing the text in full.
  void the_default_spelt_out_stays_the_default() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    auto* edit = child<QPlainTextEdit>(window, "caption_template_edit");
    QCOMPARE(edit->toPlainText(), QString::fromLatin1(DEFAULT_CAPTION_TEMPLATE));
    edit->setPlainText(QStringLiteral("{stem}"));
    // Waiting here makes "{stem}" a state of the project in its own right, which the undo below
    // can return to.
    QTRY_COMPARE(project(window).caption.text_template, std::string("{stem}"));
    edit->setPlainText(QString::fromLatin1(DEFAULT_CAPTION_TEMPLATE));
    QTRY_COMPARE(project(window).caption.text_template, std::string());
    // Undo shows the template it brings back.
    child<QAction>(window, "undo_action")->trigger();
    QCOMPARE(edit->toPlainText(), QStringLiteral("{stem}"));
  }

  void a_token_that_names_nothing_is_marked_where_it_stands() {
    ScriptedModalUi ui;
    MainWindow window(&ui);
    auto* edit = child<QPlainTextEdit>(window, "caption_template_edit");
    // The line break and the two Japanese characters test the mark's position: the token starts at
    // character 10 of the editor's text, but at byte 14 in UTF-8. An offset counted in bytes would
    // select the wrong text.
    edit->setPlainText(QStringLiteral("{stem}\n\u4eac\u90fd {camara} {iso}"));
    // Read without waiting: the marks follow the text change itself, not the later update of the
    // project.
    const QList<QTextEdit::ExtraSelection> marks = edit->extraSelections();
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks.front().cursor.selectedText(), QStringLiteral("{camara}"));
    QVERIFY(edit->toolTip().contains(QStringLiteral("{camara}")));
    // Mended, the mark goes; one brought back by undo is marked again.
    edit->setPlainText(QStringLiteral("{stem}\n{camera} {iso}"));
    QVERIFY(edit->extraSelections().isEmpty());
    QVERIFY(!edit->toolTip().contains(QStringLiteral("{camara}")));
    // Each text is awaited in the project before the next is typed, so the single undo at the end
    // goes from "{iso}" back to "{camara}".
    QTRY_COMPARE(project(window).caption.text_template, std::string("{stem}\n{camera} {iso}"));
    edit->setPlainText(QStringLiteral("{camara}"));
    QTRY_COMPARE(project(window).caption.text_template, std::string("{camara}"));
    edit->setPlainText(QStringLiteral("{iso}"));
    QTRY_COMPARE(project(window).caption.text_template, std::string("{iso}"));
    child<QAction>(window, "undo_action")->trigger();
    QCOMPARE(edit->extraSelections().size(), 1);
  }
};

QTEST_MAIN(CaptionPanelTest)
#include "caption_panel_test.moc"

// MainWindow: the menu bar, the feedback form, the About box, the web page and the language switch.
#include "app/icons.h"
#include "app/main_window.h"
#include "core/app_paths.h"
#include "core/language.h"
#include "core/project/project_file.h"
#include "core/web/feedback_url.h"
#include "core/strings/placeholders.h"
#include "tabulon/build_config.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QCoreApplication>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>
#include <QVBoxLayout>

#include <stdexcept>

namespace tabulon {
namespace {

// Builds the menu bar once and wires each command to a slot of the window, the undo stack or a
// small lambda, with the enabled states and texts that depend on the project refreshed by signals
// from the model. Web pages and dialogs go through modal_ui_, and language_ picks the Japanese or
// the English address. A language change is written to the settings first, then the work is kept,
// and only then does the program quit or start itself again, since the next process reads both
// from storage.
constexpr int MENU_ICON_SIZE = 24;

// The menu owns the action it creates. The object name is a fixed identifier, independent of the
// translated text. Without an icon file the action shows text only.
QAction* add_command(QMenu* menu, const QString& text, const char* object_name, const char* icon_file = nullptr) {
  QAction* action = menu->addAction(text);
  action->setObjectName(QString::fromLatin1(object_name));
  if (icon_file != nullptr) action->setIcon(load_icon_with_aspect_ratio(icon_path(icon_file), MENU_ICON_SIZE));
  return action;
}

// The state is set before the caller can connect anything, so building the menu sets off no
// handler.
QAction* add_check(QMenu* menu, const QString& text, const char* object_name, bool checked) {
  QAction* action = add_command(menu, text, object_name);
  action->setCheckable(true);
  action->setChecked(checked);
  return action;
}

// QProcess::startDetached is overloaded and takes a further, defaulted argument, so its plain name
// cannot fill the three-argument std::function in restart_app; this wrapper has exactly that
// shape.
bool start_detached(const QString& program, const QStringList& arguments, const QString& directory) {
  return QProcess::startDetached(program, arguments, directory);
}

}  // namespace

// Turns a refused open into an exception, which open_feedback_form answers with its copy dialog.
// open_website calls open_url directly instead, because it has no use for the failure.
void open_url_in_default_browser(ModalUi& modal_ui, const QString& url) {
  if (!modal_ui.open_url(QUrl(url))) throw std::runtime_error("Failed to open URL in default browser");
}

// Meant to run once for a window: it appends to the menu bar and sets the members that other
// methods use, among them recent_menu_ and the three caption switches that on_metadata_changed
// reads. The model has to exist by then, as its project and undo stack give the first states.
void MainWindow::_create_menu_bar() {
  QMenuBar* bar = menuBar();

  QMenu* file_menu = bar->addMenu(tr("&File"));
  file_menu->setObjectName(QStringLiteral("file_menu"));
  QAction* add_images_action = add_command(file_menu, tr("Add &Images..."), "add_images_action", ADD_PHOTO_ICON_FILENAME);
  add_images_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
  connect(add_images_action, &QAction::triggered, this, [this] { open_file_dialog(false); });
  QAction* add_folder_action = add_command(file_menu, tr("Add &Folder..."), "add_folder_action");
  add_folder_action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
  connect(add_folder_action, &QAction::triggered, this, &MainWindow::open_folder_dialog);
  file_menu->addSeparator();
  QAction* load_action = add_command(file_menu, tr("&Load Project"), "load_project_action", FOLDER_OPEN_ICON_FILENAME);
  load_action->setShortcut(QKeySequence::Open);
  connect(load_action, &QAction::triggered, this, &MainWindow::load_project);
  recent_menu_ = file_menu->addMenu(tr("Open &Recent"));
  recent_menu_->setObjectName(QStringLiteral("recent_menu"));
  // Called only after recent_menu_ has been assigned and named, so the submenu is there to be
  // filled.
  _fill_recent_menu();
  QAction* save_action = add_command(file_menu, tr("&Save Project"), "save_project_action", SAVE_ICON_FILENAME);
  save_action->setShortcut(QKeySequence::Save);
  connect(save_action, &QAction::triggered, this, &MainWindow::save_project);
  QAction* save_as_action =
      add_command(file_menu, tr("Save Project &As"), "save_project_as_action", SAVE_AS_ICON_FILENAME);
  save_as_action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  connect(save_as_action, &QAction::triggered, this, &MainWindow::save_project_as);
  file_menu->addSeparator();
  QAction* export_action = add_command(file_menu, tr("&Export..."), "export_action", FILE_EXPORT_ICON_FILENAME);
  export_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  connect(export_action, &QAction::triggered, this, &MainWindow::export_files);
  QAction* print_action = add_command(file_menu, tr("&Print..."), "print_action", PRINT_ICON_FILENAME);
  print_action->setShortcut(QKeySequence::Print);
  connect(print_action, &QAction::triggered, this, &MainWindow::print_pages);
  file_menu->addSeparator();
  QAction* close_action = add_command(file_menu, tr("&Close Project"), "close_project_action");
  close_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  connect(close_action, &QAction::triggered, this, &MainWindow::close_project);
  QAction* quit_action = add_command(file_menu, tr("&Quit"), "quit_action");
  quit_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(quit_action, &QAction::triggered, this, &MainWindow::quit_application);
  // Export and Print need photos, as the Export button does.
  const auto enable_for_images = [this, export_action, print_action] {
    const bool has_images = !model_->project().image_paths.empty();
    export_action->setEnabled(has_images);
    print_action->setEnabled(has_images);
  };
  // The signal reports later changes only, so the direct call after it sets the state for the
  // project already open. The lambda holds the action pointers by value, as the local variables
  // are gone when it runs.
  connect(model_, &ProjectModel::changed, this, enable_for_images);
  enable_for_images();

  // Undo and Redo name the step they take back or bring again.
  QMenu* edit_menu = bar->addMenu(tr("&Edit"));
  edit_menu->setObjectName(QStringLiteral("edit_menu"));
  // A reference to the model's own stack, not a copy. The lambda below keeps referring to that
  // stack after this method returns, so the stack has to live as long as the connections do.
  QUndoStack& history = model_->undo_stack();
  QAction* undo_action = add_command(edit_menu, tr("Undo"), "undo_action");
  undo_action->setShortcut(QKeySequence::Undo);
  QAction* redo_action = add_command(edit_menu, tr("Redo"), "redo_action");
  redo_action->setShortcut(QKeySequence::Redo);
  // The step's own text goes into the label: a step called Rotate gives "Undo Rotate". With
  // nothing to take back the bare word is shown and the action is disabled, and Redo works
  // likewise.
  const auto show_history = [this, undo_action, redo_action, &history] {
    undo_action->setEnabled(history.canUndo());
    undo_action->setText(history.canUndo() ? fill_placeholders(tr("Undo {}"), {history.undoText()}) : tr("Undo"));
    redo_action->setEnabled(history.canRedo());
    redo_action->setText(history.canRedo() ? fill_placeholders(tr("Redo {}"), {history.redoText()}) : tr("Redo"));
  };
  // indexChanged covers steps done, undone and redone; cleanChanged covers the stack's moves into
  // and out of its clean state. The call after them fills in the labels before either signal has
  // come.
  connect(&history, &QUndoStack::indexChanged, this, show_history);
  connect(&history, &QUndoStack::cleanChanged, this, show_history);
  show_history();
  // Undo and redo go straight to the stack; the menu texts then follow from its signals rather
  // than from these clicks.
  connect(undo_action, &QAction::triggered, &history, &QUndoStack::undo);
  connect(redo_action, &QAction::triggered, &history, &QUndoStack::redo);

  // The preview: zoom and paging, each with the shortcut it shows.
  QMenu* view_menu = bar->addMenu(tr("&View"));
  view_menu->setObjectName(QStringLiteral("view_menu"));
  // Takes the slot as a member pointer, so text, name, shortcut and target of a view command stand
  // in one call. Only slots of MainWindow without parameters and without a return value fit.
  const auto add_view_command = [this, view_menu](const QString& text, const char* name, QKeySequence keys,
                                                  void (MainWindow::*slot)()) {
    QAction* action = add_command(view_menu, text, name);
    action->setShortcut(keys);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  add_view_command(tr("Zoom &In"), "zoom_in_action", QKeySequence::ZoomIn, &MainWindow::zoom_in);
  add_view_command(tr("Zoom &Out"), "zoom_out_action", QKeySequence::ZoomOut, &MainWindow::zoom_out);
  add_view_command(tr("&Fit Page"), "fit_page_action", QKeySequence(Qt::CTRL | Qt::Key_9), &MainWindow::fit_page);
  add_view_command(tr("&Actual Size (100%)"), "actual_size_action", QKeySequence(Qt::CTRL | Qt::Key_0),
                   &MainWindow::reset_zoom);
  view_menu->addSeparator();
  add_view_command(tr("&Next Page"), "next_page_action", QKeySequence(Qt::CTRL | Qt::Key_PageDown),
                   &MainWindow::on_next_page);
  add_view_command(tr("&Previous Page"), "previous_page_action", QKeySequence(Qt::CTRL | Qt::Key_PageUp),
                   &MainWindow::on_prev_page);

  QMenu* settings_menu = bar->addMenu(tr("&Settings"));
  settings_menu->setObjectName(QStringLiteral("settings_menu"));

  QMenu* metadata_menu = settings_menu->addMenu(tr("&Metadata Fields"));
  metadata_menu->setObjectName(QStringLiteral("metadata_menu"));
  const Project& project = model_->project();
  filename_action_ = add_check(metadata_menu, tr("Filename"), "filename_action", project.include_filename);
  datetime_action_ = add_check(metadata_menu, tr("Timestamp"), "datetime_action", project.include_datetime);
  page_number_action_ =
      add_check(metadata_menu, tr("Page Numbers"), "page_number_action", project.include_page_number);
  // Connected to triggered, not toggled: triggered comes from the user's choice and not from
  // setChecked, so code that brings a check mark into line with the project does not write back to
  // the model. One slot serves all three, as it reads every switch at each call.
  for (QAction* action : {filename_action_, datetime_action_, page_number_action_})
    connect(action, &QAction::triggered, this, &MainWindow::on_metadata_changed);

  QMenu* languages_menu = settings_menu->addMenu(
      load_icon_with_aspect_ratio(icon_path(LANGUAGE_JAPANESE_KANA_ICON_FILENAME), MENU_ICON_SIZE), tr("&Languages"));
  languages_menu->setObjectName(QStringLiteral("languages_menu"));
  language_group_ = new QActionGroup(this);
  language_group_->setObjectName(QStringLiteral("language_group"));
  language_group_->setExclusive(true);
  // Any code other than "ja" counts as English here, so exactly one of the two starts out checked,
  // as the exclusive group expects.
  const bool japanese = language_ == QLatin1String("ja");
  QAction* english_action = add_check(languages_menu, tr("English"), "english_action", !japanese);
  QAction* japanese_action = add_check(languages_menu, tr("Japanese"), "japanese_action", japanese);
  language_group_->addAction(english_action);
  language_group_->addAction(japanese_action);
  // The handler only passes the code on; set_language decides whether there is anything to do, so
  // choosing the entry of the language already stored has no effect.
  connect(english_action, &QAction::triggered, this, [this] { set_language(QStringLiteral("en")); });
  connect(japanese_action, &QAction::triggered, this, [this] { set_language(QStringLiteral("ja")); });

  connect(add_command(settings_menu, tr("&Font..."), "font_action"), &QAction::triggered, this,
          &MainWindow::open_font_dialog);

  QMenu* help_menu = bar->addMenu(tr("&Help"));
  help_menu->setObjectName(QStringLiteral("help_menu"));
  connect(add_command(help_menu, tr("Send &Feedback"), "send_feedback_action", ARROW_OUTWARD_ICON_FILENAME),
          &QAction::triggered, this, &MainWindow::open_feedback_form);
  connect(add_command(help_menu, tr("&About"), "about_action"), &QAction::triggered, this,
          &MainWindow::show_about_dialog);
  connect(add_command(help_menu, tr("&Visit our website"), "visit_website_action", DIAMOND_ICON_FILENAME),
          &QAction::triggered, this, &MainWindow::open_website);
}

// Tries the browser first and builds the dialog only if that fails. The address is made once,
// before the attempt, so the dialog offers the same one that could not be opened.
void MainWindow::open_feedback_form() {
  const char* base = language_ == QLatin1String("ja") ? FEEDBACK_FORM_URL_JA : FEEDBACK_FORM_URL_EN;
  const QString url = QString::fromStdString(build_feedback_url(base, default_feedback_fields()));
  // Every exception leads to the dialog, not just the one thrown for a refused open, so the user
  // gets the address whatever went wrong.
  try {
    open_url_in_default_browser(*modal_ui_, url);
    return;
  } catch (...) {
    // Fall through to the dialog that lets the user copy the address.
  }

  // The dialog lives on the stack and owns its layouts and widgets once they are in its layout, so
  // nothing needs deleting. It has to stay in scope until run_dialog returns.
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("feedback_fallback_dialog"));
  dialog.setWindowTitle(tr("Unable to open web browser"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(16);

  auto* message = new QLabel(tr("Tabulon could not open your web browser automatically.") + QLatin1Char('\n') +
                             tr("Please copy the link below and paste it into your browser."));
  message->setObjectName(QStringLiteral("feedback_fallback_message"));
  message->setWordWrap(true);
  layout->addWidget(message);

  auto* address = new QTextEdit;
  address->setObjectName(QStringLiteral("feedback_url_text"));
  // Read-only text can still be selected, so the address can also be copied by hand.
  address->setReadOnly(true);
  address->setPlainText(url);
  address->setMinimumHeight(72);
  layout->addWidget(address);

  auto* buttons = new QHBoxLayout;
  auto* copy_button = new QPushButton(tr("Copy link"));
  copy_button->setObjectName(QStringLiteral("copy_link_button"));
  // Copying leaves the dialog open: the user may copy again or read the address first.
  connect(copy_button, &QPushButton::clicked, &dialog, [url, copy_button] {
    // The lambda has its own copy of the address and the button's pointer. The dialog is the
    // connection's context, so the handler cannot run after the dialog is gone.
    QGuiApplication::clipboard()->setText(url);
    copy_button->setText(tr("Copied"));  // a sign that the click did something
  });
  auto* close_button = new QPushButton(tr("Close"));
  close_button->setObjectName(QStringLiteral("feedback_close_button"));
  connect(close_button, &QPushButton::clicked, &dialog, &QDialog::reject);
  // Equal stretches before and after the two buttons keep them in the middle of the row.
  buttons->addStretch();
  buttons->addWidget(copy_button);
  buttons->addWidget(close_button);
  buttons->addStretch();
  layout->addLayout(buttons);

  modal_ui_->run_dialog(dialog);
}

void MainWindow::show_about_dialog() {
  // The five values fill the five {} in order: version, year, rights holder, contact address and
  // thanks. Adding or moving a placeholder means changing the list to match. The year is read from
  // the clock at each opening, not fixed at build time.
  const QString text = fill_placeholders(
      tr("Tabulon — Arrange and print your photos in beautiful grids.\n"
         "Version: {}\n"
         "© {} {}. All rights reserved.\n"
         "For any enquiries, feedback, or problem reports, please contact us at:\n"
         "{}\n"
         "{}"),
      {QString::fromUtf8(TABULON_VERSION), QString::number(QDate::currentDate().year()),
       QString::fromUtf8(RIGHTS_HOLDER), QString::fromUtf8(CONTACT_EMAIL), tr("Thank you for using Tabulon!")});

  QMessageBox box(this);
  box.setObjectName(QStringLiteral("about_box"));
  box.setIcon(QMessageBox::Information);
  box.setWindowTitle(tr("About"));
  // Plain text keeps the line breaks as written and stops Qt from guessing that a value containing
  // markup is rich text.
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  box.setStandardButtons(QMessageBox::Ok);
  modal_ui_->run_message_box(box);
}

void MainWindow::open_website() {
  const char* page = language_ == QLatin1String("ja") ? TABULON_WEBPAGE_JA : TABULON_WEBPAGE_EN;
  // The page is a convenience: when no browser starts there is nothing worth telling the user.
  modal_ui_->open_url(QUrl(QString::fromUtf8(page)));
}

// Compares with the language in the settings, not with language_, and returns if they agree, so
// nothing is saved or restarted. A packaged program asks first and then quits for the user to
// reopen it; any other starts itself again through restart_app.
void MainWindow::set_language(const QString& language_code) {
  if (stored_language(settings_) == language_code) return;
  settings_.setValue(QStringLiteral("language"), language_code);
  // Writes the choice out now, as another process is to read it at its start.
  settings_.sync();

  if (application_location().packaged) {
    const QString text =
        tr("Switching languages requires closing the program. The current project will be saved automatically and "
           "will be loaded automatically the next time the program is opened.") +
        QLatin1Char('\n') + tr("Once the program is closed, please reopen the program manually.") + QLatin1Char('\n') +
        tr("Do you wish continue?");
    if (_ask_yes_no(tr("Restart Required"), text, QMessageBox::Yes) != QMessageBox::Yes) return;
    keep_work_for_next_start();
    // The quit closes the window through its guard, which finds the work just saved.
    QCoreApplication::quit();
    return;
  }

  // The work has to be kept before restart_app, because the new process is started while this one
  // is still running and may look for the saved work at once.
  keep_work_for_next_start();
  restart_app();
}

// Starts a second copy of the program with the same arguments and working directory, then ends
// this one. It keeps no work itself, so the caller has to do that first.
void MainWindow::restart_app() {
  const QString program = QCoreApplication::applicationFilePath();
  // The first entry is the program's own name, which startDetached takes separately; passing it on
  // would make it look like an input. A start as "tabulon a.jpg" hands over just "a.jpg".
  const QStringList arguments = QCoreApplication::arguments().mid(1);
  const QString directory = QDir::currentPath();
  // The next start finds these arguments and the work that already took them up.
  settings_.setValue(QStringLiteral("session/restart_arguments"), arguments);
  settings_.sync();
  // start_detached_process_ replaces the real start when it is set; when empty, the wrapper above
  // is used. The copy in start is what the retry below carries with it.
  const std::function<bool(const QString&, const QStringList&, const QString&)> start =
      start_detached_process_ ? start_detached_process_ : start_detached;
  if (!start(program, arguments, directory)) {
    // One more try after a short wait. Everything is captured by value, since the locals are gone
    // by then, and the application object is the context, so the retry does not depend on this
    // window still existing.
    QTimer::singleShot(150, QCoreApplication::instance(),
                       [start, program, arguments, directory] { start(program, arguments, directory); });
  }
  // The quit waits 200 ms, longer than the 150 ms of the retry; with a shorter wait the event loop
  // could end before the second try was made. Being a timer, it also lets the menu handler that
  // led here return first.
  QTimer::singleShot(200, QCoreApplication::instance(), &QCoreApplication::quit);
}

}  // namespace tabulon

// The window started in Japanese: the catalogue reaches the window's own texts, while the project
// keeps its untranslated keys.
#include "app/main_window.h"
#include "app/startup.h"
#include "support/scripted_modal_ui.h"
#include "support/test_env.h"

#include <QComboBox>
#include <QTranslator>
#include <QtTest>

#include <sstream>

using namespace tabulon;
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
    QCOMPARE(window.paper_size_combo->itemText(0), QString::fromUtf8("A4（210×297 mm）"));
    QCOMPARE(window.paper_size_combo->itemText(1), QString::fromUtf8("レター（216×279 mm）"));
    QCOMPARE(window.image_fit_combo->itemText(0), QString::fromUtf8("全体を表示"));
    QCOMPARE(window._get_selected_paper_size_key(), std::string(KEY_SIZE_A4));

    // Choosing a translated entry selects the English key.
    window.paper_size_combo->setCurrentIndex(2);
    QCOMPARE(window.paper_size_combo->currentText(), QString::fromUtf8("A4 横向き（297×210 mm）"));
    QCOMPARE(window._get_selected_paper_size_key(), std::string(KEY_SIZE_A4_LANDSCAPE));
  }

 private:
  QTranslator translator;
};

QTEST_MAIN(JapaneseInterfaceTest)
#include "japanese_interface_test.moc"

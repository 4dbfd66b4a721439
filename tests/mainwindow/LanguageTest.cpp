/*
 * Checks the window's language support against the German catalogue in the build folder, mostly
 * through the captions a real main window shows. The guard below switches the language for one
 * scope and puts English back at its end, since the language code and the loaded catalogue belong
 * to the process and would otherwise leak into later tests. Loading a catalogue does not retitle a
 * window that already stands: DoFormLocalisation or ChangeLanguage has to be called for that,
 * while a window made afterwards picks the language up by itself.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "QtPrinters.h"
#include "mainwindow/Localisation.h"
#include "mainwindow/SourceKind.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/Translate.h"
#include "platform/cmdline/TStartupValues.h"

using namespace quarnel::mainwindow;

namespace {

const QString kLocale = QStringLiteral(QUARNEL_BINARY_DIR "/app/locale");

// Puts the language back to English after a test.
class TLanguage {
public:
  // The code is stored in the startup values before the load and stays there when the load fails.
  // That is how a window can name the language "xx" while its captions remain English. Loaded and
  // Error keep the outcome for the test to look at.
  explicit TLanguage(const QString& code) {
    quarnel::platform::StartupValues().LanguageCode = code.toStdU16String();
    Loaded = LoadLanguageCatalogue(kLocale, code, &Error);
  }
  // Runs also when a failed ASSERT leaves the test early, so a German catalogue cannot stay loaded
  // for the tests that follow.
  ~TLanguage() {
    quarnel::platform::StartupValues().LanguageCode = u"en";
    LoadLanguageCatalogue(kLocale, "en");
  }
  bool Loaded = false;
  QString Error;
};

}  // namespace

TEST(Language, TableOfNames) {
  const QString codes =
      "aa ab ae af ak am an ar as av ay az ba be bg bh bi bm bn bo br bs ca ce ch co cr cs cv cy da de de_AT "
      "de_CH dv dz ee el en en_AU en_CA en_GB en_US eo es es_GL et eu fa ff fi fj fo fr fr_BE fy ga gd gl gn "
      "gu "
      "gv ha he hi ho hr ht hu hy hz ia id ie ig ii ik io is it iu ja jv ka kg ki kj kk kl km kn ko kr ks ku "
      "kw "
      "kv ky la lb lg li ln lo lt lu lv me mg mh mi mk ml mn mo mr ms mt my na nb nd ne ng nl nl_BE nn no nr "
      "nv "
      "ny oc oj om or os pa pi pl ps pt pt_BR qu rm rn ro ru rw sa sc sd se sg si sk sl sm sn so sq sr ss st "
      "su "
      "sv sw ta te tg th ti tk tl tn to tr ts tt tw ty ug uk ur uz ve vi vo wa wo xh yi yo za zh zu zh_CHS "
      "zh_CHT";
  const QStringList expected = codes.split(u' ');
  const QStringList& table = LanguageTable();
  ASSERT_EQ(table.size(), 198);
  EXPECT_EQ(table[0], "");
  ASSERT_EQ(expected.size(), 197);
  // The table has one entry more than the codes because entry 0 is empty, hence i + 1. An entry is
  // the code, a blank and the name; section() cuts "de_AT Austrian German" down to "de_AT".
  for (int i = 0; i < 197; ++i) EXPECT_EQ(table[i + 1].section(u' ', 0, 0), expected[i]) << i;
  EXPECT_EQ(GetLanguageName("en"), "English");
  EXPECT_EQ(GetLanguageName("de_AT"), "Austrian German");
  EXPECT_EQ(GetLanguageName("es_GL"), "Galician");
  EXPECT_EQ(GetLanguageName("zh_CHS"), "Chinese - Simplified");
  EXPECT_EQ(GetLanguageName("zh_CHT"), "Chinese - Traditional");
  EXPECT_EQ(GetLanguageName("de"), "German");  // not "de_AT ..."
  EXPECT_EQ(GetLanguageName("xx"), "");
  EXPECT_EQ(GetLanguageName(""), "");
  EXPECT_EQ(GetVersionDate(), QDate(2025, 2, 28));
}

// The build date keeps separators in every locale, the C locale's blanks being none.
TEST(Language, DateSeparatorOfTheLocale) {
  struct Case {
    QLocale locale;
    QString separator;
  } const cases[] = {
      {QLocale::c(), "/"},
      {QLocale(QLocale::English, QLocale::UnitedStates), "/"},
      {QLocale(QLocale::German, QLocale::Germany), "."},
      {QLocale(QLocale::Swedish, QLocale::Sweden), "-"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DateSeparatorOf(c.locale), c.separator) << c.locale.name().toStdString();
}

TEST(Language, CaptionsFollowTheCatalogueAndComeBack) {
  // The version date takes its separator from the locale, so the locale is fixed before the window
  // is made. Under a German one the slashes expected below would be dots.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  auto w = std::make_unique<TfrmQuarnelMain>(TMainWindowStart());
  EXPECT_EQ(w->lblVersionDate2->text(), "Version date: 2025/02/28");
  w->cbDups->setCurrentIndex(2);
  {
    TLanguage german("de");
    ASSERT_TRUE(german.Loaded) << german.Error.toStdString();
    w->DoFormLocalisation(true);
    EXPECT_EQ(w->cbDups->currentIndex(), 2);  // the list is retitled, the choice kept
    EXPECT_EQ(w->File1->title(), "&Datei");
    EXPECT_EQ(w->Options1->title(), "&Optionen");
    EXPECT_EQ(w->actScan->text(), "Scannen");
    EXPECT_EQ(w->btnScan->text(), "Scannen");
    EXPECT_EQ(w->actSelectFolder->text(), "Ordner auswählen...");
    EXPECT_EQ(w->PageControl1->tabText(0), "Baumansicht");
    EXPECT_EQ(w->PageControl1->tabText(2), "Über");
    EXPECT_EQ(w->lblTotalSpace->text(), "k. A.");
    // The drive header's values stand right of the longest German caption.
    for (QLabel* value : {w->lblTotalSpace, w->lblReservedSpace, w->lblDrive})
      EXPECT_GT(value->x(), w->lblReserved_Space->x() + w->lblReserved_Space->width());
    EXPECT_EQ(w->actLanguage->text(), "Sprache... (de German)");
    EXPECT_EQ(w->actDisplayGB->text(), "GB-Werte anzeigen");
    EXPECT_EQ(w->actDisplayTB->text(), "TB-Werte anzeigen");
    // A caption with "..." is translated without it and gets it back.
    EXPECT_EQ(w->actTweaks->text(), "Feineinstellungen...");
    EXPECT_EQ(w->FormatSize(5), "5 Bytes");
    // A window made while German is in use starts in German.
    auto second = std::make_unique<TfrmQuarnelMain>(TMainWindowStart());
    EXPECT_EQ(second->actScan->text(), "Scannen");
    second->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second.get()));
    EXPECT_TRUE(second->grab().save("/tmp/quarnel-german.png"));
  }
  // The guard's end has already brought the English catalogue back, but this window still shows
  // German until it is localised again.
  w->DoFormLocalisation(true);
  EXPECT_EQ(w->File1->title(), "&File");
  EXPECT_EQ(w->actScan->text(), "Scan");
  EXPECT_EQ(w->actDisplayTB->text(), "Display TB values");
  EXPECT_EQ(w->actLanguage->text(), "Language... (en English)");
  EXPECT_EQ(w->FormatSize(5), "5 bytes");
  QLocale::setDefault(QLocale::system());
}

// Changing the language while results are shown changes the words only: the chosen source,
// the header's sizes and a scan's outcome in the status line stay.
TEST(Language, AChangeKeepsWhatTheWindowShows) {
  auto w = std::make_unique<TfrmQuarnelMain>(TMainWindowStart());
  ASSERT_GT(w->cbDrive->count(), 0);
  // The entry is looked up by its kind, because its place in the list depends on the drives of the
  // machine running the test. -1 means it was not found.
  int picker = -1;
  for (int i = 0; i < w->cbDrive->count(); ++i)
    if (w->cbDrive->itemData(i, kSourceKindRole).toInt() == int(TSourceEntryKind::ChooseFolder)) picker = i;
  ASSERT_GE(picker, 0);
  w->cbDrive->setCurrentIndex(picker);
  const QString outcome = "Scan Complete 0.01 Seconds - 1 folder could not be read";
  w->lblStatus->setText(outcome);
  {
    TLanguage german("de");
    ASSERT_TRUE(german.Loaded) << german.Error.toStdString();
    w->ChangeLanguage(kLocale, "de");
    EXPECT_EQ(w->actScan->text(), "Scannen");
    EXPECT_EQ(w->cbDrive->currentIndex(), picker) << "the source stays chosen";
    // The outcome was set as an English sentence and must come through the switch to German
    // untouched, not be replaced by the idle text.
    EXPECT_EQ(w->lblStatus->text(), outcome);
    EXPECT_NE(w->lblDrive->text(), Translate("n/a")) << "the header still names the chosen source";
  }
  // From an idle window the status line is translated as usual.
  w->lblStatus->setText(Translate("Ready..."));
  // English is loaded again here, so the label holds the plain "Ready..." when the change starts.
  w->ChangeLanguage(kLocale, "en");
  EXPECT_EQ(w->lblStatus->text(), "Ready...");
}

TEST(Language, MissingOrBadCataloguesFallBackToEnglish) {
  // "fr" is a listed language without a catalogue here. The two codes with ".." would lead to an
  // existing German file if they were simply pasted into a path, so their failure shows that such
  // codes are refused.
  for (const char* code : {"fr", "../de", "de/../de", ".hidden"}) {
    TLanguage language(code);
    EXPECT_FALSE(language.Loaded) << code;
    EXPECT_FALSE(language.Error.isEmpty()) << code;
    EXPECT_EQ(Translate("Scan"), "Scan") << code;
  }
  {
    // An unknown code has no name in the table, so the caption carries the bare code where a known
    // one reads "de German".
    TLanguage unknown("xx");
    auto w = std::make_unique<TfrmQuarnelMain>(TMainWindowStart());
    EXPECT_EQ(w->actLanguage->text(), "Language... (xx)");
    EXPECT_EQ(w->actScan->text(), "Scan");
  }
  TLanguage english("en");
  EXPECT_TRUE(english.Loaded);
}

/*
 * Supplies the language list, the build date with its separator, and the switch of the window's
 * texts to another language. LoadLanguageCatalogue is the only part that changes shared state: it
 * replaces the function behind Translate, first with none and then, if the catalogue loads, with a
 * lookup in it. Texts translated before that call keep their old language until they are
 * translated again. The other functions only read the constant table, the locale or the program's
 * path.
 */
#include "mainwindow/Localisation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <memory>

#include "mainwindow/Translate.h"
#include "platform/catalogue/TMoCatalogue.h"

namespace quarnel::mainwindow {

namespace {

// Codes in the order the Language command lists them, with their English names.
const char* const kLanguages[][2] = {
    {"aa", "Afar"},
    {"ab", "Abkhazian"},
    {"ae", "Avestan"},
    {"af", "Afrikaans"},
    {"ak", "Akan"},
    {"am", "Amharic"},
    {"an", "Aragonese"},
    {"ar", "Arabic"},
    {"as", "Assamese"},
    {"av", "Avaric"},
    {"ay", "Aymara"},
    {"az", "Azerbaijani"},
    {"ba", "Bashkir"},
    {"be", "Belarusian"},
    {"bg", "Bulgarian"},
    {"bh", "Bihari"},
    {"bi", "Bislama"},
    {"bm", "Bambara"},
    {"bn", "Bengali"},
    {"bo", "Tibetan"},
    {"br", "Breton"},
    {"bs", "Bosnian"},
    {"ca", "Catalan"},
    {"ce", "Chechen"},
    {"ch", "Chamorro"},
    {"co", "Corsican"},
    {"cr", "Cree"},
    {"cs", "Czech"},
    {"cv", "Chuvash"},
    {"cy", "Welsh"},
    {"da", "Danish"},
    {"de", "German"},
    {"de_AT", "Austrian German"},
    {"de_CH", "Swiss German"},
    {"dv", "Divehi"},
    {"dz", "Dzongkha"},
    {"ee", "Ewe"},
    {"el", "Greek"},
    {"en", "English"},
    {"en_AU", "Australian English"},
    {"en_CA", "Canadian English"},
    {"en_GB", "British English"},
    {"en_US", "American English"},
    {"eo", "Esperanto"},
    {"es", "Spanish"},
    {"es_GL", "Galician"},
    {"et", "Estonian"},
    {"eu", "Basque"},
    {"fa", "Persian"},
    {"ff", "Fulah"},
    {"fi", "Finnish"},
    {"fj", "Fijian"},
    {"fo", "Faroese"},
    {"fr", "French"},
    {"fr_BE", "Belgian French"},
    {"fy", "Western Frisian"},
    {"ga", "Irish"},
    {"gd", "Scottish Gaelic"},
    {"gl", "Galician"},
    {"gn", "Guarani"},
    {"gu", "Gujarati"},
    {"gv", "Manx"},
    {"ha", "Hausa"},
    {"he", "Hebrew"},
    {"hi", "Hindi"},
    {"ho", "Hiri Motu"},
    {"hr", "Croatian"},
    {"ht", "Haitian"},
    {"hu", "Hungarian"},
    {"hy", "Armenian"},
    {"hz", "Herero"},
    {"ia", "Interlingua"},
    {"id", "Indonesian"},
    {"ie", "Interlingue"},
    {"ig", "Igbo"},
    {"ii", "Sichuan Yi"},
    {"ik", "Inupiaq"},
    {"io", "Ido"},
    {"is", "Icelandic"},
    {"it", "Italian"},
    {"iu", "Inuktitut"},
    {"ja", "Japanese"},
    {"jv", "Javanese"},
    {"ka", "Georgian"},
    {"kg", "Kongo"},
    {"ki", "Kikuyu"},
    {"kj", "Kuanyama"},
    {"kk", "Kazakh"},
    {"kl", "Kalaallisut"},
    {"km", "Khmer"},
    {"kn", "Kannada"},
    {"ko", "Korean"},
    {"kr", "Kanuri"},
    {"ks", "Kashmiri"},
    {"ku", "Kurdish"},
    {"kw", "Cornish"},
    {"kv", "Komi"},
    {"ky", "Kirghiz"},
    {"la", "Latin"},
    {"lb", "Luxembourgish"},
    {"lg", "Ganda"},
    {"li", "Limburgish"},
    {"ln", "Lingala"},
    {"lo", "Lao"},
    {"lt", "Lithuanian"},
    {"lu", "Luba-Katanga"},
    {"lv", "Latvian"},
    {"me", "Montenegrin"},
    {"mg", "Malagasy"},
    {"mh", "Marshallese"},
    {"mi", "Maori"},
    {"mk", "Macedonian"},
    {"ml", "Malayalam"},
    {"mn", "Mongolian"},
    {"mo", "Moldavian"},
    {"mr", "Marathi"},
    {"ms", "Malay"},
    {"mt", "Maltese"},
    {"my", "Burmese"},
    {"na", "Nauru"},
    {"nb", "Norwegian Bokmal"},
    {"nd", "North Ndebele"},
    {"ne", "Nepali"},
    {"ng", "Ndonga"},
    {"nl", "Dutch"},
    {"nl_BE", "Flemish"},
    {"nn", "Norwegian Nynorsk"},
    {"no", "Norwegian"},
    {"nr", "South Ndebele"},
    {"nv", "Navajo"},
    {"ny", "Chichewa"},
    {"oc", "Occitan"},
    {"oj", "Ojibwa"},
    {"om", "Oromo"},
    {"or", "Oriya"},
    {"os", "Ossetian"},
    {"pa", "Punjabi"},
    {"pi", "Pali"},
    {"pl", "Polish"},
    {"ps", "Pashto"},
    {"pt", "Portuguese"},
    {"pt_BR", "Brazilian Portuguese"},
    {"qu", "Quechua"},
    {"rm", "Romansh"},
    {"rn", "Rundi"},
    {"ro", "Romanian"},
    {"ru", "Russian"},
    {"rw", "Kinyarwanda"},
    {"sa", "Sanskrit"},
    {"sc", "Sardinian"},
    {"sd", "Sindhi"},
    {"se", "Northern Sami"},
    {"sg", "Sango"},
    {"si", "Sinhala"},
    {"sk", "Slovak"},
    {"sl", "Slovenian"},
    {"sm", "Samoan"},
    {"sn", "Shona"},
    {"so", "Somali"},
    {"sq", "Albanian"},
    {"sr", "Serbian"},
    {"ss", "Swati"},
    {"st", "Southern Sotho"},
    {"su", "Sundanese"},
    {"sv", "Swedish"},
    {"sw", "Swahili"},
    {"ta", "Tamil"},
    {"te", "Telugu"},
    {"tg", "Tajik"},
    {"th", "Thai"},
    {"ti", "Tigrinya"},
    {"tk", "Turkmen"},
    {"tl", "Tagalog"},
    {"tn", "Tswana"},
    {"to", "Tonga"},
    {"tr", "Turkish"},
    {"ts", "Tsonga"},
    {"tt", "Tatar"},
    {"tw", "Twi"},
    {"ty", "Tahitian"},
    {"ug", "Uighur"},
    {"uk", "Ukrainian"},
    {"ur", "Urdu"},
    {"uz", "Uzbek"},
    {"ve", "Venda"},
    {"vi", "Vietnamese"},
    {"vo", "Volapuk"},
    {"wa", "Walloon"},
    {"wo", "Wolof"},
    {"xh", "Xhosa"},
    {"yi", "Yiddish"},
    {"yo", "Yoruba"},
    {"za", "Zhuang"},
    {"zh", "Chinese"},
    {"zu", "Zulu"},
    {"zh_CHS", "Chinese - Simplified"},
    {"zh_CHT", "Chinese - Traditional"},
};

}  // namespace

// Built on the first call and kept for the program's life, so the returned reference stays valid.
// Each entry becomes one line such as "de German".
const QStringList& LanguageTable() {
  static const QStringList table = [] {
    QStringList lines{QString()};
    for (const auto& l : kLanguages) lines << QString::fromLatin1(l[0]) + u' ' + QString::fromLatin1(l[1]);
    return lines;
  }();
  return table;
}

QString GetLanguageName(const QString& code) {
  // The blank belongs to the prefix: without it "de" would also match "de_AT Austrian German". An
  // empty code gives a lone blank, which no line starts with, so the result is empty.
  const QString prefix = code + u' ';
  for (const QString& line : LanguageTable())
    if (line.startsWith(prefix)) return line.mid(prefix.size());
  return QString();
}

QDate GetVersionDate() { return QDate::fromString(QStringLiteral("20250228"), QStringLiteral("yyyyMMdd")); }

QString DateSeparatorOf(const QLocale& locale) {
  const QString format = locale.dateFormat(QLocale::ShortFormat);
  // Text between single quotes in a Qt date format is literal, so punctuation inside it is not the
  // separator. The quotes are punctuation themselves, which is why they are tested first and never
  // returned.
  bool quoted = false;
  for (const QChar c : format) {
    if (c == u'\'') quoted = !quoted;
    else if (!quoted && c.isPunct()) return QString(c);
  }
  return QStringLiteral("/");
}

// The application object must exist before this is called, as Qt takes the program's folder from
// it.
QString DefaultLocaleFolder() { return QCoreApplication::applicationDirPath() + QStringLiteral("/locale"); }

bool LoadLanguageCatalogue(const QString& localeFolder, const QString& code, QString* error) {
  // Dropped before anything can fail, so each early return below leaves the English texts in place
  // and not those of the language chosen before.
  SetTranslateFunction({});
  // English is the language of the source texts, so it needs no catalogue. An empty code is
  // treated the same way; both count as success and leave error untouched.
  if (code.isEmpty() || code == QLatin1String("en")) return true;
  // A code names a folder, nothing more: no separators or parent steps.
  if (code.contains(u'/') || code.contains(u'\\') || code.startsWith(u'.')) {
    // The code becomes part of a path below. A value such as "../x" would lead out of the locale
    // folder, so it is refused before any file is opened.
    if (error) *error = QStringLiteral("not a language code: ") + code;
    return false;
  }
  // For "de" this is the locale folder followed by /de/LC_MESSAGES/default.mo, the usual gettext
  // layout with the fixed domain name "default".
  const QString path = localeFolder + u'/' + code + QStringLiteral("/LC_MESSAGES/default.mo");
  std::string why;
  // encodeName turns the path into the bytes the file system expects, so folders with non-ASCII
  // names work too. When nothing is loaded, the reason in why is passed on to the caller.
  auto catalogue = platform::TMoCatalogue::Load(QFile::encodeName(path).toStdString(), why);
  if (!catalogue) {
    if (error) *error = QString::fromStdString(why);
    return false;
  }
  // The lambda is kept after this function returns and must be copyable, so it holds the catalogue
  // through a shared pointer. The catalogue lives until the last copy of the lambda is gone, which
  // normally means until the next language is set.
  auto shared = std::make_shared<const platform::TMoCatalogue>(std::move(*catalogue));
  SetTranslateFunction([shared](const char* english) {
    const std::string* text = shared->Find(english);
    // A text the catalogue does not have is shown in English, so a partly translated language
    // still gives a complete window. Both strings are read as UTF-8.
    return text ? QString::fromUtf8(*text) : QString::fromUtf8(english);
  });
  return true;
}

}  // namespace quarnel::mainwindow

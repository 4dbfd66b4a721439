#pragma once
// The language of the window's texts: the catalogue of the chosen language, the table of
// language names for the Language command, and the build date on the About page.
// GUI thread only.

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace quarnel::mainwindow {

// One line per language, "code name"; the first line is empty.
const QStringList& LanguageTable();
// The name after "code " on the first line that starts so; empty when none does.
QString GetLanguageName(const QString& code);
// The build date shown on the About page.
QDate GetVersionDate();

// The separator of the locale's short dates ("/", ".", "-"), for the build date: the first
// punctuation of its short date format; "/" when it has none (the C locale writes
// "d MMM yyyy", whose blanks are no separator).
QString DateSeparatorOf(const QLocale& locale);
// <program folder>/locale.
QString DefaultLocaleFolder();
// Makes code the language of Translate: its catalogue <localeFolder>/<code>/LC_MESSAGES/
// default.mo. "en", or a code whose catalogue is missing or damaged, gives the English texts;
// false and error say why for the latter.
bool LoadLanguageCatalogue(const QString& localeFolder, const QString& code, QString* error = nullptr);

}  // namespace quarnel::mainwindow

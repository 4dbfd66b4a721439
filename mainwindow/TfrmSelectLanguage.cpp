#include "mainwindow/TfrmSelectLanguage.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/DialogFont.h"
#include "mainwindow/Localisation.h"
#include "mainwindow/Translate.h"

namespace quarnel::mainwindow {

namespace {

constexpr int kCodeRole = Qt::UserRole;

}  // namespace

TfrmSelectLanguage::TfrmSelectLanguage(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmSelectLanguage"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setWindowTitle(Translate("Language"));
  lblLanguage = new QLabel(Translate("Language"), this);
  cbLanguage = new QComboBox(this);
  cbLanguage->setObjectName(QStringLiteral("cbLanguage"));
  btnOK = new QPushButton(Translate("OK"), this);
  btnCancel = new QPushButton(Translate("Cancel"), this);
  btnOK->setDefault(true);
  auto* row = new QHBoxLayout;
  row->addWidget(lblLanguage);
  row->addWidget(cbLanguage, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addLayout(buttons);
  connect(btnOK, &QPushButton::clicked, this, [this] {
    btnOKClick();
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  app::ApplyDialogFont(this);
  setMinimumWidth(320);
}

void TfrmSelectLanguage::SetupLanguages(const QString& code, const QString& localeFolder) {
  cbLanguage->clear();
  // English needs no catalogue; every other language is a folder that holds one.
  QStringList codes{QStringLiteral("en")};
  const QDir locale(localeFolder);
  for (const QString& name : locale.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    if (name.startsWith(u'.') || name == QLatin1String("en")) continue;
    if (QFileInfo::exists(locale.filePath(name + QStringLiteral("/LC_MESSAGES/default.mo")))) codes << name;
  }
  for (const QString& c : codes) {
    const QString name = GetLanguageName(c);
    cbLanguage->addItem(name.isEmpty() ? u'(' + c + u')' : name + QStringLiteral(" (") + c + u')', c);
    if (c.compare(code, Qt::CaseInsensitive) == 0) cbLanguage->setCurrentIndex(cbLanguage->count() - 1);
  }
}

void TfrmSelectLanguage::btnOKClick() {
  if (cbLanguage->currentIndex() >= 0) SelectedLanguageCode = cbLanguage->currentData(kCodeRole).toString();
}

}  // namespace quarnel::mainwindow

/*
 * Caches a type name and two icon sizes per upper-cased extension in parallel lists. AddFile and
 * AddExtension only append to the queue; GetFileIconsAndDescriptions later resolves the part not
 * yet resolved, and Description and Image answer by the position that FIndex holds. Until that
 * call has run, a queued extension reads as unknown.
 */
#include "views/TFileAssociationDetails.h"

#include <QApplication>
#include <QMimeDatabase>
#include <QStyle>

namespace quarnel::views {

TFileAssociationDetails::TFileAssociationDetails(TLookup lookup)
    : FLookup(lookup ? std::move(lookup) : TLookup(&TFileAssociationDetails::ShellLookup)) {}

void TFileAssociationDetails::AddFile(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  // "a.tar.gz" gives ".gz"; a name without a dot gives an empty string, which AddExtension drops.
  AddExtension(dot < 0 ? QString() : fileName.mid(dot));
}

void TFileAssociationDetails::AddExtension(const QString& extension) {
  const QString upper = extension.toUpper();
  if (upper.trimmed().isEmpty() || FIndex.contains(upper)) return;
  // The size before the append is the position the new entry will get, so the insert must come
  // first.
  FIndex.insert(upper, int(FExtensions.size()));
  FExtensions.append(upper);
}

int TFileAssociationDetails::IndexOf(const QString& extension) const {
  return FIndex.value(extension.toUpper(), -1);
}

void TFileAssociationDetails::GetFileIconsAndDescriptions() {
  // FImages.size() marks how far earlier calls came: with 5 queued and 3 resolved, only entries 3
  // and 4 are looked up.
  for (qsizetype i = qsizetype(FImages.size()); i < FExtensions.size(); ++i) {
    TAssociation a;
    try {
      a = FLookup(FExtensions[i]);
    } catch (...) {
      // One failed look-up must not shift the lists out of step: it counts as "nothing known".
      a = {};
    }
    FDescriptions.append(a.Description.left(kMaxDescription));
    FImages.push_back(a.Icon.pixmap(QSize(16, 16)));
    FImagesLarge.push_back(a.Icon.pixmap(QSize(32, 32)));
  }
}

QString TFileAssociationDetails::Description(const QString& extension) const {
  const int i = IndexOf(extension);
  return i >= 0 && i < FDescriptions.size() ? FDescriptions[i] : QString();
}

QPixmap TFileAssociationDetails::Image(const QString& extension, bool large) const {
  const int i = IndexOf(extension);
  const std::vector<QPixmap>& images = large ? FImagesLarge : FImages;
  return i >= 0 && size_t(i) < images.size() ? images[size_t(i)] : QPixmap();
}

TFileAssociationDetails::TAssociation TFileAssociationDetails::ShellLookup(const QString& extension) {
  static QMimeDatabase db;
  // MatchExtension goes by the name alone, so no file called "x.TXT" needs to exist.
  const QMimeType type = db.mimeTypeForFile(QStringLiteral("x") + extension, QMimeDatabase::MatchExtension);
  TAssociation a;
  // The default type (application/octet-stream) means the database knows nothing of it.
  if (type.isValid() && !type.isDefault()) {
    a.Description = type.comment();
    a.Icon = QIcon::fromTheme(type.iconName());
    if (a.Icon.isNull()) a.Icon = QIcon::fromTheme(type.genericIconName());
  }
  if (a.Icon.isNull()) a.Icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  return a;
}

}  // namespace quarnel::views

#pragma once
// The per-extension cache of type names and icons (fass of the main window), shared by the
// folder tree, the file-type list, the file view and the file-type export. Views only queue
// extensions while they paint; one look-up for everything queued runs later (the window's
// 25 ms timer), so the slow MIME and icon-theme queries are batched. Its lists only grow: an
// extension is looked up once per run. GUI thread only.

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace quarnel::views {

class TFileAssociationDetails {
public:
  // What one look-up gives for an extension (".TXT"): the type name (empty when nothing is
  // known) and an icon that has a 16 and a 32 pixel form.
  struct TAssociation {
    QString Description;
    QIcon Icon;
  };
  using TLookup = std::function<TAssociation(const QString& extension)>;

  // lookup empty: the shared MIME database and the icon theme (ShellLookup).
  explicit TFileAssociationDetails(TLookup lookup = {});
  virtual ~TFileAssociationDetails() = default;

  // Queues the extension of a file name (the text from its last ".").
  void AddFile(const QString& fileName);
  // Queues an extension, upper-cased, unless it is blank or already queued.
  void AddExtension(const QString& extension);
  // Looks up every queued extension not looked up yet, in queue order.
  void GetFileIconsAndDescriptions();

  // Entry i of Descriptions, Images and ImagesLarge belongs to entry i of Extensions;
  // Images().size() extensions have been looked up.
  const QStringList& Extensions() const { return FExtensions; }
  const QStringList& Descriptions() const { return FDescriptions; }
  const std::vector<QPixmap>& Images() const { return FImages; }
  const std::vector<QPixmap>& ImagesLarge() const { return FImagesLarge; }
  // Position of an extension in Extensions, ignoring case; -1 when not queued.
  int IndexOf(const QString& extension) const;
  // The type name and icons once looked up; empty and null before.
  QString Description(const QString& extension) const;
  QPixmap Image(const QString& extension, bool large) const;

  // Type names longer than this are cut.
  static constexpr int kMaxDescription = 80;
  // The MIME comment of "x" + extension and its theme icon, else a generic file icon.
  static TAssociation ShellLookup(const QString& extension);

private:
  TLookup FLookup;
  QStringList FExtensions;
  QHash<QString, int> FIndex;  // upper-cased extension -> position
  QStringList FDescriptions;
  std::vector<QPixmap> FImages;
  std::vector<QPixmap> FImagesLarge;
};

}  // namespace quarnel::views

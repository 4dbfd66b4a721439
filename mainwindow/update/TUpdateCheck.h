#pragma once
// The daily update check: one HTTP GET to the update endpoint, whose reply holds lines
// "VERSION=4.3" and "INFOURL=https://...". The request runs asynchronously and never blocks
// the window; a reply longer than 64 KiB or slower than the timeout counts as failed.
//
// GUI thread; the network manager delivers its results there.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace quarnel::mainwindow {

// The project's update address is not fixed yet: a name under ".invalid" never resolves, so no
// stranger's server is asked meanwhile; "UpdateCheckURL" in the settings points elsewhere.
inline constexpr char kDefaultUpdateEndpoint[] = "https://updates.quarnel.invalid/check";
inline constexpr char kUpdateEndpointKey[] = "UpdateCheckURL";
inline constexpr qint64 kUpdateReplyLimit = 64 * 1024;

struct TUpdateReply {
  QString Version;  // the last VERSION line's value
  QString InfoUrl;  // the last INFOURL line's value
};
// Lines end in LF or CR LF; a name is the text before the first "=", compared exactly.
TUpdateReply ParseUpdateReply(const QByteArray& body);
// A version text as a number with "." as decimal separator; 0 when it is no number.
double UpdateVersionNumber(const QString& text);
// A newer version with an address to read about it.
bool AnnouncesUpdate(const TUpdateReply& reply, const QString& ownVersion);
// Only web addresses are ever handed to the browser.
bool IsOpenableInfoUrl(const QString& address);
// Whether a check runs now: enabled or forced, and not yet today unless forced.
bool UpdateCheckDue(bool enabled, bool force, int lastCheckDay, int today);
// The endpoint with "newinstall=1" added to its query on the first check ever.
QUrl UpdateRequestUrl(const QUrl& endpoint, bool newInstall);
// Today's local date as a whole day number counted from 30 December 1899.
int LocalDayNumber();

class TUpdateCheck : public QObject {
  Q_OBJECT

public:
  enum class TResult { UpdateAvailable, NoUpdate, Failed };
  struct TOutcome {
    TResult Result = TResult::Failed;
    bool Manual = false;
    QString Version, InfoUrl;
    QString Error;  // Failed: what went wrong
  };

  explicit TUpdateCheck(QObject* parent = nullptr);
  ~TUpdateCheck() override;

  // Starts the request; a check still running is abandoned first.
  void Start(const QUrl& url, bool manual, const QString& ownVersion);
  bool Running() const { return !FReply.isNull(); }
  int TimeoutMs = 15000;

signals:
  void Finished(const quarnel::mainwindow::TUpdateCheck::TOutcome& outcome);

private:
  void ReplyFinished();
  QNetworkAccessManager* FNetwork = nullptr;
  QPointer<QNetworkReply> FReply;
  QByteArray FBody;
  bool FTooLong = false;
  bool FManual = false;
  QString FOwnVersion;
};

}  // namespace quarnel::mainwindow

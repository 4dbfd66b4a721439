/*
 * Fetches a small reply of name=value lines over HTTP and turns it into one outcome signal. Start
 * issues the GET and readyRead gathers the body in FBody; ReplyFinished then parses it, compares
 * the announced version with the caller's own and emits Finished. FReply marks the check in
 * progress, and both Start and the destructor disconnect it before aborting, so an abandoned check
 * emits nothing. The free functions keep no state between calls.
 */
#include "mainwindow/update/TUpdateCheck.h"

#include <QDate>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace quarnel::mainwindow {

TUpdateReply ParseUpdateReply(const QByteArray& body) {
  TUpdateReply reply;
  for (QByteArray line : body.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    // Cutting at the first "=" keeps later ones in the value: "A=b=c" gives the name "A" and the
    // value "b=c".
    const qsizetype eq = line.indexOf('=');
    if (eq < 0) continue;
    const QByteArray name = line.left(eq);
    const QString value = QString::fromUtf8(line.mid(eq + 1));
    if (name == "VERSION") reply.Version = value;
    if (name == "INFOURL") reply.InfoUrl = value;
  }
  return reply;
}

double UpdateVersionNumber(const QString& text) {
  bool ok = false;
  const double n = QLocale::c().toDouble(text.trimmed(), &ok);
  return ok ? n : 0.0;
}

bool AnnouncesUpdate(const TUpdateReply& reply, const QString& ownVersion) {
  return UpdateVersionNumber(reply.Version) > UpdateVersionNumber(ownVersion) && !reply.InfoUrl.isEmpty();
}

bool IsOpenableInfoUrl(const QString& address) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool UpdateCheckDue(bool enabled, bool force, int lastCheckDay, int today) {
  if (force) return true;
  // Compared for inequality, so a stored day later than today also counts as due.
  return enabled && lastCheckDay != today;
}

QUrl UpdateRequestUrl(const QUrl& endpoint, bool newInstall) {
  QUrl url = endpoint;
  if (newInstall) {
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("newinstall"), QStringLiteral("1"));
    url.setQuery(query);
  }
  return url;
}

// Day 0 is 30 December 1899, so 1 January 1900 gives 2.
int LocalDayNumber() { return int(QDate::currentDate().toJulianDay() - QDate(1899, 12, 30).toJulianDay()); }

TUpdateCheck::TUpdateCheck(QObject* parent) : QObject(parent), FNetwork(new QNetworkAccessManager(this)) {}

TUpdateCheck::~TUpdateCheck() {
  if (FReply) {
    FReply->disconnect(this);
    FReply->abort();
  }
}

void TUpdateCheck::Start(const QUrl& url, bool manual, const QString& ownVersion) {
  if (FReply) {
    FReply->disconnect(this);
    FReply->abort();
    FReply->deleteLater();
  }
  FBody.clear();
  FTooLong = false;
  FManual = manual;
  FOwnVersion = ownVersion;
  QNetworkRequest request(url);
  request.setTransferTimeout(TimeoutMs);
  request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Quarnel/%1").arg(ownVersion));
  FReply = FNetwork->get(request);
  connect(FReply, &QNetworkReply::readyRead, this, [this] {
    if (!FReply) return;
    FBody += FReply->readAll();
    if (FBody.size() > kUpdateReplyLimit) {
      // Set before the abort, which emits finished and so can run ReplyFinished inside this call.
      FTooLong = true;
      FReply->abort();
    }
  });
  connect(FReply, &QNetworkReply::finished, this, &TUpdateCheck::ReplyFinished);
}

void TUpdateCheck::ReplyFinished() {
  QNetworkReply* reply = FReply;
  if (!reply) return;
  // Cleared before the signal, so Running is already false in a connected slot and a Start from
  // there does not abort this reply.
  FReply.clear();
  reply->deleteLater();
  TOutcome outcome;
  outcome.Manual = FManual;
  if (!FTooLong && reply->error() == QNetworkReply::NoError) {
    FBody += reply->readAll();
    FTooLong = FBody.size() > kUpdateReplyLimit;
  }
  // Tested before the network error, because aborting an overlong reply leaves a cancelled error
  // that would hide the real reason. A body of exactly 65536 bytes still passes.
  if (FTooLong) {
    outcome.Error = QStringLiteral("the reply is longer than %1 bytes").arg(kUpdateReplyLimit);
  } else if (reply->error() != QNetworkReply::NoError) {
    outcome.Error = reply->errorString();
  } else {
    const TUpdateReply parsed = ParseUpdateReply(FBody);
    outcome.Version = parsed.Version;
    outcome.InfoUrl = parsed.InfoUrl;
    outcome.Result = AnnouncesUpdate(parsed, FOwnVersion) ? TResult::UpdateAvailable : TResult::NoUpdate;
  }
  FBody.clear();
  emit Finished(outcome);
}

}  // namespace quarnel::mainwindow

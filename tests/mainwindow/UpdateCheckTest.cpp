// The update check: the reply's rules, and the window's check against a server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QNetworkProxy>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

#include "QtPrinters.h"
#include "app/ui/MessageBox.h"
#include "mainwindow/TfrmQuarnelMain.h"
#include "mainwindow/update/TUpdateCheck.h"
#include "tests/platform/TempDir.h"

using namespace quarnel::mainwindow;

TEST(UpdateReply, LinesVersionsAndAddresses) {
  struct TCase {
    const char* body;
    const char* version;
    const char* infoUrl;
    bool announces;
  };
  const TCase cases[] = {
      {"VERSION=4.3\nINFOURL=https://example.org/new\n", "4.3", "https://example.org/new", true},
      {"VERSION=4.3\r\nINFOURL=https://example.org/new\r\n", "4.3", "https://example.org/new", true},
      {"VERSION=4.25\nINFOURL=https://example.org/new\n", "4.25", "https://example.org/new", false},
      {"VERSION=4.3\n", "4.3", "", false},                             // nothing to read about it
      {"version=9.0\ninfourl=https://example.org/\n", "", "", false},  // names are exact
      {"VERSION=abc\nINFOURL=https://example.org/\n", "abc", "https://example.org/", false},
      {"VERSION=4,3\nINFOURL=https://example.org/\n", "4,3", "https://example.org/",
       false},  // no locale comma
      {"VERSION=5\nINFOURL=https://a/\nINFOURL=https://b/=x\n", "5", "https://b/=x", true},  // later wins
      {"<html>VERSION 9</html>", "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const TUpdateReply r = ParseUpdateReply(c.body);
    // An unusable version such as "abc" is still returned as text; refusing it is left to
    // AnnouncesUpdate.
    EXPECT_EQ(r.Version, QString::fromLatin1(c.version));
    EXPECT_EQ(r.InfoUrl, QString::fromLatin1(c.infoUrl));
    EXPECT_EQ(AnnouncesUpdate(r, QStringLiteral("4.25")), c.announces);
  }

  const std::pair<const char*, bool> addresses[] = {
      {"https://example.org/news", true},
      {"HTTP://example.org/", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"/usr/bin/xterm", false},
      {"ftp://example.org/", false},
      {"https://", false},
      {"", false},
  };
  for (const auto& [address, openable] : addresses)
    EXPECT_EQ(IsOpenableInfoUrl(QString::fromLatin1(address)), openable) << address;

  // The query is built, not glued: an address without "?" stays valid.
  EXPECT_EQ(UpdateRequestUrl(QUrl("https://example.org/check"), true).toString(),
            "https://example.org/check?newinstall=1");
  EXPECT_EQ(UpdateRequestUrl(QUrl("https://example.org/check?v=4"), true).toString(),
            "https://example.org/check?v=4&newinstall=1");
  EXPECT_EQ(UpdateRequestUrl(QUrl("https://example.org/check"), false).toString(),
            "https://example.org/check");

  // Arguments are the switch, by hand, the day of the last check and today. An automatic check
  // needs the switch on and an earlier last day (45999 against 46000); one by hand passes with the
  // switch off and on the same day.
  EXPECT_TRUE(UpdateCheckDue(true, false, 0, 46000));
  EXPECT_FALSE(UpdateCheckDue(true, false, 46000, 46000));
  EXPECT_TRUE(UpdateCheckDue(true, false, 45999, 46000));
  EXPECT_FALSE(UpdateCheckDue(false, false, 0, 46000));
  EXPECT_TRUE(UpdateCheckDue(false, true, 46000, 46000));
}

namespace {

// Answers every request with the scripted status and body, or drops the connection.
class TLoopbackServer {
public:
  // Goes verbatim behind "HTTP/1.1 ", so it needs both code and reason. Status, Body and Drop are
  // read when a request is answered, so a test may set them after construction.
  QByteArray Status = "200 OK";
  QByteArray Body;
  bool Drop = false;
  QStringList Requests;  // the request lines

  // Port 0 lets the system pick a free one, which Url() then reports. The server lives in the
  // test's own thread, so it answers only while the test runs the event loop, as
  // TUpdateWindow::Check does.
  TLoopbackServer() {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server.nextPendingConnection()) Serve(s);
    });
  }
  QString Url() const { return QStringLiteral("http://127.0.0.1:%1/update/check").arg(server.serverPort()); }

private:
  void Serve(QTcpSocket* s) {
    // A request may arrive in several pieces, so each connection collects its own bytes until the
    // blank line that ends the headers.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
      *buffer += s->readAll();
      if (!buffer->contains("\r\n\r\n")) return;
      // Recorded before the drop is decided, so dropped requests count too.
      Requests << QString::fromLatin1(buffer->left(buffer->indexOf("\r\n")));
      if (Drop) {
        // Closes at once without a reply, which the client sees as a network error, not as an
        // empty answer.
        s->abort();
        return;
      }
      s->write("HTTP/1.1 " + Status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
               QByteArray::number(Body.size()) + "\r\nConnection: close\r\n\r\n" + Body);
      // Closes only after the bytes still waiting have been written, so the reply is not cut
      // short.
      s->disconnectFromHost();
    });
    // Deleted later, not directly, because the signal comes from inside the socket's own code.
    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
  }
  QTcpServer server;
};

// A port nothing listens on.
QString RefusedUrl() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  // Has to be read while the probe listens; after close() the port reads as 0.
  const quint16 port = probe.serverPort();
  probe.close();
  return QStringLiteral("http://127.0.0.1:%1/update/check").arg(port);
}

// A main window wired to a scratch ini, a recorder for message boxes, a settable day and a list in
// place of a browser. The window is declared after the recorder, the folder and the ini, so it is
// destroyed before them.
struct TUpdateWindow {
  quarnel::app::TMessageBoxRecorder boxes;
  quarnel::test::TempDir dir{"quarnel-update"};
  std::shared_ptr<quarnel::platform::TIniFile> ini;
  std::unique_ptr<TfrmQuarnelMain> w;
  std::vector<QUrl> opened;
  int today = 46000;

  explicit TUpdateWindow(const QString& endpoint, const char* stored = "") {
    // Keeps an application proxy from catching the requests meant for 127.0.0.1.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    quarnel::app::SetMessageBoxService(&boxes);
    ini = std::make_shared<quarnel::platform::TIniFile>(dir / "Quarnel3.ini");
    ini->LoadFromText(stored);
    // Written after the stored text is loaded, so the test's endpoint wins over one in that text.
    ini->WriteString(kWindowSection, u"UpdateCheckURL", endpoint.toStdU16String());
    TMainWindowStart start;
    // The window and the test share one ini object, so a test can read what the window has stored.
    start.Settings = ini;
    w = std::make_unique<TfrmQuarnelMain>(std::move(start));
    // Reads the member at each call, so a test moves to another day by assigning today.
    w->UpdateCheckToday = [this] { return today; };
    w->OpenAddress = [this](const QUrl& u) { opened.push_back(u); };
  }
  // The recorder is a member of this object, so the service must stop pointing at it before it
  // goes.
  ~TUpdateWindow() { quarnel::app::SetMessageBoxService(nullptr); }
  // Runs a check and waits for its end.
  void Check(bool manual) {
    if (manual)
      w->actCheckForUpdatesNow->trigger();
    else
      w->CheckForUpdate(false, false);
    // A check that was not due never starts running, so the wait ends at once; 20 seconds is the
    // limit for one that did.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->UpdateCheck().Running(); }, 20000));
    QCoreApplication::processEvents();
  }
};

}  // namespace

TEST(UpdateCheckWindow, RepliesShowThePanelABoxOrNothing) {
  // The defaults describe an automatic check against a healthy server that ends quietly, so a case
  // names only what differs.
  struct TCase {
    const char* name;
    QByteArray status = "200 OK", body = {};
    bool drop = false, refused = false, manual = false;
    bool panel = false;
    const char* box = nullptr;  // start of the box text, none when quiet
  };
  // The two leading lines alone would announce version 9; the 71680 filler bytes push the reply
  // past 65536, and then the whole of it counts as failed.
  const QByteArray longBody = "VERSION=9\nINFOURL=https://example.org/\n" + QByteArray(70 * 1024, 'x');
  // Failures come in pairs: automatic ones stay silent, the same ones by hand show a box. The
  // automatic 404 carries a newer version to show that the body of an error reply is not used.
  const TCase cases[] = {
      {.name = "newer with an address",
       .body = "VERSION=4.3\nINFOURL=https://example.org/news\n",
       .panel = true},
      {.name = "CR LF lines", .body = "VERSION=4.3\r\nINFOURL=https://example.org/news\r\n", .panel = true},
      {.name = "same version, automatic", .body = "VERSION=4.25\nINFOURL=https://example.org/\n"},
      {.name = "same version, by hand",
       .body = "VERSION=4.25\nINFOURL=https://example.org/\n",
       .manual = true,
       .box = "No update"},
      {.name = "a bad version is ignored",
       .body = "VERSION=x4\nINFOURL=https://example.org/\n",
       .manual = true,
       .box = "No update"},
      {.name = "404, automatic",
       .status = "404 Not Found",
       .body = "VERSION=9\nINFOURL=https://example.org/\n"},
      {.name = "404, by hand",
       .status = "404 Not Found",
       .manual = true,
       .box = "Checking for updates failed"},
      {.name = "dropped, automatic", .drop = true},
      {.name = "dropped, by hand", .drop = true, .manual = true, .box = "Checking for updates failed"},
      {.name = "refused, automatic", .refused = true},
      {.name = "refused, by hand", .refused = true, .manual = true, .box = "Checking for updates failed"},
      {.name = "a reply over 64 KiB", .body = longBody, .manual = true, .box = "Checking for updates failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLoopbackServer server;
    server.Status = c.status;
    server.Body = c.body;
    server.Drop = c.drop;
    TUpdateWindow f(c.refused ? RefusedUrl() : server.Url());
    f.Check(c.manual);
    // isHidden() tells whether the panel itself was hidden. isVisible() would also depend on the
    // window being shown, which this fixture does not do.
    EXPECT_EQ(!f.w->panUpdateAvailable->isHidden(), c.panel);
    if (c.panel) {
      EXPECT_TRUE(f.w->lblUpdateAvailable->text().contains(QStringLiteral("(v4.3)")));
    }
    // An assertion, not an expectation, because requests[0] is read next.
    ASSERT_EQ(f.boxes.requests.size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_TRUE(f.boxes.requests[0].message.startsWith(QString::fromLatin1(c.box)))
          << f.boxes.requests[0].message.toStdString();
    }
  }
}

TEST(UpdateCheckWindow, OnlyWebAddressesAreOpened) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.org/news", true}, {"file:///etc/passwd", false}, {"javascript:alert(1)", false}};
  for (const auto& [address, opens] : cases) {
    SCOPED_TRACE(address);
    TLoopbackServer server;
    server.Body = QByteArray("VERSION=5\nINFOURL=") + address + "\n";
    TUpdateWindow f(server.Url());
    f.Check(false);
    // The panel appears for a file: or javascript: address as well; the address is judged when the
    // button is clicked.
    ASSERT_FALSE(f.w->panUpdateAvailable->isHidden());
    f.w->btnViewUpdate->click();
    ASSERT_EQ(f.opened.size(), opens ? 1u : 0u);
    if (opens) {
      EXPECT_EQ(f.opened[0], QUrl(QString::fromLatin1(address)));
    }
    f.w->btnDismiss->click();
    EXPECT_TRUE(f.w->panUpdateAvailable->isHidden());
  }
}

// Starts from an ini without a last check, which makes the first request the one marked as a new
// install.
TEST(UpdateCheckWindow, OnceADayAndNewInstallOnlyOnTheFirst) {
  TLoopbackServer server;
  server.Body = "VERSION=4.25\nINFOURL=https://example.org/\n";
  TUpdateWindow f(server.Url());
  f.Check(false);
  f.Check(false);  // the same day: no request
  ASSERT_EQ(server.Requests.size(), 1);
  // The space after the 1 is the one before "HTTP/1.1" in the request line, so nothing may follow
  // the parameter.
  EXPECT_TRUE(server.Requests[0].contains(QStringLiteral("/update/check?newinstall=1 ")));
  EXPECT_EQ(f.ini->ReadInteger(kWindowSection, u"LastUpdateCheck", 0), 46000);

  f.today = 46001;
  f.Check(false);
  f.Check(true);  // by hand: whenever asked
  // One from the first day, one automatic on the new day and one by hand on that same day.
  ASSERT_EQ(server.Requests.size(), 3);
  EXPECT_FALSE(server.Requests[1].contains(QStringLiteral("newinstall")));
  EXPECT_FALSE(server.Requests[2].contains(QStringLiteral("newinstall")));

  // Switched off: no automatic check, but by hand still.
  f.w->actCheckForUpdates->setChecked(false);
  // A new day would make an automatic check due, so a count still at 3 is the switch's doing.
  f.today = 46002;
  f.Check(false);
  EXPECT_EQ(server.Requests.size(), 3);
  f.Check(true);
  EXPECT_EQ(server.Requests.size(), 4);
}

#pragma once
// A private D-Bus daemon for one test, with a second connection whose objects live on a
// thread of their own (a call from the test thread then gets its answer without a local
// event loop).

#include <QDBusConnection>
#include <QProcess>
#include <QThread>
#include <memory>

class TPrivateBus {
public:
  TPrivateBus() {
    daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                  QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000)) return;
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    client_ =
        std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, QStringLiteral("client")));
    server_ =
        std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, QStringLiteral("server")));
    thread_.start();
  }
  ~TPrivateBus() {
    thread_.quit();
    thread_.wait();
    client_.reset();
    server_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    daemon_.kill();
    daemon_.waitForFinished();
  }
  bool Ok() const { return client_ && client_->isConnected() && server_ && server_->isConnected(); }
  QDBusConnection& Client() { return *client_; }
  QDBusConnection& Server() { return *server_; }
  // Objects that serve calls are moved here.
  QThread& ServiceThread() { return thread_; }

private:
  QProcess daemon_;
  QString address_;
  std::unique_ptr<QDBusConnection> client_, server_;
  QThread thread_;
};

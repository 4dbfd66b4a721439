#pragma once
// Device arrival and removal notices: a change of the mount table stands for a USB stick
// plugged in or pulled. The kernel marks /proc/self/mountinfo readable-with-priority on every
// change; a socket notifier waits for that on the GUI thread, so the events fire there. The
// watch ends with the object.

#include <QObject>
#include <QSocketNotifier>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace quarnel::app {

class TComponentUSB : public QObject {
  Q_OBJECT
public:
  explicit TComponentUSB(QObject* owner, std::string mountInfoPath = "/proc/self/mountinfo");
  ~TComponentUSB() override;

  // False when the mount table cannot be watched; the component then never fires.
  bool Watching() const { return notifier_ != nullptr; }

public slots:
  // Reads the table again and fires for what changed since the last reading.
  void CheckMountTable();

signals:
  void OnUSBArrival(QObject* sender);
  void OnUSBRemove(QObject* sender);

private:
  std::set<std::pair<std::string, std::string>> ReadMounts() const;  // (mount point, source)

  std::string path_;
  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::set<std::pair<std::string, std::string>> mounts_;
};

}  // namespace quarnel::app

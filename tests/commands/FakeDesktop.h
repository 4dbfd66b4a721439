#pragma once
// A desktop of its own for the application lists: XDG folders under a temporary folder with
// desktop entries for one MIME type of its own (*.qtest), their index, a mimeapps.list that
// makes one of them the default, and the glob that gives the type. The XDG variables point
// there while the object lives. GIO reads them once per process, so this works only before
// anything asked GIO (commands::DesktopDatabaseRead).

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <vector>

namespace quarnel::commands::test {

inline constexpr char kFakeType[] = "application/x-quarnel-test";

struct TFakeApp {
  QByteArray id;  // without ".desktop"
  QByteArray name;
  QByteArray exec;  // the Exec line
};

class TFakeDesktop {
public:
  TFakeDesktop(const QString& folder, const std::vector<TFakeApp>& apps, const QByteArray& defaultId) {
    const QString data = folder + "/xdg";
    EXPECT_TRUE(QDir().mkpath(data + "/applications") && QDir().mkpath(data + "/mime"));
    QByteArray ids;
    for (const TFakeApp& app : apps) {
      // X-GIO-NoFuse: the application gets the URI itself, not the path GIO would hand on.
      Write(data + "/applications/" + app.id + ".desktop",
            "[Desktop Entry]\nType=Application\nName=" + app.name + "\nExec=" + app.exec +
                "\nMimeType=" + kFakeType + ";\nX-GIO-NoFuse=true\n");
      ids += app.id + ".desktop;";
    }
    Write(data + "/applications/mimeapps.list",
          QByteArray("[Default Applications]\n") + kFakeType + "=" + defaultId + ".desktop\n");
    // What the desktop's tools would index from the entries.
    Write(data + "/applications/mimeinfo.cache", QByteArray("[MIME Cache]\n") + kFakeType + "=" + ids + "\n");
    Write(data + "/mime/globs2", QByteArray("50:") + kFakeType + ":*.qtest\n");
    for (const auto& [name, value] : {std::pair{"XDG_DATA_DIRS", data},
                                      {"XDG_DATA_HOME", folder + "/home-data"},
                                      {"XDG_CONFIG_HOME", folder + "/home-config"}}) {
      FSaved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
      qputenv(name, value.toUtf8());
    }
  }
  ~TFakeDesktop() {
    for (const TSaved& s : FSaved) {
      if (s.set)
        qputenv(s.name, s.value);
      else
        qunsetenv(s.name);
    }
  }
  static void Write(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text);
  }

private:
  struct TSaved {
    const char* name;
    QByteArray value;
    bool set;
  };
  std::vector<TSaved> FSaved;
};

}  // namespace quarnel::commands::test

/*
 * Builds NTFS images, reads them with the engine and with independent tools, and lists where the
 * two disagree. FixtureImages runs the image script under a lock and keeps its result in a
 * directory named after the script's content. BodyfileOracle, Ntfs3gOracle and EngineEntries each
 * turn their source into TImageEntry values with paths relative to the root and times in Unix
 * milliseconds, which lets CompareWithOracle join them by path. The tools are started through
 * RunProgram. An oracle that fails returns an empty result and puts the reason in *error, so
 * callers look there first.
 */
#include "NtfsImageFixtures.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "engine/EngineError.h"
#include "platform/text/Utf.h"

extern char** environ;

namespace quarnel::test {

using engine::PMFT_RECORD;
using engine::TNTFS_FILES;
namespace fs = std::filesystem;

namespace {

// Exit code by which the image script says that it cannot run here, as opposed to having failed.
constexpr int kSkipExit = 77;
// 1601-01-01 to 1970-01-01 in 100 ns units.
constexpr int64_t kUnixEpochTicks = 116444736000000000LL;

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int64_t TicksToUnixMs(int64_t ticks) {
  const int64_t t = ticks - kUnixEpochTicks;
  // Rounds down on both sides of 1970, where plain division would round negative values up. One
  // tick before the epoch gives -((1 + 9999) / 10000) = -1 ms, not 0.
  return t >= 0 ? t / 10000 : -((-t + 9999) / 10000);
}

int64_t TimespecToMs(const timespec& t) {
  const int64_t ms = int64_t(t.tv_sec) * 1000;
  // tv_nsec is never negative, so this rounds down before 1970 too: -1 s and 999000000 ns give
  // -1000 + 999 = -1 ms.
  return ms + t.tv_nsec / 1000000;
}

// ntfs-3g shows a lone surrogate of a name as its three-byte form (ED A0..BF xx); everything
// else is UTF-8.
std::u16string Ntfs3gNameToUtf16(const std::string& name) {
  std::u16string out;
  size_t i = 0;
  while (i < name.size()) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (b == 0xED && i + 2 < name.size()) {
      const auto b1 = static_cast<unsigned char>(name[i + 1]);
      const auto b2 = static_cast<unsigned char>(name[i + 2]);
      if (b1 >= 0xA0 && b1 <= 0xBF && (b2 & 0xC0) == 0x80) {
        // Puts the 16-bit unit back together from the payload bits: ED A0 80 gives D000 | 20 << 6
        // | 0 = D800, and ED BF BF gives DFFF. The general UTF-8 path below would not accept these
        // as characters.
        out.push_back(static_cast<char16_t>(0xD000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F)));
        i += 3;
        continue;
      }
    }
    // The lead byte tells how long the character is. A stray continuation byte is taken alone, and
    // substr stops at the end of a name that is cut short.
    size_t n = 1;
    if (b >= 0xF0) {
      n = 4;
    } else if (b >= 0xE0) {
      n = 3;
    } else if (b >= 0xC0) {
      n = 2;
    }
    out += platform::Utf8ToUtf16(name.substr(i, n));
    i += n;
  }
  return out;
}

// A replacement character or a surrogate means the tool could not print the real name.
// CompareWithOracle then looks for the entry by folder and record number.
bool ReliableBodyfileName(const std::u16string& name) {
  for (char16_t c : name)
    if (c == 0xFFFD || (c >= 0xD800 && c <= 0xDFFF)) return false;
  return true;
}

// Blocks of a data stream as bytes; resident data (never more than a record) counts as none.
int64_t StreamAlloc(const struct stat& st) {
  // st_blocks counts units of 512 bytes whatever the cluster size, so a 4096-byte cluster shows as
  // 8.
  const int64_t bytes = int64_t(st.st_blocks) * 512;
  return bytes > 1024 ? bytes : 0;
}

// Mounts an image read-only on a fresh directory for the life of the object. Check Mounted()
// before using Dir(). The object must not be copied, since each copy would unmount the same
// directory.
class TMount {
public:
  TMount(const std::string& image, const std::string& streams, std::string* error) {
    char tmpl[] = "/tmp/quarnel-ntfs-oracle.XXXXXX";
    if (!mkdtemp(tmpl)) {
      *error = "mkdtemp failed";
      return;
    }
    FDir = tmpl;
    // streams selects how ntfs-3g shows named streams: "xattr" as user attributes, "windows" as
    // "file:stream" paths.
    const int rc = RunProgram({"ntfs-3g", "-o", "ro,streams_interface=" + streams, image, FDir});
    if (rc != 0) {
      *error = "ntfs-3g could not mount " + image + " (exit " + std::to_string(rc) + ")";
      return;
    }
    FMounted = true;
  }
  ~TMount() {
    // umount can refuse a user who is not root; fusermount3 is the way for a FUSE mount of one's
    // own.
    if (FMounted && RunProgram({"umount", FDir}) != 0) RunProgram({"fusermount3", "-u", FDir});
    // rmdir removes nothing but an empty directory, so a volume that is still mounted keeps its
    // files.
    if (!FDir.empty()) rmdir(FDir.c_str());
  }
  bool Mounted() const { return FMounted; }
  const std::string& Dir() const { return FDir; }

private:
  std::string FDir;
  bool FMounted = false;
};

struct TWalkEntry {
  std::string rel;  // bytes, "/" between names
  struct stat st {};
  // -1 stands for unknown; the real value counts 100 ns ticks from 1601.
  int64_t crtimeTicks = -1;
  std::vector<std::string> streams;
};

// Appends everything below root/rel, a folder before its content. Entries that cannot be opened or
// examined are left out without an error.
void Walk(const std::string& root, const std::string& rel, std::vector<TWalkEntry>& out, bool wantStreams) {
  const std::string dir = rel.empty() ? root : root + "/" + rel;
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  // The names are collected first, so no directory stays open while Walk calls itself and depth
  // does not use up descriptors.
  closedir(d);
  for (const std::string& n : names) {
    TWalkEntry w;
    w.rel = rel.empty() ? n : rel + "/" + n;
    const std::string full = root + "/" + w.rel;
    // lstat reports a link as a link, so Walk does not follow one into a loop.
    if (lstat(full.c_str(), &w.st) != 0) continue;
    uint64_t t = 0;
    if (lgetxattr(full.c_str(), "system.ntfs_crtime", &t, sizeof t) == sizeof t) w.crtimeTicks = int64_t(t);
    if (wantStreams) {
      char list[4096];
      const ssize_t len = llistxattr(full.c_str(), list, sizeof list);
      // The list holds names that each end in a zero byte, hence the + 1. A failed call gives -1
      // and the loop does not run.
      for (ssize_t i = 0; i < len;) {
        const std::string a = list + i;
        if (a.starts_with("user.")) w.streams.push_back(a.substr(5));
        i += ssize_t(a.size()) + 1;
      }
    }
    // Taken now because w is moved into out on the next line.
    const bool isDir = S_ISDIR(w.st.st_mode);
    out.push_back(std::move(w));
    if (isDir) {
      // A copy is needed: the recursive call appends to out, which may move its elements and leave
      // a reference into it dangling.
      const std::string sub = out.back().rel;
      Walk(root, sub, out, wantStreams);
    }
  }
}

std::string Hex(uint64_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
  return b;
}

}  // namespace

// Starts a program without a shell, so arguments need no quoting. Standard output goes to *out, or
// to /dev/null when out is null. The result is the exit code, or -1 when the program could not be
// started or was ended by a signal.
int RunProgram(const std::vector<std::string>& argv, std::string* out) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int pipefd[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out) {
    if (pipe(pipefd) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    posix_spawn_file_actions_addclose(&actions, pipefd[1]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  // mkntfs and friends live in sbin, which a plain user's PATH may lack.
  std::vector<std::string> envStore;
  bool hasPath = false;
  for (char** e = environ; *e; ++e) {
    envStore.emplace_back(*e);
    if (envStore.back().starts_with("PATH=")) {
      envStore.back() += ":/usr/sbin:/sbin";
      hasPath = true;
    }
  }
  if (!hasPath) envStore.emplace_back("PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
  std::vector<char*> env;
  // Pointers are taken after envStore is complete; a later append could move the strings and leave
  // them dangling.
  for (std::string& v : envStore) env.push_back(v.data());
  env.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent still held the write end, the read loop below would never see the end of the
  // output.
  if (out) close(pipefd[1]);
  if (rc != 0) {
    if (out) close(pipefd[0]);
    return -1;
  }
  // The pipe is emptied before waiting: a program that fills it would block on writing and never
  // exit.
  if (out) {
    out->clear();
    char buf[65536];
    for (;;) {
      const ssize_t n = read(pipefd[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      out->append(buf, size_t(n));
    }
    close(pipefd[0]);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The static makes this run once per process, and a failure is remembered along with its reason.
const TFixtureImages& FixtureImages() {
  static const TFixtureImages images = [] {
    TFixtureImages r;
    const std::string script = std::string(QUARNEL_SOURCE_DIR) + "/tools/make-ntfs-images.sh";
    const std::string body = ReadWholeFile(script);
    if (body.empty()) {
      r.SkipReason = "cannot read " + script;
      return r;
    }
    const std::string base = std::string(QUARNEL_BINARY_DIR) + "/ntfs-fixtures";
    // Any edit of the script gives another key and so a new set of images.
    const std::string key = Hex(std::hash<std::string>{}(body));
    std::error_code ec;
    fs::create_directories(base, ec);
    // Test processes share the directory; the one that gets the lock builds while the others wait.
    // O_CLOEXEC keeps the started programs from inheriting the descriptor and with it the lock.
    const int lock = open((base + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
      r.SkipReason = "cannot lock " + base;
      return r;
    }
    const std::string dir = base + "/" + key;
    // Tested under the lock, so a process that waited finds the images the other one made.
    if (!fs::exists(dir + "/complete")) {
      // Images of an older script are of no further use.
      for (const auto& e : fs::directory_iterator(base, ec))
        if (e.is_directory()) fs::remove_all(e.path(), ec);
      // Built under a temporary name and renamed at the end, so an interrupted run cannot leave a
      // half-filled directory that looks finished.
      const std::string tmp = dir + ".tmp";
      fs::create_directories(tmp, ec);
      const int rc = RunProgram({"bash", script, tmp});
      if (rc != 0) {
        fs::remove_all(tmp, ec);
        close(lock);
        r.SkipReason = rc == kSkipExit ? "tools/make-ntfs-images.sh skipped (no FUSE or ntfs-3g mount here)"
                                       : "tools/make-ntfs-images.sh failed with exit " + std::to_string(rc);
        return r;
      }
      // Written after the script has succeeded. The temporary stream is closed before the rename.
      std::ofstream(tmp + "/complete") << "ok\n";
      fs::rename(tmp, dir, ec);
    }
    close(lock);
    // Looks again, since errors of the rename go to ec and nobody reads it.
    r.Available = fs::exists(dir + "/complete");
    if (!r.Available) r.SkipReason = "fixture images missing in " + dir;
    r.Dir = dir;
    return r;
  }();
  return images;
}

std::vector<TImageEntry> BodyfileOracle(const std::string& image, std::string* error) {
  char tmpl[] = "/tmp/quarnel-bodyfile.XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd < 0) {
    *error = "mkstemp failed";
    return {};
  }
  close(fd);
  const std::string bodyfile = tmpl;
  std::string ignored;
  const int rc = RunProgram({"fsntfsinfo", "-H", "-B", bodyfile, image}, &ignored);
  const std::string text = ReadWholeFile(bodyfile);
  unlink(bodyfile.c_str());
  if (rc != 0) {
    *error = "fsntfsinfo failed with exit " + std::to_string(rc);
    return {};
  }
  std::vector<TImageEntry> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // MD5|name|inode|mode|uid|gid|size|atime|mtime|ctime|crtime
    std::vector<std::string> f;
    size_t start = 0;
    for (size_t p; (p = line.find('|', start)) != std::string::npos; start = p + 1)
      f.push_back(line.substr(start, p - start));
    f.push_back(line.substr(start));
    // A name with "|" in it splits into more fields and its line is dropped.
    if (f.size() != 11) continue;
    std::string name = f[1];
    // These lines repeat a file with the times of its name attribute; kept, they would list the
    // path twice.
    if (name.ends_with(" ($FILE_NAME)")) continue;
    // Separators are written as "\\"; the root is "\\" alone.
    std::string rel;
    // Turns \\a\\b into /a/b; the leading slash is then cut, giving a/b, and the root becomes the
    // empty path.
    for (size_t i = 0; i < name.size(); ++i) {
      if (name[i] == '\\' && i + 1 < name.size() && name[i + 1] == '\\') {
        rel += '/';
        ++i;
      } else {
        rel += name[i];
      }
    }
    if (!rel.empty() && rel[0] == '/') rel.erase(0, 1);
    const size_t lastSlash = rel.rfind('/');
    if (rel.find(':', lastSlash == std::string::npos ? 0 : lastSlash) != std::string::npos)
      continue;  // a stream
    TImageEntry e;
    e.Path = platform::Utf8ToUtf16(rel);
    e.NameReliable = ReliableBodyfileName(e.Path);
    // strtoull stops at the first character that is not a digit, so the number is taken even if
    // more text follows it.
    e.RecNo = std::strtoull(f[2].c_str(), nullptr, 10);
    e.IsFolder = f[3].starts_with("d/");
    e.Size = std::strtoull(f[6].c_str(), nullptr, 10);
    // fsntfsinfo prints times before 1970 as huge unsigned values: those are unknown.
    auto ms = [](const std::string& s) -> int64_t {
      const double v = std::strtod(s.c_str(), nullptr);
      // INT64_MIN marks an unknown time, which CompareWithOracle leaves out.
      if (v > 1e11) return INT64_MIN;
      // 1e-4 ms is one 100 ns tick. It makes up for decimals a double cannot hold: 1.001 s times
      // 1000 can land just below 1001, and floor would lose a millisecond.
      return static_cast<int64_t>(std::floor(v * 1000.0 + 1e-4));
    };
    e.AccessedMs = ms(f[7]);
    e.ModifiedMs = ms(f[8]);
    e.CreatedMs = ms(f[10]);
    out.push_back(std::move(e));
  }
  if (out.empty()) *error = "fsntfsinfo listed nothing";
  return out;
}

std::vector<TImageEntry> Ntfs3gOracle(const std::string& image, std::string* error) {
  // Stream names come from the xattr interface, their allocations from the "file:stream" one.
  std::vector<TWalkEntry> walk;
  {
    // The block ends this mount before the image is mounted again with the other stream interface.
    TMount m(image, "xattr", error);
    if (!m.Mounted()) return {};
    Walk(m.Dir(), "", walk, true);
    // Walk lists what is below the root but not the root itself, so that is added here with an
    // empty path.
    struct stat root {};
    if (lstat(m.Dir().c_str(), &root) == 0) {
      TWalkEntry r;
      r.st = root;
      uint64_t t = 0;
      if (lgetxattr(m.Dir().c_str(), "system.ntfs_crtime", &t, sizeof t) == sizeof t)
        r.crtimeTicks = int64_t(t);
      walk.insert(walk.begin(), r);
    }
  }
  TMount m(image, "windows", error);
  if (!m.Mounted()) return {};
  std::vector<TImageEntry> out;
  for (const TWalkEntry& w : walk) {
    TImageEntry e;
    e.Path = Ntfs3gNameToUtf16(w.rel);
    e.RecNo = w.st.st_ino;
    e.IsFolder = S_ISDIR(w.st.st_mode);
    e.Size = e.IsFolder ? 0 : uint64_t(w.st.st_size);
    e.Alloc = e.IsFolder ? 0 : StreamAlloc(w.st);
    // An entry's allocation is the sum over its streams: 4096 for the data and 8192 for one named
    // stream give 12288.
    for (const std::string& s : w.streams) {
      struct stat st {};
      const std::string p = m.Dir() + "/" + w.rel + ":" + s;
      // Ends the whole listing, because a sum without one stream would look like a mistake of the
      // engine.
      if (lstat(p.c_str(), &st) != 0) {
        *error = "cannot stat stream " + p;
        return {};
      }
      e.Alloc += StreamAlloc(st);
    }
    e.ModifiedMs = TimespecToMs(w.st.st_mtim);
    e.AccessedMs = TimespecToMs(w.st.st_atim);
    e.CreatedMs = w.crtimeTicks >= 0 ? TicksToUnixMs(w.crtimeTicks) : INT64_MIN;
    out.push_back(std::move(e));
  }
  return out;
}

// Returns the content of record 0, the $MFT, with the update sequences applied by ntfscat. The
// string holds binary data, zero bytes included.
std::string MftBytesOracle(const std::string& image, std::string* error) {
  std::string out;
  const int rc = RunProgram({"ntfscat", "-f", "-i", "0", image}, &out);
  if (rc != 0) {
    *error = "ntfscat failed with exit " + std::to_string(rc);
    return {};
  }
  return out;
}

std::vector<TImageEntry> EngineEntries(const TNTFS_FILES& reader) {
  std::vector<TImageEntry> out;
  for (PMFT_RECORD r : reader.FFileList) {
    if (!r) continue;
    TImageEntry e;
    std::vector<std::u16string_view> names;
    PMFT_RECORD p = r;
    int steps = 0;
    // Climbs from the entry to the root and collects names from the bottom up. The step limit ends
    // the climb if damaged parent links form a circle.
    while (p && p != reader.MFTRoot && steps < 100000) {
      names.push_back(p->Name());
      p = p->ParentMFTRec;
      ++steps;
    }
    // A chain that ends anywhere but at the root gets a path no oracle lists, so the entry turns
    // up in the differences.
    if (p != reader.MFTRoot) e.Path = u"?orphan/";
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
      // Avoids a leading slash and a second one after "?orphan/". Names f.bin and a, read
      // backwards, give a/f.bin.
      if (!e.Path.empty() && e.Path.back() != u'/') e.Path += u'/';
      e.Path += *it;
    }
    e.RecNo = r->RecNo;
    e.IsFolder = r->IsFolder();
    e.Size = r->FileSize;
    e.Alloc = int64_t(r->AllocSize);
    e.CreatedMs = DateTimeToUnixMs(r->CreatedDate);
    e.ModifiedMs = DateTimeToUnixMs(r->ModifiedDate);
    e.AccessedMs = DateTimeToUnixMs(r->LastAccessDate);
    e.DoNotCount = r->DoNotCountFlag;
    out.push_back(std::move(e));
  }
  return out;
}

// Gives null and a message when the engine throws EEngineError. A read that fails by setting
// WasError still returns its reader, so callers check that as well.
std::unique_ptr<TNTFS_FILES> ReadImage(const std::string& image, std::string* error) {
  engine::TSourceDescriptor d;
  d.Kind = engine::TSourceKind::Volume;
  d.Path = image;
  d.CaseInsensitive = true;
  try {
    auto reader = std::make_unique<TNTFS_FILES>(d);
    reader->ProcessMFTRecords(u"", u"", false, false, false);
    return reader;
  } catch (const engine::EEngineError& e) {
    *error = e.what();
    return nullptr;
  }
}

// The argument counts days from 1899-12-30, and 25569 of them lead to 1970-01-01: 25569.5 gives
// 43200000 ms. Rounding absorbs the small error of a fraction of a day held in a double.
int64_t DateTimeToUnixMs(double d) { return std::llround((d - 25569.0) * 86400000.0); }

// Counts names, not slashes: the root is 0, "a" is 1 and "a/b" is 2.
int PathDepth(const std::u16string& path) {
  if (path.empty()) return 0;
  int n = 1;
  for (char16_t c : path)
    if (c == u'/') ++n;
  return n;
}

namespace {

// An entry directly below the root has the empty path as its parent.
std::u16string ParentOf(const std::u16string& path) {
  const size_t p = path.rfind(u'/');
  return p == std::u16string::npos ? u"" : path.substr(0, p);
}

// A multimap, so that a path listed twice stays visible to the comparison.
std::multimap<std::u16string, TImageEntry> ByPath(const std::vector<TImageEntry>& entries) {
  std::multimap<std::u16string, TImageEntry> m;
  for (const TImageEntry& e : entries) m.emplace(e.Path, e);
  return m;
}

}  // namespace

std::string Show(const std::u16string& path) { return "\"" + platform::Utf16ToUtf8(path) + "\""; }

// Looks at the first character of the whole path, which also covers what lies below, as in
// $Extend/$Quota.
bool IsSystemPath(const std::u16string& path) { return !path.empty() && path[0] == u'$'; }

// Differences between what the reader found and what an oracle lists, one line each.
std::vector<std::string> CompareWithOracle(const std::vector<TImageEntry>& engineAll,
                                           const std::vector<TImageEntry>& oracleAll, bool compareAlloc) {
  std::vector<std::string> diffs;
  // System files are dropped on both sides, but the depth limit applies to the oracle alone: an
  // engine entry deeper than kMaxDepth is reported as not in the oracle.
  std::vector<TImageEntry> engineEntries, oracle;
  for (const TImageEntry& e : engineAll)
    if (!IsSystemPath(e.Path)) engineEntries.push_back(e);
  for (const TImageEntry& o : oracleAll)
    if (!IsSystemPath(o.Path) && PathDepth(o.Path) <= kMaxDepth) oracle.push_back(o);

  auto engineByPath = ByPath(engineEntries);
  // Names the oracle mangles are matched by folder and record number instead.
  std::multimap<std::pair<std::u16string, uint64_t>, std::u16string> engineByParentAndNo;
  for (const TImageEntry& e : engineEntries)
    engineByParentAndNo.emplace(std::pair(ParentOf(e.Path), e.RecNo), e.Path);

  std::set<std::u16string> matched;
  for (const TImageEntry& o : oracle) {
    std::u16string path = o.Path;
    if (!o.NameReliable) {
      auto it = engineByParentAndNo.find({ParentOf(o.Path), o.RecNo});
      if (it == engineByParentAndNo.end()) {
        diffs.push_back("missing (record " + std::to_string(o.RecNo) + " in " + Show(ParentOf(o.Path)) + ")");
        continue;
      }
      // From here on the engine's spelling of the path is used, so the lookup and the matched set
      // work as for any other name.
      path = it->second;
    }
    auto range = engineByPath.equal_range(path);
    if (range.first == range.second) {
      diffs.push_back("missing " + Show(path));
      continue;
    }
    if (std::distance(range.first, range.second) > 1) diffs.push_back("listed twice " + Show(path));
    matched.insert(path);
    // With duplicates the fields of the first are compared; the line above has already reported
    // the rest.
    const TImageEntry& e = range.first->second;
    const std::string at = Show(path) + ": ";
    if (e.RecNo != o.RecNo)
      diffs.push_back(at + "record " + std::to_string(e.RecNo) + ", oracle " + std::to_string(o.RecNo));
    if (e.IsFolder != o.IsFolder) diffs.push_back(at + "folder flag differs");
    if (!o.IsFolder && e.Size != o.Size)
      diffs.push_back(at + "size " + std::to_string(e.Size) + ", oracle " + std::to_string(o.Size));
    if (compareAlloc && !o.IsFolder && o.Alloc >= 0 && e.Alloc != o.Alloc)
      diffs.push_back(at + "allocated " + std::to_string(e.Alloc) + ", oracle " + std::to_string(o.Alloc));
    auto time = [&](const char* what, int64_t mine, int64_t theirs) {
      // ntfs-3g drops the fraction of times before 1970.
      const int64_t slack = theirs < 0 ? 999 : 1;
      if (theirs != INT64_MIN && std::llabs(mine - theirs) > slack)
        diffs.push_back(at + what + " " + std::to_string(mine) + " ms, oracle " + std::to_string(theirs) +
                        " ms");
    };
    time("created", e.CreatedMs, o.CreatedMs);
    time("modified", e.ModifiedMs, o.ModifiedMs);
    time("accessed", e.AccessedMs, o.AccessedMs);
  }
  // The other direction: what the engine found and no oracle entry led to.
  for (const TImageEntry& e : engineEntries)
    if (!matched.count(e.Path)) diffs.push_back("not in the oracle " + Show(e.Path));
  return diffs;
}

// Limits a failure message to 40 lines; 45 differences end with "... and 5 more".
std::string JoinDifferences(const std::vector<std::string>& lines) {
  std::string s;
  const size_t shown = std::min<size_t>(lines.size(), 40);
  for (size_t i = 0; i < shown; ++i) s += "  " + lines[i] + "\n";
  if (lines.size() > shown) s += "  ... and " + std::to_string(lines.size() - shown) + " more\n";
  return s;
}

}  // namespace quarnel::test

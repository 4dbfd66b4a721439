/*
 * Asks GIO for an item's content type, lists the applications registered for a type and launches
 * one by its id. A caller passes the type from the first step to ApplicationsForType, then an
 * entry's id to LaunchWith. GIO objects that the code owns sit in TGPtr, while borrowed strings
 * are copied into std::string before their owner goes.
 */
#include "commands/shell/TOpenWith.h"

// GIO before any Qt header: its headers use names that Qt's keywords would replace.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>

#include "commands/shell/TDesktopShell.h"

namespace quarnel::commands {

namespace {

struct TUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using TGPtr = std::unique_ptr<T, TUnref>;

struct TFree {
  void operator()(gpointer p) const { g_free(p); }
};

bool gRead = false;

// An empty result stands for both a failed query and a missing attribute. Symbolic links are not
// followed, so a link is typed as itself, not as its target.
std::string TypeOf(const std::string& path, const char* attribute) {
  gRead = true;
  TGPtr<GFile> file(g_file_new_for_path(path.c_str()));
  TGPtr<GFileInfo> info(
      g_file_query_info(file.get(), attribute, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr));
  if (!info) return {};
  const char* type = g_file_info_get_attribute_string(info.get(), attribute);
  if (!type) return {};
  // GIO answers with a content type; on this platform that is the MIME type, but ask anyway.
  std::unique_ptr<char, TFree> mime(g_content_type_get_mime_type(type));
  return mime ? mime.get() : type;
}

// Takes the first name of a themed icon; another kind of icon, such as an image file, gives an
// empty text.
std::string IconName(GAppInfo* app) {
  GIcon* icon = g_app_info_get_icon(app);  // not ours
  if (!icon || !G_IS_THEMED_ICON(icon)) return {};
  const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
  return names && names[0] ? names[0] : std::string();
}

}  // namespace

std::string ContentTypeOf(const std::string& path) {
  return TypeOf(path, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE);
}

std::string ContentTypeOfName(const std::string& path) {
  return TypeOf(path, G_FILE_ATTRIBUTE_STANDARD_FAST_CONTENT_TYPE);
}

std::vector<TOpenWithApp> ApplicationsForType(const std::string& contentType) {
  std::vector<TOpenWithApp> out;
  if (contentType.empty()) return out;
  gRead = true;
  // FALSE also admits an application that takes local files but no URIs.
  TGPtr<GAppInfo> fallback(g_app_info_get_default_for_type(contentType.c_str(), FALSE));
  const std::string defaultId =
      fallback && g_app_info_get_id(fallback.get()) ? g_app_info_get_id(fallback.get()) : "";
  GList* all = g_app_info_get_all_for_type(contentType.c_str());
  for (GList* l = all; l; l = l->next) {
    auto* app = static_cast<GAppInfo*>(l->data);
    const char* id = g_app_info_get_id(app);
    // LaunchWith finds an application by its id, so an entry without one could not be started. A
    // default that is hidden or not listed is not added, and the result may then hold no default.
    if (!id || !g_app_info_should_show(app)) continue;
    TOpenWithApp entry{id, g_app_info_get_display_name(app), IconName(app), id == defaultId};
    if (entry.isDefault)
      out.insert(out.begin(), std::move(entry));
    else
      out.push_back(std::move(entry));
  }
  // Drops the list and its reference to each application; the entries keep their own copies of the
  // texts.
  g_list_free_full(all, g_object_unref);
  return out;
}

bool DesktopDatabaseRead() { return gRead; }

platform::TShellResult LaunchWith(const std::string& appId, const std::vector<std::string>& paths) {
  TGPtr<GDesktopAppInfo> app(g_desktop_app_info_new(appId.c_str()));
  if (!app) return {false, appId + ": no such application"};
  std::vector<std::string> uris;
  for (const std::string& p : paths) uris.push_back(FileUri(p).toStdString());
  GList* list = nullptr;
  // The nodes point into the strings of uris, which must be complete before this loop and outlive
  // the launch. Prepending from the back keeps the order of paths without walking the list for
  // each item.
  for (auto it = uris.rbegin(); it != uris.rend(); ++it) list = g_list_prepend(list, it->data());
  GError* error = nullptr;
  const gboolean started = g_app_info_launch_uris(G_APP_INFO(app.get()), list, nullptr, &error);
  // Frees the nodes alone, since uris owns the texts.
  g_list_free(list);
  if (started) return {true, {}};
  std::string what = std::string(g_app_info_get_display_name(G_APP_INFO(app.get()))) + ": " +
                     (error && error->message ? error->message : "could not be started");
  if (error) g_error_free(error);
  return {false, what};
}

}  // namespace quarnel::commands

#include "platform/shell/TShell.h"

namespace quarnel::platform {

namespace {

TUnavailableShell gUnavailable;
TShell* gShell = nullptr;

TShellResult NotAvailable(const std::string& what) {
  return {false, what + " is not available in this build of Quarnel"};
}

}  // namespace

TShellResult TUnavailableShell::Open(const std::string& path) { return NotAvailable("Opening " + path); }
TShellResult TUnavailableShell::ShowInFolder(const std::vector<std::string>&) {
  return NotAvailable("Show in folder");
}
TShellResult TUnavailableShell::MoveToTrash(const std::string& path) {
  return NotAvailable("Moving " + path + " to the Trash");
}
TShellResult TUnavailableShell::DeletePermanently(const std::string& path, const std::vector<std::string>&,
                                                  const TKeepGoing&) {
  return NotAvailable("Deleting " + path);
}
TShellResult TUnavailableShell::OpenTerminal(const std::string& folder) {
  return NotAvailable("A terminal in " + folder);
}
TShellResult TUnavailableShell::ShowProperties(const std::vector<std::string>&) {
  return NotAvailable("Properties");
}

// The choice is made on each call: a reference kept from before a SetShell still points at the
// earlier object, which must outlive its use here.
TShell& Shell() { return gShell ? *gShell : gUnavailable; }
void SetShell(TShell* shell) { gShell = shell; }

}  // namespace quarnel::platform

// Program entry. The modules start here explicitly, in this order, and end in the reverse
// order: C++ fixes no order for static initialisation across files.

#include "app/entry/ProgramEntry.h"
#include "app/startup/ProcessEnvironment.h"
#include "engine/UpcaseTable.h"
#include "engine/filter/FilterFuncs.h"
#include "engine/ntfs/VolumeInfo.h"
#include "platform/DebugLog.h"
#include "platform/cmdline/TStartupValues.h"
#include "platform/drives/DriveLists.h"
#include "platform/drives/NtfsFreeSpace.h"
#include "platform/drives/VolumeLabel.h"
#include "platform/text/FoldTable.h"

int main(int argc, char** argv) {
  using namespace quarnel;

  // 1. Qt can write PNG, or the program ends here.
  if (!app::CheckImageWriting()) return app::kExitFailed;
  // 2. The drive mappings a non-elevated instance handed over.
  platform::SetProgramCommandLine(platform::TCommandLine(argc, argv));
  platform::SetHandedOverDrives(platform::ParseRelaunchDriveLists(platform::ProgramCommandLine()));
  // 3. The debug log's file name, from the start time.
  platform::DebugLogInitialize();
  // 4. The engine: the filter language's local-time offset and the upper-case table.
  engine::InitializeLocalTimeOffset();
  engine::InitializeUpcaseTable(app::ProgramFolder());
  // The drive list asks the NTFS layer for free space and volume names through these.
  platform::SetNtfsBitmapFreeSpaceCounter(engine::CountNtfsFreeBytesOnDescriptor);
  platform::SetNtfsVolumeNameReader(engine::ReadNtfsVolumeNameOnDescriptor);
  // 5, 6. The grey disabled icons come with the style, which needs the application object (the
  // entry sets it); OLE and the clipboard formats have no counterpart here.
  // 7. The fold table.
  platform::InitializeFoldTable();

  const int status = app::RunEntry(argc, argv);

  // The end, in reverse: the main module's switch texts, then the handed-over drive lists.
  platform::StartupValues() = platform::TStartupValues();
  platform::SetHandedOverDrives({});
  return status;
}

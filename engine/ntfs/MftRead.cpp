#include "engine/EngineError.h"
#include "engine/TNTFS_FILES.h"

namespace quarnel::engine {

// Raw NTFS reading is not built yet: readers of volumes and dumps cannot be created.
void TNTFS_FILES::OpenVolume() { throw EEngineError("Reading NTFS volumes is not supported yet"); }
void TNTFS_FILES::OpenDumpFile() { throw EEngineError("Reading MFT dump files is not supported yet"); }
void TNTFS_FILES::CloseSource() {}
void TNTFS_FILES::DoMFTRead() { SetError(u"Reading NTFS volumes is not supported yet"); }

}  // namespace quarnel::engine

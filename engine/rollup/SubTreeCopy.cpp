#include "engine/TNTFS_FILES.h"

namespace quarnel::engine {

void TNTFS_FILES::DoLoadFromMFTSource() { SetError(u"Copying a sub-tree is not supported yet"); }

}  // namespace quarnel::engine

#include "engine/TNTFS_FILES.h"

namespace quarnel::engine {

void TNTFS_FILES::DoCSVImport() { SetError(u"Importing CSV files is not supported yet"); }

}  // namespace quarnel::engine

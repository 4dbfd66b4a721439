#include "engine/TNTFS_FILES.h"

namespace quarnel::engine {

void TNTFS_FILES::DoSlowMode(const std::u16string&, const std::u16string&, bool) {
  SetError(u"Walking folders is not supported yet");
}

}  // namespace quarnel::engine

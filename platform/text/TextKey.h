#pragma once
// Marks an English text as a key of the translation catalogue where it is defined; it is looked
// up later, where it is shown. Any layer may mark texts; only the window's parts look them up.

#ifndef QUARNEL_TR_NOOP
#define QUARNEL_TR_NOOP(text) text
#endif

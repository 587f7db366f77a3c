#include "shared/speicher.h"

#include <cstdlib> // defines __GLIBC__ on glibc

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace wlq {

void GibFreienSpeicherZurueck()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace wlq

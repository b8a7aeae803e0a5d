#include "platform/LocaleStamps.h"

#include <langinfo.h>
#include <locale.h>

#include <stdexcept>

namespace platform {

LocaleStamps LocaleStamps::FromUserLocale()
{
    // Resolve the environment as setlocale(LC_TIME, "") does, then take that locale by name so
    // that its encoding (an LC_CTYPE matter) comes along.
    std::string name = "C";
    if (const locale_t user = newlocale(LC_TIME_MASK, "", nullptr)) {
        name = nl_langinfo_l(_NL_LOCALE_NAME(LC_TIME), user);  // glibc names what it resolved
        freelocale(user);
    }
    try {
        return FromLocale(name);
    } catch (const std::runtime_error&) {
        return FromLocale("C");
    }
}

} // namespace platform

/*
 * Hooks the critical-error handler into the host, then derives the country settings from the
 * host's 32-byte country block and the code it returns.
 */
#include "media/dos_services.h"

#include <array>
#include <cstdint>

#include "host/critical_error.h"
#include "host/host.h"
#include "media/critical_error.h"
#include "util/country_settings.h"

namespace qv {

void InstallDosServices() {
  SetCriticalErrorHandler([](int code, int drive) { return CriticalErrorHandler(code, drive); });
  std::array<uint8_t, 32> info{};
  int code = CurrentHost().CountryInfo(&info);
  InitCountrySettings(static_cast<uint16_t>(code), info.data());
}

}  // namespace qv

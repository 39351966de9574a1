/*
 * Holds the one program-wide CatalogSettings instance, created on first use.
 */
#include "catalog/catalog_settings.h"

namespace qv::catalog {

CatalogSettings& Settings() {
  static CatalogSettings settings;
  return settings;
}

}  // namespace qv::catalog

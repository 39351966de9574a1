/*
 * Keeps one global application link; setting null falls back to the built-in NullAppLink.
 */
#include "catalog/app_link.h"

namespace qv {

namespace {
NullAppLink g_null_link;
AppLink* g_link = &g_null_link;
}  // namespace

AppLink& App() { return *g_link; }
void SetAppLink(AppLink* link) { g_link = link != nullptr ? link : &g_null_link; }

}  // namespace qv

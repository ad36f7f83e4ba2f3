/*
 * Holds one shared service pointer, stored with release and loaded with acquire so that a thread
 * which sees it also sees the object set up before the store, and formats GUIDs.
 */
#include "uOpenTools.h"

#include <atomic>
#include <cstdio>

namespace ota {

namespace {
std::atomic<IInterface*> GServices{nullptr};
}

IInterface* BorlandIDEServices()
{
    return GServices.load(std::memory_order_acquire);
}

void SetBorlandIDEServices(IInterface* services)
{
    GServices.store(services, std::memory_order_release);
}

std::string TGUID::ToString() const
{
    // 32 hex digits, 4 hyphens, 2 braces and the NUL.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  unsigned(D1), unsigned(D2), unsigned(D3), D4[0], D4[1], D4[2], D4[3], D4[4],
                  D4[5], D4[6], D4[7]);
    return text;
}

} // namespace ota

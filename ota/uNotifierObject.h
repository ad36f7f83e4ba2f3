#pragma once
// The host's base class for objects an add-in hands to it: counted, and with the four notifier
// operations doing nothing.

#include "uInterface.h"
#include "uOpenTools.h"

namespace ota {

/// Derive with the interfaces the object implements (each an IOTANotifier descendant).
template <class... Intfs>
class TNotifierObject : public TInterfacedObject<Intfs...> {
public:
    void AfterSave() override {}
    void BeforeSave() override {}
    void Destroyed() override {}
    void Modified() override {}
};

} // namespace ota
